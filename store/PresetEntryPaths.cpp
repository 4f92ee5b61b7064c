/*
 * Builds preset paths from their four levels, and picks single folders out of an entry name. Both
 * path forms share one joining function and differ only in separator and prefix, so a change to
 * the order of levels reaches both; the folder lookups count from the file name backwards and must
 * then follow it.
 */
#include "store/PresetEntryPaths.h"

#include <vector>

namespace {
std::wstring EndpointIndexText(unsigned endpointIndex)
{
    return std::to_wstring(endpointIndex == 0xFFFFFFFFu ? 0u : endpointIndex);
}

std::wstring JoinPresetPath(unsigned endpointIndex, const std::wstring& apoType, const std::wstring& ioConfig,
                            const std::wstring& contentType, const wchar_t* separator)
{
    return EndpointIndexText(endpointIndex) + separator + apoType + separator + ioConfig + separator + contentType +
           separator + L"Preset.bin";
}

// The folder `levelsUp` levels above the file (1: the one that holds it),
// when a "/" bounds it on both sides.
std::string FolderAbove(const std::string& entryName, size_t levelsUp)
{
    // Only parts followed by a "/" are collected, which leaves out the file name.
    // "0/A/B/C/Preset.bin" gives 0, A, B, C: one level up is C, two levels up is B. "C/Preset.bin"
    // gives only C, and one level up is empty.
    std::vector<std::string> levels;
    size_t begin = 0;
    for (size_t slash; (slash = entryName.find('/', begin)) != std::string::npos; begin = slash + 1)
        levels.push_back(entryName.substr(begin, slash - begin));
    // levels[0] lies before the first "/", so it is bounded on one side only.
    return levels.size() > levelsUp ? levels[levels.size() - levelsUp] : std::string();
}
}

std::wstring GetPresetZipEntryPath(unsigned endpointIndex, const std::wstring& apoType, const std::wstring& ioConfig,
                                   const std::wstring& contentType)
{
    return JoinPresetPath(endpointIndex, apoType, ioConfig, contentType, L"/");
}

std::wstring GetPresetFilePath(unsigned endpointIndex, const std::wstring& apoType, const std::wstring& ioConfig,
                               const std::wstring& contentType)
{
    return L"C:\\ProgramData\\Kestrava\\APO\\" + JoinPresetPath(endpointIndex, apoType, ioConfig, contentType, L"\\");
}

std::string GetPresetEntryContentType(const std::string& entryName)
{
    return FolderAbove(entryName, 1);
}

std::string GetPresetEntryIOConfig(const std::string& entryName)
{
    return FolderAbove(entryName, 2);
}
