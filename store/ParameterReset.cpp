// Resetting the parameter tree from the preset: the current parameter key,
// or globally every I/O configuration of the APO type.
//
// A reset changes the tree only once it holds the preset's values, and
// marks it with the preset's hash only once every record is written, all
// under the global mutex: a reader never sees half a reset, and a tree left
// behind by a process that ended in the middle lacks the hash, so the next
// reconciliation resets it again, with the kept values still in place.
#include "store/APOPresetFileBase.h"

#include "store/ModuleVersions.h"
#include "store/ParamKeyPruning.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryKeyNames.h"
#include "store/RegistryPrimitives.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstring>
#include <new>

bool CAPOPresetFileBase::CollectParamToReset(const ResetFilter& filter, bool powerOn, ParamToResetList& toWrite,
                                             int32_t componentId, int32_t paramId, int32_t channel,
                                             const uint8_t* data, int32_t size)
{
    if (filter && !filter(componentId, paramId, channel, data, size))
        return true;
    // With powerOn the effects are switched on whatever the preset says.
    if (powerOn && componentId == -1 && paramId == -2)
        return true;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!copy)
        return true;
    std::memcpy(copy.get(), data, static_cast<size_t>(size));
    toWrite.push_back(std::make_shared<CParamToReset>(CParamToReset{componentId, paramId, std::move(copy), size}));
    return true;
}

bool CAPOPresetFileBase::ResetParameters(bool globally, bool powerOn, bool deleteKeys, const ResetFilter& filter)
{
    ParamToResetList toWrite;
    return _ResetParameters(globally, powerOn, deleteKeys, filter, toWrite, ForceBypassAll.value, LoadedPresetHash);
}

