// One audio endpoint opened through an API context: the context behind an
// epHandle. It is the endpoint's preset and parameter store, bound to the
// Windows endpoint device, and adds the control API's reactions to the
// store's cascade: the client registration, device events, the user
// parameters' table and preset values, the product's APO module in
// hardware-only mode, and an audio client on demand.
#pragma once

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <propsys.h>

#include "controlapi/APIContext.h"
#include "controlapi/ListChangeTag.h"
#include "controlapi/LiveHandleSet.h"
#include "controlapi/MMNotificationReceiver.h"
#include "controlapi/UserParamCache.h"
#include "store/APOPresetFileBase.h"
#include "store/UserParamTable.h"
#include "zvdsplib/PolicyConfig.h"
#include "zvdsplib/UniqueHandle.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ZVAPOCOMAPI_EndpointContext final : public CAPOPresetFileBase, public virtual IMMNotificationReceiver {
public:
    // What the handle checks and the export frame need of a context kind.
    static constexpr HandleKind kHandleKind = HandleKind::Endpoint;
    static constexpr const wchar_t* kHandleArgName = L"epHandle";

    // One reference, owned by the caller. The endpoint keeps its API context
    // alive: device events may hold the endpoint past the API's free.
    explicit ZVAPOCOMAPI_EndpointContext(CRefPtr<ZVAPOCOMAPI_APIContext> api);
    ~ZVAPOCOMAPI_EndpointContext() override;

    // Opens the device, its property store and its endpoint volume (each
    // setting runs the store's cascade) and registers the control API's
    // handlers; false when the device or its state cannot be had.
    bool Initialize(const wchar_t* endpointID, BOOL hardwareOnly, BOOL hostAPO);
    // A shared-mode audio client with event callback, started; a second
    // activation replaces the first client.
    bool ActivateEndpoint();
    bool DeactivateEndpoint();
    // The master volume level, or NaN (error 255 without an endpoint volume,
    // -256 when the read fails).
    float GetEndpointVolume();
    // The level into `level`: 1 without an endpoint volume, else the
    // interface's result; nothing recorded or traced.
    HRESULT GetEndpointVolume(float* level);
    // The endpoint id (IMMDevice id) this context opened.
    const std::wstring& GetEndpointID() const { return EndpointID; }
    // Asks the engines to clear their processing buffers (component -1,
    // parameter -33), as the endpoint's own write.
    void CleanProcBuffers();

    // The export frame: traces go to the API context's sinks, the lock is
    // the store's, errors are the API context's.
    CRefPtr<ITraceFuncCallTarget> ExportTraceTarget() const { return GetTraceTarget(); }
    CSharedCriticalSection* ExportLock() const { return StoreLock.get(); }
    ZVAPOCOMAPI_APIContext& ErrorContext() const { return *api; }

    // Device events, on the API context's dispatcher thread. Only a property
    // change of this endpoint's device does anything.
    void OnDefaultDeviceChanged(EDataFlow flow, ERole role, const std::wstring& id) override;
    void OnDeviceAdded(const std::wstring& id) override;
    void OnDeviceRemoved(const std::wstring& id) override;
    void OnDeviceStateChanged(const std::wstring& id, DWORD newState) override;
    void OnPropertyValueChanged(const std::wstring& id, PROPERTYKEY key) override;

    HandleConsistencyTag consistencyTag;

    observable_property<ZVAPOCOMAPI_EndpointContext, ZVAPOCOMAPI_APOType> APOType;

    // The user-value state, under the store's lock: what the preset says of
    // levels and bands, the engine's table and the user parameter of each
    // raw parameter (component id, then parameter id).
    CUserParamCache UserParamCache;
    _ZVAPOCOMAPI_UserParamInfo EndpointUserParamInfos[kUserParamCount] = {};
    std::map<int32_t, std::map<int32_t, int32_t>> UserParamIdIndex;

    // Set while one call of the operation runs, so that a call that enters
    // it again returns at once.
    enum ReentryGuard { kGetUserParameterEx, kSetUserParameterEx, kGetUserParameter, kSetUserParameter, kGuards };
    std::atomic<bool> Reentry[kGuards] = {};

    // The blocking receives of one kind run one at a time, outside the
    // store's lock; the buffers they hand out stay until the next receive
    // of the same kind.
    enum ReceiveKind { kConfigReceive, kDataReceive, kParamReceive, kStateReceive, kReceiveKinds };
    CSharedCriticalSection* ReceiveLock(ReceiveKind kind) const { return receiveLocks[kind].get(); }
    std::wstring ConfigChangeNames;
    std::vector<uint8_t> ConfigChangeValues;
    std::shared_ptr<uint8_t[]> ParamChangeRecords;
    uint32_t ParamChangeRecordsSize = 0;
    uint32_t ParamChangeRecordCount = 0;

    // The list exports' tags: the profile list's, which also moves with
    // each copy and delete of a profile, and the registry content-type list's.
    CListChangeTag ProfileListTag;
    CListChangeTag ContentTypeListTag;
    // The last engine, I/O configuration, user profile, content type and
    // detected content type the getters handed out.
    std::wstring LastEngine;
    std::wstring LastIOConfig;
    std::wstring LastUserProfile;
    std::wstring LastContentType;
    std::wstring LastDetectedContentType;

