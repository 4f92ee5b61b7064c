// Every parameter key of one APO type of an endpoint: one per preset the
// package (or the preset folder) holds for it and per user profile.
#include "store/APOPresetFileBase.h"

#include "store/BinaryFileSource.h"
#include "store/ModuleVersions.h"
#include "store/PresetEntryPaths.h"
#include "store/PresetPackageEntries.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryKeyNames.h"
#include "store/RegistryPrimitives.h"
#include "store/TraceTargetSink.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniqueHandle.h"
#include "zvdsplib/Utf8ToWide.h"
#include "zvdsplib/WideToUTF8.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The names of the presets in the package (ListPackagePresetEntries). False
// when the package cannot be opened or read.
bool ReadPresetEntryNames(DBG_TRACE* trace, ITraceFuncCallTarget* target, const std::wstring& zipPath,
                          const std::wstring& ssid, std::vector<std::string>& names)
{
    DBG_TRACE_Line(trace, L"Try to access preset .zip package %s...\n", zipPath.c_str());
    DWORD error = ERROR_SUCCESS;
    const SharedByteSource package = OpenBinaryFileForRead(zipPath.c_str(), error);
    // Leaves `names` as it was, so the caller sees an empty list and turns to the preset folder.
    if (!package) {
        DBG_TRACE_Line(trace, L"Failed to open zip archive with file name '%s'.\n", zipPath.c_str());
        return false;
    }
    CTraceTargetSink sink(target);
    return ListPackagePresetEntries(sink.get(), package, WideToUTF8String(ssid.c_str()).c_str(), names);
}

}  // namespace

