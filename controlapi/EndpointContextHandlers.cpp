// The endpoint context's handlers on the store's properties. Each level is
// registered by the Changed handler of the level above and removed by its
// Changing handler: the root key brings the APO type and the APO-type key
// name, the APO type brings the preset and the parameter key, the key names
// bring the client registration.
#include "controlapi/EndpointContext.h"

#include "controlapi/APOTypeNames.h"
#include "zvdsplib/EveryoneSecurityAttributes.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstdint>

// Registering the key name's pair can write the client registration at once, so that comes before
// the APO type's pair, which may load the preset and start device events.
void ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changed(void*, CallbackCallReason)
{
    if (!RootRegKeyHandle.value)
        return;
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changed",
                         HexArgument(reinterpret_cast<uintptr_t>(RootRegKeyHandle.value)).c_str());
    AddPair<&ZVAPOCOMAPI_EndpointContext::APOTypeRegKeyName_Changing,
            &ZVAPOCOMAPI_EndpointContext::APOTypeRegKeyName_Changed>(APOTypeRegKeyName);
    AddPair<&ZVAPOCOMAPI_EndpointContext::APOType_Changing, &ZVAPOCOMAPI_EndpointContext::APOType_Changed>(APOType);
}

// A Changing handler runs while the outgoing value is still in place. It makes the same test as
// Changed, so pairs are removed only if they were added: a null key registered nothing and has
// nothing to remove.
void ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changing(void*, CallbackCallReason)
{
    if (!RootRegKeyHandle.value)
        return;
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changing");
    // Reverse order of registration: the module's instance and the notification receiver go first,
    // the client registration last. All of it happens while RootRegKeyHandle still holds the key,
    // which deleting the registration needs.
    RemovePair<&ZVAPOCOMAPI_EndpointContext::APOType_Changing, &ZVAPOCOMAPI_EndpointContext::APOType_Changed>(APOType);
    RemovePair<&ZVAPOCOMAPI_EndpointContext::APOTypeRegKeyName_Changing,
               &ZVAPOCOMAPI_EndpointContext::APOTypeRegKeyName_Changed>(APOTypeRegKeyName);
}

// The name only opens the next level; its text is not used here. The registration is written under
// EndpointGUIDStrRegKeyName, whose handler AddPair runs at once if that name is already known.
void ZVAPOCOMAPI_EndpointContext::APOTypeRegKeyName_Changed(void*, CallbackCallReason)
{
    if (APOTypeRegKeyName.value.empty())
        return;
    AddPair<&ZVAPOCOMAPI_EndpointContext::EndpointGUIDStrRegKeyName_Changing,
            &ZVAPOCOMAPI_EndpointContext::EndpointGUIDStrRegKeyName_Changed>(EndpointGUIDStrRegKeyName);
}

// RemovePair calls EndpointGUIDStrRegKeyName_Changing directly, so the registration is deleted
// even though the GUID key name itself does not change.
void ZVAPOCOMAPI_EndpointContext::APOTypeRegKeyName_Changing(void*, CallbackCallReason)
{
    if (APOTypeRegKeyName.value.empty())
        return;
    RemovePair<&ZVAPOCOMAPI_EndpointContext::EndpointGUIDStrRegKeyName_Changing,
               &ZVAPOCOMAPI_EndpointContext::EndpointGUIDStrRegKeyName_Changed>(EndpointGUIDStrRegKeyName);
}

// An empty text is still a value: the registration is the presence of an entry named after this
// source, not its content.
void ZVAPOCOMAPI_EndpointContext::EndpointGUIDStrRegKeyName_Changed(void*, CallbackCallReason)
{
    if (!EndpointGUIDStrRegKeyName.value.empty())
        WriteClientRegistration(EndpointGUIDStrRegKeyName.value, L"");
}

// The null pointer is what deletes the entry; an empty text here would write it again. The name is
// still the outgoing one, so the entry goes from the key it was written to.
void ZVAPOCOMAPI_EndpointContext::EndpointGUIDStrRegKeyName_Changing(void*, CallbackCallReason)
{
    if (!EndpointGUIDStrRegKeyName.value.empty())
        WriteClientRegistration(EndpointGUIDStrRegKeyName.value, nullptr);
}

