// The getters of the control API: each brings one configuration value from
// the store's configuration key (the forced form while its enforcer lives)
// into the store's property, whose handlers then run.
#include "ZVDSPAPI.h"
#include "store/APOPresetFileBase.h"
#include "store/ConfigurationValues.h"
#include "store/EngineConfig.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryKeyNames.h"
#include "store/UpdateParamsFromRegistry.h"
#include "zvdsplib/TraceFuncCall.h"

namespace {

using ConfigReader = DWORD (*)(HKEY key, std::wstring& out, uint64_t* outTime);

// Sets a non-empty value read under the configuration key that differs from
// the property.
void UpdateFromConfigValue(DBG_TRACE* trace, CAPOPresetFileBase& store, const wchar_t* scopeName,
                           ConfigReader read, CAPOPresetFileBase::property<std::wstring>& property,
                           const wchar_t* message)
{
    CTraceFuncCall scope(trace, scopeName);
    const std::wstring configKey = store.EndpointGUIDStrRegKeyName.value;
    if (configKey.empty())
        return;
    RegKeyHolder key;
    if (key.Open(store.RootRegKeyHandle.value, configKey.c_str(), KEY_READ) != ERROR_SUCCESS)
        return;
    std::wstring value;
    if (read(key.get(), value, nullptr) != ERROR_SUCCESS || value.empty() || value == property.value)
        return;
    DBG_TRACE_Line(trace, message, value.c_str());
    property.set(value);
}

}  // namespace

void CUpdateParamsFromRegistry::UpdateEngine(CAPOPresetFileBase* store)
{
    DBG_TRACE* const tr = Trace();
    CTraceFuncCall scope(tr, L"CUpdateParamsFromRegistry::UpdateEngine");
    const std::wstring configKey = store->EndpointGUIDStrRegKeyName.value;
    if (configKey.empty())
        return;
    RegKeyHolder key;
    if (key.Open(store->RootRegKeyHandle.value, configKey.c_str(), KEY_READ) != ERROR_SUCCESS)
        return;
    // Both stay empty while the enforcer is gone.
    std::wstring name;
    _ZVAPOCOMAPI_EngineConfig forced{};
    RegGetForcedEngineName(key.get(), name, nullptr);
    RegGetForcedEngineConfig(key.get(), forced, nullptr);
    // A forced configuration without an engine name to go with it names no
    // engine level: it is not followed.
    const bool named = IsKeyLevel(name);
    const bool otherName = named && name != store->EngineShortName.value;
    const bool otherConfig = named && forced.Size != 0 && !(forced == store->EngineConfig.value);
    if (!otherName && !otherConfig) {
        if (followsForcedEngine && name.empty() && forced.Size == 0) {
            followsForcedEngine = false;
            DBG_TRACE_Line(tr, L"The engine's enforcer is gone, back to the engine of the preset\n");
            store->RestorePresetEngine();
        }
        return;
    }
    followsForcedEngine = true;
    DBG_TRACE_Line(tr, L"Forced EngineName = %s\n", name.c_str());
    // Both clears make both properties report a change, so the engine's
    // handlers run with the forced configuration in place.
    store->EngineConfig.set(_ZVAPOCOMAPI_EngineConfig{});
    store->EngineShortName.set(std::wstring());
    store->EngineShortName.set(name);
    store->EngineConfig.set(forced);
}

void CUpdateParamsFromRegistry::UpdateIOConfig(CAPOPresetFileBase* store, bool graduallyMute)
{
    DBG_TRACE* const tr = Trace();
    CTraceFuncCall scope(tr, L"CUpdateParamsFromRegistry::UpdateIOConfig");
    // Before the APO type is known there is no configuration key yet: the
    // device properties alone decide, so that the cascade can start from
    // the I/O configuration, and nothing is forced or written.
    const std::wstring configKey = store->EndpointGUIDStrRegKeyName.value;
    const HKEY storeRoot = store->RootRegKeyHandle.value;
    std::wstring name;
    RegKeyHolder key;
    if (!configKey.empty() && key.Open(storeRoot, configKey.c_str(), KEY_READ) == ERROR_SUCCESS &&
        RegGetForcedIOConfig(key.get(), name, nullptr) == ERROR_SUCCESS && IsKeyLevel(name)) {
        DBG_TRACE_Line(tr, L"Forced IOConfigName = %s\n", name.c_str());
    } else {
        name.clear();
        const wchar_t* derived =
            ZVDSPAPI_DevicePropsToIOConfig(trace.get(), store->DevicePropertyStore.value.get(), nullptr, nullptr);
        if (derived) {
            name = derived;
            DBG_TRACE_Line(tr, L"Retrieved IOConfigName = %s, GraduallyMute = %i\n", derived,
                           static_cast<int>(graduallyMute));
        } else {
            DBG_TRACE_Line(tr, L"Couldn't retrieve I/O Config\n");
        }
    }
    key = nullptr;
    // Without a configuration of its own the store keeps the one it has.
    if (name.empty())
        name = store->IOConfigName.value;
    if (graduallyMute && name != store->IOConfigName.value)
        store->GraduallyMute();
    store->IOConfigName.set(name);
    DBG_TRACE_Line(tr, L"Resulting I/O config name = %s\n", name.c_str());
    // An empty name would switch every other process away from its presets.
    if (name.empty() || configKey.empty())
        return;

    GlobalSyncMutexLock mutexGuard(store, store->GetGlobalSyncMutex(), ZV_GSM_FILE, ZV_GSM_LINE);
    DBG_TRACE_Line(tr, L"Writing I/O config name at HKLM\\%s\\IOConfig ...\n", configKey.c_str());
    RegKeyHolder writable;
    LSTATUS result = writable.Create(storeRoot, configKey.c_str());
    if (result != ERROR_SUCCESS) {
        DBG_TRACE_Line(tr, L"Failed to create/open registry key HKLM\\%s to write IOConfig with error code 0x%X\n",
                       configKey.c_str(), static_cast<unsigned>(result));
        return;
    }
    result = RegSetValueExW(writable.get(), L"IOConfig", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                            static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    if (result != ERROR_SUCCESS) {
        DBG_TRACE_Line(tr, L"Failed to write I/O config name at HKLM\\%s\\IOConfig with error code 0x%X\n",
                       configKey.c_str(), static_cast<unsigned>(result));
        return;
    }
    DBG_TRACE_Line(tr, L"Done.\n");
}

void CUpdateParamsFromRegistry::UpdateUserProfile(CAPOPresetFileBase* store)
{
    UpdateFromConfigValue(Trace(), *store, L"CUpdateParamsFromRegistry::UpdateUserProfile", RegGetUserProfile,
                          store->UserProfileName, L"Forced UserProfileName = %s\n");
}

void CUpdateParamsFromRegistry::UpdateContentType(CAPOPresetFileBase* store)
{
    UpdateFromConfigValue(Trace(), *store, L"CUpdateParamsFromRegistry::UpdateContentType", RegGetContentType,
                          store->ContentTypeName, L"Forced ContentTypeName = %s\n");
}

void CUpdateParamsFromRegistry::UpdateDetectedContentType(CAPOPresetFileBase* store)
{
    UpdateFromConfigValue(Trace(), *store, L"CUpdateParamsFromRegistry::UpdateDetectedContentType",
                          RegGetDetectedContentType, store->DetectedContentTypeName,
                          L"Forced DetectedContentTypeName = %s\n");
}