private:
    using EndpointHandler = void (ZVAPOCOMAPI_EndpointContext::*)(void* owner, CallbackCallReason reason);

    // Like the store's trampolines: the trace target stays alive while the
    // handler runs.
    template <EndpointHandler H>
    static void EndpointTrampoline(void* context, void* owner, CallbackCallReason reason)
    {
        auto* endpoint = static_cast<ZVAPOCOMAPI_EndpointContext*>(context);
        const CRefPtr<ITraceFuncCallTarget> keepTraceAlive = endpoint->GetTraceTarget();
        (endpoint->*H)(owner, reason);
    }
    template <EndpointHandler H>
    property_callback EndpointCallback()
    {
        return property_callback{this, nullptr, &EndpointTrampoline<H>};
    }
    // Registering a pair runs the Changed handler at once; removing one runs
    // the Changing handler a last time, so that it sees the value go.
    template <EndpointHandler Changing, EndpointHandler Changed, class P>
    void AddPair(P& property)
    {
        add_changing_callback(property.changing, EndpointCallback<Changing>());
        add_changed_callback(property.changed, EndpointCallback<Changed>());
    }
    template <EndpointHandler Changing, EndpointHandler Changed, class P>
    void RemovePair(P& property)
    {
        remove_changed_callback(property.changed, EndpointCallback<Changed>());
        remove_changing_callback(property.changing, EndpointCallback<Changing>());
        (this->*Changing)(property.changing.owner, CallbackCallReason::Final);
    }

    DBG_TRACE* Trace() const { return TraceOf(GetTraceTarget().get()); }
    void LoadApoModule();

    void RootRegKeyHandle_Changed(void* owner, CallbackCallReason reason);
    void RootRegKeyHandle_Changing(void* owner, CallbackCallReason reason);
    void EngineShortName_Changed(void* owner, CallbackCallReason reason);
    void EngineShortName_Changing(void* owner, CallbackCallReason reason);
    void APOType_Changed(void* owner, CallbackCallReason reason);
    void APOType_Changing(void* owner, CallbackCallReason reason);
    void APOTypeRegKeyName_Changed(void* owner, CallbackCallReason reason);
    void APOTypeRegKeyName_Changing(void* owner, CallbackCallReason reason);
    void EndpointGUIDStrRegKeyName_Changed(void* owner, CallbackCallReason reason);
    void EndpointGUIDStrRegKeyName_Changing(void* owner, CallbackCallReason reason);
    void ZVAPOCOMAPI_EndpointContext_PresetFilePathChanged(void* owner, CallbackCallReason reason);
    void PresetFilePath_Changing(void* owner, CallbackCallReason reason);
    void ParamRegKeyName_Changed(void* owner, CallbackCallReason reason);
    void ParamRegKeyName_Changing(void* owner, CallbackCallReason reason);

    // The client registration of this endpoint under a configuration key:
    // written with a value, deleted without.
    void WriteClientRegistration(const std::wstring& configKey, const wchar_t* value);
    // OnPropertyValueChanged's work on a content-type change.
    void MirrorContentType();
    // Whether the content type that the endpoint property receives is
    // ignored: the product's switch (pid 0) and the auto preset switch.
    bool ContentTypeFollowsRegistry(IPropertyStore* properties);

    CRefPtr<ZVAPOCOMAPI_APIContext> api;
    // Set once Initialize has registered the control API's handlers.
    bool handlersRegistered = false;
    uint32_t hostsAPO = 0;
    // The product's APO module, loaded in hardware-only mode and never
    // unloaded: instances it handed out may outlive the endpoint.
    HMODULE apoModule = nullptr;
    void* apoInstance = nullptr;
    HRESULT(WINAPI* apoInitialize)(int kind, void** instance, const wchar_t* endpointGuidText,
                                   const GUID* endpointGuid, IPropertyStore* deviceProperties,
                                   int hardwareOnly) = nullptr;
    void(WINAPI* apoFree)(void* instance) = nullptr;
    CSharedCSPtr receiveLocks[kReceiveKinds];
    CRefPtr<IMMDeviceEnumerator> deviceEnumerator;
    CRefPtr<IPolicyConfig> policyConfig;
    // The keys whose changes concern this endpoint, as they stood at
    // construction.
    std::vector<PROPERTYKEY> watchedPropertyKeys;
    UniqueHandleNull audioClientEvent;
};