// For a configKey of A\B the entry goes into A\B\Clients, named by the source id text, so each
// source has its own entry beside the others. The result is not looked at: a failed write does not
// stop the cascade.
void ZVAPOCOMAPI_EndpointContext::WriteClientRegistration(const std::wstring& configKey, const wchar_t* value)
{
    // Other processes drop the registration once this endpoint's source
    // mutex no longer opens.
    RegSetStrValue(GetTraceTarget().get(), RootRegKeyHandle.value, (configKey + L"\\Clients").c_str(),
                   GetSourceIDText().c_str(), value, nullptr, nullptr);
}

// The module's instance is made before the levels below are registered. If that fails, the failure
// is traced and the preset and parameter key are handled all the same. apoInitialize is set only
// when the endpoint both hosts the APO and is in hardware-only mode.
void ZVAPOCOMAPI_EndpointContext::APOType_Changed(void*, CallbackCallReason)
{
    const int32_t type = APOType.value;
    if (type == ZVAPOCOMAPI_APOType_NotSet)
        return;
    DBG_TRACE* rec = Trace();
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_EndpointContext::APOType_Changed",
                         HexArgument(static_cast<uint32_t>(type)).c_str());
    if (apoInitialize && hostsAPO) {
        const int32_t kind = ApoModuleKindOf(type);
        // Preset to a failure so that an unknown type, whose kind is 0, takes the same path as a
        // failed call. The trace below then shows 0x80070057 as the signed number -2147024809.
        HRESULT hr = E_INVALIDARG;
        if (kind == 0)
            DBG_TRACE_Line(rec, L"APOType contains unknown value %i\n", static_cast<int>(type));
        else
            hr = apoInitialize(kind, &apoInstance, EndpointGUIDStr.value.c_str(), &EndpointGUID.value,
                               DevicePropertyStore.value.get(), static_cast<int>(HardwareOnly));
        if (FAILED(hr)) {
            // Whatever a failed call left in the pointer must not reach apoFree in
            // APOType_Changing.
            apoInstance = nullptr;
            const GUID& g = EndpointGUID.value;
            DBG_TRACE_Line(rec,
                           L"Failed to initialize ZVAPOAPI for endpoint: "
                           L"{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX} "
                           L"with error code %i\n",
                           g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                           g.Data4[5], g.Data4[6], g.Data4[7], static_cast<int>(hr));
        }
    }
    // The preset comes first: its values are loaded before ParamRegKeyName_Changed sees to the
    // parameters in the registry and lets device events in.
    AddPair<&ZVAPOCOMAPI_EndpointContext::PresetFilePath_Changing,
            &ZVAPOCOMAPI_EndpointContext::ZVAPOCOMAPI_EndpointContext_PresetFilePathChanged>(PresetFilePath);
    AddPair<&ZVAPOCOMAPI_EndpointContext::ParamRegKeyName_Changing,
            &ZVAPOCOMAPI_EndpointContext::ParamRegKeyName_Changed>(ParamRegKeyName);
}

// The levels below are taken down before the instance is freed, so the notification receiver is
// already removed by then. When one type replaces another, this frees the old type's instance and
// APOType_Changed makes a new one.
void ZVAPOCOMAPI_EndpointContext::APOType_Changing(void*, CallbackCallReason)
{
    if (APOType.value == ZVAPOCOMAPI_APOType_NotSet)
        return;
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::APOType_Changing");
    RemovePair<&ZVAPOCOMAPI_EndpointContext::PresetFilePath_Changing,
               &ZVAPOCOMAPI_EndpointContext::ZVAPOCOMAPI_EndpointContext_PresetFilePathChanged>(PresetFilePath);
    RemovePair<&ZVAPOCOMAPI_EndpointContext::ParamRegKeyName_Changing,
               &ZVAPOCOMAPI_EndpointContext::ParamRegKeyName_Changed>(ParamRegKeyName);
    if (apoInstance && apoFree) {
        apoFree(apoInstance);
        // Cleared so that a later run, the final one from RemovePair included, does not free the
        // same instance twice.
        apoInstance = nullptr;
    }
}

