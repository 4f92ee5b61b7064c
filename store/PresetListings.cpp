// The content types and I/O configurations the endpoint's package has
// presets for, as lists that the caller frees with the C allocator.
#include "store/APOPresetFileBase.h"

#include "store/AllocatedNameList.h"
#include "store/PresetEntryPaths.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"
#include "zvdsplib/WideToUTF8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The preset path up to and including the "/" before the folder `levelsUp`
// levels above the file (1: its content-type folder); empty when the path
// has too few "/" levels.
std::string SearchPrefix(const std::string& presetPath, size_t levelsUp)
{
    size_t end = presetPath.size();
    for (size_t level = 0; level <= levelsUp; ++level) {
        if (end == 0)
            return {};
        const size_t slash = presetPath.rfind('/', end - 1);
        if (slash == std::string::npos)
            return {};
        end = slash;
    }
    return presetPath.substr(0, end + 1);
}

// The folder names of the presets under `prefix` (a package path prefix
// ending in "/"), each traced: `levelsUp` picks the folder (1: content
// types, 2: I/O configurations, each listed once).
std::vector<std::string> PresetFolderNames(ITraceFuncCallTarget* trace, const std::wstring& zipPath,
                                           const std::string& prefix, const std::wstring& ssid, size_t levelsUp)
{
    std::vector<std::string> names;
    PresetFileInfoList files;
    if (!prefix.empty())
        CAPOPresetFiles::_OpenPresetFiles(trace, zipPath.c_str(), Utf8ToWide(prefix.c_str()).c_str(), ssid.c_str(), files);
    DBG_TRACE* record = TraceOf(trace);
    for (const auto& file : files) {
        const std::string name = levelsUp == 1 ? GetPresetEntryContentType(file->entryName)
                                               : GetPresetEntryIOConfig(file->entryName);
        // An empty folder is no configuration: as a key level it would name
        // the level above.
        if (name.empty()) {
            DBG_TRACE_Line(record, L"Skipping zip file entry %s: a folder name is empty.\n",
                           Utf8ToWide(file->entryName.c_str()).c_str());
            continue;
        }
        if (levelsUp == 2 && std::find(names.begin(), names.end(), name) != names.end())
            continue;
        names.push_back(name);
        DBG_TRACE_Line(record, levelsUp == 1 ? L"ContentType = %s.\n" : L"IOConfig = %s.\n",
                       Utf8ToWide(name.c_str()).c_str());
    }
    return names;
}

// Shared by both listings: the folders `levelsUp` above the current preset.
uint32_t ListPresetFolders(ITraceFuncCallTarget* trace, const std::wstring& zipPath, const std::wstring& presetPath,
                           const std::wstring& ssid, size_t levelsUp, uint32_t* count, char*** list)
{
    if (!count || !list)
        return 0;
    *count = 0;
    *list = nullptr;
    CAllocatedNameList<char> names;
    if (!names.Allocate())
        return 0;
    const std::string prefix = SearchPrefix(WideToUTF8String(presetPath.c_str()), levelsUp);
    for (const std::string& name : PresetFolderNames(trace, zipPath, prefix, ssid, levelsUp)) {
        if (!names.Append(name))
            return 0;
    }
    names.Release(count, list);
    return 1;
}

}  // namespace

uint32_t CAPOPresetFileBase::GetContentTypes(uint32_t* count, char*** list)
{
    CCriticalSectionLock guard(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    return ListPresetFolders(GetTraceTarget().get(), PresetZipPath.value, PresetFilePath.value, SSID.value, 1,
                             count, list);
}

uint32_t CAPOPresetFileBase::GetIOConfigs(uint32_t* count, char*** list)
{
    CCriticalSectionLock guard(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    return ListPresetFolders(GetTraceTarget().get(), PresetZipPath.value, PresetFilePath.value, SSID.value, 2,
                             count, list);
}

std::map<std::wstring, std::vector<std::wstring>> CAPOPresetFileBase::GetPresetConfigurations()
{
    ITraceFuncCallTarget* const trace = GetTraceTarget().get();
    const std::string ioConfigPrefix = SearchPrefix(WideToUTF8String(PresetFilePath.value.c_str()), 2);
    std::map<std::wstring, std::vector<std::wstring>> configurations;
    for (const std::string& ioConfig : PresetFolderNames(trace, PresetZipPath.value, ioConfigPrefix, SSID.value, 2)) {
        std::vector<std::wstring>& contentTypes = configurations[Utf8ToWide(ioConfig.c_str())];
        for (const std::string& contentType :
             PresetFolderNames(trace, PresetZipPath.value, ioConfigPrefix + ioConfig + "/", SSID.value, 1))
            contentTypes.push_back(Utf8ToWide(contentType.c_str()));
    }
    return configurations;
}
