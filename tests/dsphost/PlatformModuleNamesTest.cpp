/*
 * Checks how engine and platform names turn into module file names, platform kinds, short names
 * and component lists. Each test feeds literal inputs to one or two lookups and compares the
 * results with literals. No module is loaded, so the expected file names need not exist on disk.
 */
#include "dsphost/PlatformModuleNames.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PlatformModuleNames, ModuleFileByEngineAndPlatform)
{
    struct Case {
        const char* engine;
        const char* platform;
        uint32_t hostType;
        const char* file;
    };
    // The host type can override the platform: iSST gives the HiFi2 file under host type 2 but the
    // plain engine file under 3, where Float loses its DSP part too. An unlisted platform such as
    // Other gets the same file as Float.
    const Case cases[] = {
        {"Zelvor.Pellis", "Float", 1, "Zelvor.Pellis.DSP.dll"},
        {"Zelvor.Pellis", "HiFi2", 1, "Zelvor.Pellis.DSP.HiFi2.dll"},
        {"Zelvor.Pellis", "iSST", 2, "Zelvor.Pellis.DSP.HiFi2.dll"},
        {"Zelvor.Pellis", "AIC326x", 4, "Zelvor.Pellis.DSP.AIC326x.dll"},
        {"Zelvor.Pellis", "Other", 1, "Zelvor.Pellis.DSP.dll"},
        {"Zelvor.Pellis", nullptr, 1, "Zelvor.Pellis.dll"},
        {"Zelvor.Pellis", "iSST", 3, "Zelvor.Pellis.dll"},
        {"Zelvor.Pellis", "Float", 3, "Zelvor.Pellis.dll"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPlatformDllName(c.engine, c.platform, c.hostType), c.file)
            << c.engine << " " << (c.platform ? c.platform : "(null)") << " " << c.hostType;
    // A null engine leaves nothing to build a name from, while a null platform above still gives
    // the engine's own file.
    EXPECT_EQ(GetPlatformDllName(nullptr, "Float", 1), "");
}

TEST(PlatformModuleNames, PlatformKinds)
{
    EXPECT_EQ(GetPlatformKind(nullptr), DspPlatformKind::Float);
    EXPECT_EQ(GetPlatformKind("Float"), DspPlatformKind::Float);
    for (const char* fixed : {"HiFi2", "iSST", "AIC326x"})
        EXPECT_EQ(GetPlatformKind(fixed), DspPlatformKind::FixedPoint) << fixed;
    // Names must match whole and in case, so a trailing space or a shortened HiFi is Unknown. An
    // empty name is Unknown too, unlike null, which counts as Float.
    for (const char* unknown : {"", "float", "HiFi", "HiFi2 ", "HIFI2", "Bogus"})
        EXPECT_EQ(GetPlatformKind(unknown), DspPlatformKind::Unknown) << unknown;
}

TEST(PlatformModuleNames, ShortNamesByBeginning)
{
    struct Case {
        const char* engine;
        const char* shortName;
    };
    // Only the beginning counts: QNLMRAX still gives QNLMRA, but xZVCRV, with the name one
    // character in, falls back to ZVPLLS, as do wrong case, empty and null.
    const Case cases[] = {
        {"Zelvor.Corvan", "ZVCRV"},      {"ZVCRV", "ZVCRV"},          {"Zelvor.Corvan.Mini", "ZVCRV"},
        {"QN.Lumora", "QNLMRA"},         {"QN.Lumora.Pro", "QNLMRA"}, {"QNLMRAX", "QNLMRA"},
        {"Zelvor.Pellis", "ZVPLLS"},     {"xZVCRV", "ZVPLLS"},        {"zvcrv", "ZVPLLS"},
        {"", "ZVPLLS"},                  {nullptr, "ZVPLLS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetEngineShortName(c.engine), c.shortName) << (c.engine ? c.engine : "(null)");
}

TEST(PlatformModuleNames, SecondEngineFilesAndComponents)
{
    struct Case {
        const char* shortName;
        const char* primary;
        const char* fallback;
        std::vector<std::pair<uint32_t, int32_t>> components;
    };
    const Case cases[] = {
        {"ZVPLLS", "Zelvor.Pellis.DSP.HiFi2.dll", "ZVPLHF64.dll", {{1, 0}, {3, 1}, {2, 2}, {0, 3}, {4, 4}, {5, 5}}},
        {"ZVCRV", "Zelvor.Corvan.DSP.HiFi2.dll", "ZVCRHF64.dll", {{0, 0}}},
        {"QNLMRA", "QN.Lumora.DSP.HiFi2.dll", "QNLMHF64.dll", {{0, 0}}},
    };
    for (const Case& c : cases) {
        const ISSTModuleFiles files = GetISSTModuleFiles(c.shortName);
        EXPECT_STREQ(files.primary, c.primary);
        EXPECT_STREQ(files.fallback, c.fallback);
        // Comparing whole vectors checks order and count too: for ZVPLLS the ids run 0 to 5 while
        // the types go 1, 3, 2, 0, 4, 5.
        std::vector<std::pair<uint32_t, int32_t>> components;
        for (const DspComponentPair& pair : GetISSTComponents(c.shortName))
            components.emplace_back(pair.componentType, pair.componentId);
        EXPECT_EQ(components, c.components) << c.shortName;
    }
}