// A failure to open the key skips only the parameters; the endpoint still becomes a receiver.
// Events then arrive on another thread, where OnPropertyValueChanged waits for the store's lock if
// the setter of this name still holds it.
void ZVAPOCOMAPI_EndpointContext::ParamRegKeyName_Changed(void*, CallbackCallReason)
{
    const std::wstring& name = ParamRegKeyName.value;
    if (name.empty())
        return;
    DBG_TRACE* rec = Trace();
    DBG_TRACE_Line(rec, L"Accessing parameters' registry key: %s ...\n", name.c_str());
    UniqueHKey key;
    // Creates the key when it is missing, with the shared security attributes. KEY_WOW64_64KEY
    // makes 32-bit and 64-bit processes meet in the same registry view.
    const LSTATUS status = RegCreateKeyExW(RootRegKeyHandle.value, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WOW64_64KEY, &g_saRegistry.sa, key.put(), nullptr);
    if (status != ERROR_SUCCESS) {
        DBG_TRACE_Line(rec, L"Couldn't access parameters' registry key, error code %i\n", static_cast<int>(status));
    } else {
        // The open serves only to create the key and to show that it can be read; the next call
        // takes no handle.
        key.reset();
        EnsureParametersAreInRegistry();
    }
    // Device events reach the endpoint while it has a parameter key.
    if (CMMNotificationClient* client = api->NotificationClient())
        client->AddReceiver(this);
}

void ZVAPOCOMAPI_EndpointContext::ParamRegKeyName_Changing(void*, CallbackCallReason)
{
    if (ParamRegKeyName.value.empty())
        return;
    if (CMMNotificationClient* client = api->NotificationClient())
        client->RemoveReceiver(this);
}

void ZVAPOCOMAPI_EndpointContext::ZVAPOCOMAPI_EndpointContext_PresetFilePathChanged(void*, CallbackCallReason)
{
    if (PresetFilePath.value.empty())
        return;
    // Cleared before the load and not after it, so that nothing the load puts into the cache is
    // undone.
    UserParamCache.bypass = 0;
    DBG_TRACE_Line(Trace(), L"Opening preset file: %s ...\n", PresetFilePath.value.c_str());
    // Copied: the engine the preset brings may rebuild the path while it is read.
    const std::wstring path = PresetFilePath.value;
    // Each preset value goes to the cache as raw bytes with its component and parameter id; the
    // third argument is not used. The callback answers true whatever the cache makes of the value.
    LoadPreset(path.c_str(), kLoadPresetEngine | kLoadPresetParameters,
               [this](int32_t componentId, int32_t paramId, int32_t, const uint8_t* data, int32_t size) {
                   UserParamCache.TakePresetValue(componentId, paramId, data, size);
                   return true;
               });
}

// Empty because AddPair and RemovePair need both handlers of a pair. The values a preset left in
// the cache stay there until others replace them.
void ZVAPOCOMAPI_EndpointContext::PresetFilePath_Changing(void*, CallbackCallReason) {}

// Refills the engine's table and derives from it the index that leads from a raw parameter to its
// user parameter. An empty name leaves both as they were.
void ZVAPOCOMAPI_EndpointContext::EngineShortName_Changed(void*, CallbackCallReason)
{
    const std::wstring& engine = EngineShortName.value;
    if (engine.empty())
        return;
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::EngineShortName_Changed", engine.c_str());
    // Entries of the previous engine would otherwise remain for raw parameters that the new one
    // does not have.
    UserParamIdIndex.clear();
    _ZVAPOCOMAPI_GetUserParamInfos(engine.c_str(), EndpointUserParamInfos, kUserParamCount);
    // Rows an engine leaves zero are absent parameters: only row 0 stands
    // for the user parameter 0.
    for (int row = 0; row < kUserParamCount; ++row) {
        const _ZVAPOCOMAPI_UserParamInfo& info = EndpointUserParamInfos[row];
        // A row with component 3, parameter 7 and user parameter 5 gives UserParamIdIndex[3][7] =
        // 5. An all-zero row further down would map [0][0] to 0 if it were not skipped. If two
        // rows name the same raw parameter, the later one wins.
        if (row == 0 || info.userParamId != 0)
            UserParamIdIndex[info.componentId][info.paramId] = info.userParamId;
    }
}

// Only traces: table and index stay until EngineShortName_Changed rebuilds them for the next
// engine.
void ZVAPOCOMAPI_EndpointContext::EngineShortName_Changing(void*, CallbackCallReason)
{
    if (!EngineShortName.value.empty())
        CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::EngineShortName_Changing");
}
