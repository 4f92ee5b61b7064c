/*
 * Turns engine and platform names into the module file names, short names and component lists used
 * for loading. The short name is the key that selects both the second engine's files and its
 * components, and names that match no known engine fall through to the Pellis set.
 */
#include "dsphost/PlatformModuleNames.h"

#include <cstring>

namespace {
bool StartsWith(const char* text, const char* prefix)
{
    // Compares only the prefix's length, so a text shorter than the prefix does not match.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

constexpr DspComponentPair kPellisISSTComponents[] = {{1, 0}, {3, 1}, {2, 2}, {0, 3}, {4, 4}, {5, 5}};
// Created and disposed of alike, so nothing is left behind in the engine.
constexpr DspComponentPair kSingleISSTComponent[] = {{0, 0}};
}

DspPlatformKind GetPlatformKind(const char* platformName)
{
    // A null name counts as "Float". The comparisons are case-sensitive, so "HIFI2" would be
    // Unknown.
    if (!platformName || std::strcmp(platformName, "Float") == 0)
        return DspPlatformKind::Float;
    if (std::strcmp(platformName, "HiFi2") == 0 || std::strcmp(platformName, "iSST") == 0 ||
        std::strcmp(platformName, "AIC326x") == 0)
        return DspPlatformKind::FixedPoint;
    return DspPlatformKind::Unknown;
}

std::string GetPlatformDllName(const char* engineName, const char* platformName, uint32_t HostType)
{
    if (!engineName)
        return {};
    std::string name(engineName);
    // Host type 3 ignores the platform: "Zelvor.Pellis" becomes "Zelvor.Pellis.dll". Otherwise
    // "iSST" gives "Zelvor.Pellis.DSP.HiFi2.dll", and a platform without a suffix of its own, such
    // as "Float", gives "Zelvor.Pellis.DSP.dll".
    if (!platformName || HostType == 3)
        return name + ".dll";
    name += ".DSP";
    if (std::strcmp(platformName, "HiFi2") == 0 || std::strcmp(platformName, "iSST") == 0)
        name += ".HiFi2";
    else if (std::strcmp(platformName, "AIC326x") == 0)
        name += ".AIC326x";
    return name + ".dll";
}

std::string GetEngineShortName(const char* engineName)
{
    // A null name gets the same default as an unmatched one, so the result is never empty.
    if (engineName) {
        if (StartsWith(engineName, "ZVCRV") || StartsWith(engineName, "Zelvor.Corvan"))
            return "ZVCRV";
        if (StartsWith(engineName, "QNLMRA") || StartsWith(engineName, "QN.Lumora"))
            return "QNLMRA";
    }
    return "ZVPLLS";
}

ISSTModuleFiles GetISSTModuleFiles(const std::string& shortName)
{
    if (shortName == "ZVCRV")
        return {"Zelvor.Corvan.DSP.HiFi2.dll", "ZVCRHF64.dll"};
    if (shortName == "QNLMRA")
        return {"QN.Lumora.DSP.HiFi2.dll", "QNLMHF64.dll"};
    return {"Zelvor.Pellis.DSP.HiFi2.dll", "ZVPLHF64.dll"};
}

std::span<const DspComponentPair> GetISSTComponents(const std::string& shortName)
{
    // The span refers to a static array, so it stays valid after the call and the caller frees
    // nothing.
    if (shortName == "ZVCRV" || shortName == "QNLMRA")
        return kSingleISSTComponent;
    return kPellisISSTComponents;
}