// Fills `paramKeys` with one key per preset found and user profile accepted. The package is asked
// first; only when it yields no entry names are the folders on disk walked. `presetEntries` is
// filled from the package alone and stays empty on the folder path. Both arrays are emptied at the
// start, so an early return leaves no results of an earlier call.
void CAPOPresetFileBase::GetAllParamRegKeysForAPOType(const wchar_t* apoType, string_array<indexed_wstring>& paramKeys,
                                                      string_array<indexed_wstring>& presetEntries,
                                                      KeyFilter keyFilter, PresetFilter presetFilter)
{
    ITraceFuncCallTarget* const target = GetTraceTarget().get();
    DBG_TRACE* trace = TraceOf(target);
    CTraceFuncCall scope(trace, L"GetAllParamRegKeysForAPOType");
    paramKeys.clear();
    presetEntries.clear();
    const std::wstring type = apoType ? apoType : L"";

    DBG_TRACE_Line(trace, L"Retrieving profile names ...\n");
    // When no I/O configuration key is named, or it cannot be opened, this profile alone is used
    // and the search goes on.
    std::vector<std::wstring> profiles{L"GlobalProfile"};
    if (!IOConfigRegKeyName.value.empty()) {
        RegKeyHolder ioConfigKey;
        const LSTATUS opened = ioConfigKey.Open(RootRegKeyHandle.value, IOConfigRegKeyName.value.c_str(), KEY_READ);
        if (opened != ERROR_SUCCESS) {
            DBG_TRACE_Line(trace,
                           L"Failed to open registry key HKLM\\%s to check for new Engine, IOConfig, UserProfile, "
                           L"ContentType and DetectedContentType with error code %i\n",
                           IOConfigRegKeyName.value.c_str(), static_cast<int>(opened));
        } else {
            const DWORD listed = RegEnumSubKeyNames(ioConfigKey.get(), profiles);
            if (listed != ERROR_SUCCESS)
                DBG_TRACE_Line(trace, L"Failed to retrieve profile names at HKLM\\%s with error code %i\n",
                               IOConfigRegKeyName.value.c_str(), static_cast<int>(listed));
        }
    }

    const bool engineLayout = UsesEngineLayout(APOModuleVersion.value);
    // The engine level of the keys: the engine of the store's current preset,
    // read once when the first key needs it.
    bool engineKnown = !engineLayout;
    // Stays empty in the layout without an engine level, where `engineKnown` starts as true and no
    // preset is loaded for it.
    std::wstring engine;
    const auto engineLevel = [&]() -> const std::wstring& {
        if (!engineKnown) {
            std::wstring presetEngine;
            // Loaded just for the engine name: the parameter callback keeps nothing. If the load
            // fails, EngineShortName stands in, and either outcome is remembered, so later keys do
            // not load the preset again.
            const bool read = _LoadPreset(
                target, nullptr, PresetZipPath.value.c_str(), PresetFilePath.value.c_str(), SSID.value.c_str(),
                kLoadPresetEngine,
                [&](const _ZVAPOCOMAPI_EngineConfig&, const wchar_t* name, bool&) { presetEngine = name ? name : L""; },
                [](int32_t, int32_t, int32_t, const uint8_t*, int32_t) { return false; }, false, nullptr);
            engine = read ? presetEngine : EngineShortName.value;
            engineKnown = true;
        }
        return engine;
    };
    // The package's keys go through the key filter; the preset folder's are
    // all taken, each traced.
    const auto pushKeys = [&](const std::wstring& devIdx, const std::wstring& ioConfig,
                              const std::wstring& contentType, bool fromPackage) {
        // One call adds up to one key per profile: two profiles and three entries give six keys
        // when the filter accepts them all.
        for (const std::wstring& profile : profiles) {
            // The filter comes before engineLevel(), so a run in which it refuses every key does
            // not load the preset for its engine.
            if (fromPackage && keyFilter &&
                !keyFilter(type.c_str(), ioConfig.c_str(), profile.c_str(), contentType.c_str()))
                continue;
            const std::wstring key =
                MakeParamRegKeyNames(engineLayout, devIdx, type, engineLevel(), ioConfig, profile, contentType)
                    .paramKey;
            if (!fromPackage)
                DBG_TRACE_Line(trace, L"Found preset with registry path %s.\n", key.c_str());
            paramKeys.push(key);
        }
    };

    // A package that cannot be read, or holds no preset, leaves the preset
    // folder to look in.
    std::vector<std::string> entryNames;
    if (PresetZipPath.value.empty())
        DBG_TRACE_Line(trace, L"Preset .zip path is empty.\n");
    else if (ReadPresetEntryNames(trace, target, PresetZipPath.value, SSID.value, entryNames) && entryNames.empty())
        DBG_TRACE_Line(trace, L"No presets found in .zip package.\n");

    // One entry of whatever APO type settles the choice for the package: if none matches this
    // type, the result is empty and the folder is not searched.
    if (!entryNames.empty()) {
        DBG_TRACE_Line(trace, L"Building array of APO parameter registry keys ...\n");
        for (const std::string& entryName : entryNames) {
            const std::wstring name = Utf8ToWide(entryName.c_str());
            DBG_TRACE_Line(trace, L"Zip file entry: %s.\n", name.c_str());
            PresetEntryLevels levels;
            // The type is compared exactly, letter case included.
            if (!SplitPresetEntryLevels(name, levels) || levels.apoType != type)
                continue;
            // An empty folder would make a key name the level above it.
            if (!IsKeyLevel(levels.ioConfig) || !IsKeyLevel(levels.contentType)) {
                DBG_TRACE_Line(trace, L"Skipping zip file entry %s: a folder name is empty.\n", name.c_str());
                continue;
            }
            // Every endpoint of the device that the package has presets for.
            const int endpointIndex = static_cast<int>(std::wcstol(levels.endpointIndex.c_str(), nullptr, 10));
            pushKeys(MakeDeviceIDAndEndpointIndex(DeviceID.value, endpointIndex), levels.ioConfig, levels.contentType,
                     true);
            // This filter judges the entry apart from its keys: an entry can be listed although
            // the key filter refused all of them. The listed name loses its package level and the
            // separator after it, so with the package level "abc" the first four characters go.
            if (!presetFilter || presetFilter(type.c_str(), levels.ioConfig.c_str(), levels.contentType.c_str()))
                presetEntries.push(name.substr(levels.package.size() + 1));
        }
        DBG_TRACE_Line(trace, L"Done.\n");
        return;
    }

    DBG_TRACE_Line(trace, L"Iterate through all preset files to find existing configs and contents ...\n");
    // A negative index, such as -1, reads the folder of endpoint 0; 3 stays 3.
    const int endpointIndex = EndpointIndex.value < 0 ? 0 : EndpointIndex.value;
    // The levels on disk are endpoint index, APO type, I/O configuration and content type; the two
    // loops at the end list the last two.
    const std::wstring base =
        L"C:\\ProgramData\\Kestrava\\APO\\" + std::to_wstring(endpointIndex) + L"\\" + type + L"\\";
    // The sub-folders of a folder, without "." and ".."; false when the
    // folder cannot be listed.
    const auto listFolders = [&](const std::wstring& folder, std::vector<std::wstring>& found) {
        DBG_TRACE_Line(trace, L"Looking into %s directory for presets.\n", folder.c_str());
        WIN32_FIND_DATAW data;
        UniqueFindHandle search(FindFirstFileW((folder + L"*").c_str(), &data));
        if (!search) {
            DBG_TRACE_Line(trace, L"Directory doesn't exist.\n");
            return false;
        }
        // FindFirstFileW has already delivered the first entry, so `data` is looked at before the
        // first FindNextFileW.
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcscmp(data.cFileName, L".") != 0 &&
                std::wcscmp(data.cFileName, L"..") != 0)
                found.emplace_back(data.cFileName);
        } while (FindNextFileW(search.get(), &data));
        return true;
    };
    std::vector<std::wstring> ioConfigs;
    // No base folder means no presets: both arrays stay empty.
    if (!listFolders(base, ioConfigs))
        return;
    for (const std::wstring& ioConfig : ioConfigs) {
        std::vector<std::wstring> contentTypes;
        // The result can be ignored: a folder that cannot be listed leaves `contentTypes` empty,
        // and the loop below does nothing.
        listFolders(base + ioConfig + L"\\", contentTypes);
        for (const std::wstring& contentType : contentTypes) {
            const std::wstring preset =
                GetPresetFilePath(static_cast<unsigned>(endpointIndex), type, ioConfig, contentType);
            DBG_TRACE_Line(trace, L"Looking for %s preset file.\n", preset.c_str());
            // The folders alone prove no preset; the file itself has to exist, and a directory
            // under its name does not count.
            const DWORD attributes = GetFileAttributesW(preset.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                DBG_TRACE_Line(trace, L"File doesn't exist.\n");
                continue;
            }
            // The folders name an endpoint index but no device, so the keys take this object's own
            // device and endpoint. Neither filter applies here.
            pushKeys(DeviceIDAndEndpointIndex.value, ioConfig, contentType, false);
        }
    }
}