bool CAPOPresetFileBase::_ResetParameters(bool globally, bool powerOn, bool deleteKeys, const ResetFilter& filter,
                                          ParamToResetList& toWrite, bool forceBypassAll, uint32_t* presetHash)
{
    const CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* trace = TraceOf(target.get());
    CTraceFuncCall scope(trace, L"ResetParameters");
    GlobalSyncMutexLock mutexLock(this, APOTypeMutex.get(), ZV_GSM_FILE, ZV_GSM_LINE);

    if (globally) {
        const bool reset = !deleteKeys || ResetGlobally();
        if (UpdateParams)
            UpdateParams->SetParametersReset();
        return reset;
    }

    const std::wstring paramKey = ParamRegKeyName.value;
    // Without a key there is nothing to reset; deleting "" would take the
    // whole tree below the root key. A failure leaves its reason as the
    // thread's last error.
    if (paramKey.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const HKEY root = RootRegKeyHandle.value;
    uint32_t hash[8] = {};
    uint32_t* const hashOut = presetHash ? presetHash : hash;
    const size_t kept = toWrite.size();
    const bool read = _LoadPreset(
        target.get(), nullptr, PresetZipPath.value.c_str(), PresetFilePath.value.c_str(), SSID.value.c_str(),
        kLoadPresetParameters, nullptr,
        [&](int32_t c, int32_t p, int32_t channel, const uint8_t* data, int32_t size) {
            return CollectParamToReset(filter, powerOn, toWrite, c, p, channel, data, size);
        },
        forceBypassAll, hashOut);
    if (!read) {
        DBG_TRACE_Line(trace, L"Couldn't open preset file.\n");
        toWrite.resize(kept);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (powerOn) {
        std::unique_ptr<uint8_t[]> on(new (std::nothrow) uint8_t[1]{1});
        if (on)
            toWrite.push_back(std::make_shared<CParamToReset>(CParamToReset{-1, -2, std::move(on), 1}));
    }

    // The key is rewritten in place, never deleted first: the values the
    // reset keeps are in the registry at every moment, whenever the process
    // ends. What the reset did not write goes once all is written.
    bool complete = true;
    if (deleteKeys) {
        DBG_TRACE_Line(trace, L"Deleting of 'HKLM\\%s' registry key\n", paramKey.c_str());
        if (!ClearParamKeyValues(root, paramKey)) {
            DBG_TRACE_Line(trace, L"Failed to delete 'HKLM\\%s' registry key\n", paramKey.c_str());
            complete = false;
        }
        ResetRecordWritten(0, toWrite.size());
    }
    const GUID noSource{};
    WrittenRecords written;
    for (size_t i = 0; i < toWrite.size(); ++i) {
        const CParamToReset& record = *toWrite[i];
        if (!SetParameterAtKey(root, paramKey.c_str(), record.componentId, record.paramId, -1, record.data.get(),
                               static_cast<uint32_t>(record.size), &noSource, nullptr, false, nullptr,
                               APOModuleVersion.value, false))
            complete = false;
        // A record without bytes is not written, so not kept either.
        if (record.size > 0)
            written[std::to_wstring(record.componentId)].insert(std::to_wstring(record.paramId));
        ResetRecordWritten(i + 1, toWrite.size());
    }
    // Only a complete rewrite is pruned: a record that failed may still
    // hold the value it was to keep.
    if (deleteKeys && complete && !PruneParamKey(root, paramKey, written)) {
        DBG_TRACE_Line(trace, L"Failed to delete 'HKLM\\%s' registry key\n", paramKey.c_str());
        complete = false;
    }
    if (complete && !SetPresetLastWriteVersion(APOModuleVersion.value))
        complete = false;
    // The hash last: it says that the key holds this preset.
    if (complete) {
        DBG_TRACE_Line(trace, L"Saving preset hash in the registry under: %s...\n", paramKey.c_str());
        RegKeyHolder key;
        if (key.Create(root, paramKey.c_str()) != ERROR_SUCCESS) {
            DBG_TRACE_Line(trace, L"Failed to save preset hash in the registry. Couldn't create registry key.\n");
            complete = false;
        } else if (RegSetValueExW(key.get(), L"PresetSHA256", 0, REG_BINARY, reinterpret_cast<const BYTE*>(hashOut),
                                  8 * sizeof(uint32_t)) != ERROR_SUCCESS) {
            DBG_TRACE_Line(trace, L"Failed to save preset hash in the registry.\n");
            complete = false;
        }
    }
    if (UpdateParams)
        UpdateParams->SetParametersReset();
    UpdateDeviceProperties();
    return complete;
}

std::vector<std::wstring> CAPOPresetFileBase::EngineLevelNames()
{
    std::vector<std::wstring> engines{EngineShortName.value};
    RegKeyHolder apoTypeKey;
    std::vector<std::wstring> subkeys;
    if (!APOTypeRegKeyName.value.empty() &&
        apoTypeKey.Open(RootRegKeyHandle.value, APOTypeRegKeyName.value.c_str(), KEY_READ) == ERROR_SUCCESS)
        RegEnumSubKeyNames(apoTypeKey.get(), subkeys);
    for (const std::wstring& name : subkeys) {
        // The endpoints' configuration keys, named by their GUIDs in braces,
        // share the level.
        if (!name.empty() && name.front() != L'{' && !SameKeyName(name, EngineShortName.value))
            engines.push_back(name);
    }
    return engines;
}

bool CAPOPresetFileBase::ResetGlobally()
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    DBG_TRACE_Line(trace, L"Deleting parameters globaly.\n");
    const std::map<std::wstring, std::vector<std::wstring>> configurations = GetPresetConfigurations();
    UserProfileNames.set(L"GlobalProfile\n");
    UserProfileName.set(L"GlobalProfile");
    WriteUserProfileToReg(nullptr);
    const std::wstring ioConfigBefore = IOConfigName.value;

    bool complete = true;
    const bool engineLayout = UsesEngineLayout(APOModuleVersion.value);
    // Every engine's trees go: one left would keep the user's values, and
    // its unchanged hash would keep it from ever being reset.
    const std::vector<std::wstring> engines = engineLayout ? EngineLevelNames() : std::vector<std::wstring>{L""};
    for (const auto& [ioConfig, contentTypes] : configurations) {
        for (const std::wstring& engine : engines) {
            const std::wstring key =
                engineLayout ? GetIOConfigRegKeyName(DeviceIDAndEndpointIndex.value, APOTypeStr.value, engine, ioConfig)
                             : GetLegacyIOConfigRegKeyName(DeviceIDAndEndpointIndex.value, APOTypeStr.value, ioConfig);
            DBG_TRACE_Line(trace, L"Deleting of 'HKLM\\%s' registry key\n", key.c_str());
            if (!RegDeleteKeyRecursive(RootRegKeyHandle.value, key.c_str(), false)) {
                DBG_TRACE_Line(trace, L"Failed to delete 'HKLM\\%s' registry key\n", key.c_str());
                complete = false;
            }
        }
    }

    // Each configuration in turn: the handlers load its preset into its
    // keys, which have no preset hash now.
    IOConfigName.set(std::wstring());
    ContentTypeName.set(std::wstring());
    for (const auto& [ioConfig, contentTypes] : configurations) {
        IOConfigName.set(ioConfig);
        for (const std::wstring& contentType : contentTypes)
            ContentTypeName.set(contentType);
    }

    IOConfigName.set(ioConfigBefore);
    UserProfileNames.set(L"GlobalProfile\n");
    UserProfileName.set(L"GlobalProfile");
    ContentTypeNames.set(L"AnyContent\nVoice\nMovie\nGame\nOff\n");
    ContentTypeName.set(L"AnyContent");
    WriteIOConfigToReg(nullptr);
    WriteUserProfileToReg(nullptr);
    WriteContentTypeToReg(nullptr);
    return complete;
}
