// One client's connection to the Windows audio endpoint services: the
// context behind an apiHandle.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <oaidl.h>
#include <propsys.h>

#include "controlapi/APIErrorValues.h"
#include "controlapi/LiveHandleSet.h"
#include "controlapi/MMNotificationClient.h"
#include "controlapi/MMNotificationReceiver.h"
#include "zvdsplib/AsyncActionDispatcher.h"
#include "zvdsplib/PolicyConfig.h"
#include "zvdsplib/UniqueHandle.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

class ZVAPOCOMAPI_APIContext final : public CTraceFuncCallTargetAndTypeID, public virtual IMMNotificationReceiver {
public:
    // What the handle checks and the export frame need of a context kind.
    static constexpr HandleKind kHandleKind = HandleKind::API;
    static constexpr const wchar_t* kHandleArgName = L"apiHandle";

    // Opens the trace sinks and creates the liveness mutex; one reference,
    // owned by the caller.
    ZVAPOCOMAPI_APIContext();
    ~ZVAPOCOMAPI_APIContext() override;

    // Reads the APO module's version and obtains the device enumerator, with
    // a dispatcher thread and a registered notification client when asked,
    // and the effect-policy interface. Never fails; a repeat does nothing.
    bool Initialize(bool needsNotificationClient);
    // Drops the notification client, the dispatcher and the enumerator.
    bool Free();

    // The context that keeps this context's errors and those of its
    // endpoints. Every recording also writes the process-wide copies.
    ZVAPOCOMAPI_APIContext& ErrorContext() { return *this; }
    // -256 with a Windows error code or HRESULT, traced with its text;
    // returns FALSE for a failing export to return.
    BOOL RecordWindowsError(DWORD code);
    // An API error code; a failure (not 0) traces "Error: %i" unless its
    // caller traces a message of its own instead.
    void RecordError(int32_t code, bool traced = true);
    // An export's allocation failure (see RecordOutOfMemory of the error values).
    void RecordOutOfMemory() noexcept { ::RecordOutOfMemory(&errors); }
    // The code alone, untraced, for ZVAPOCOMAPI_SetLastError.
    void StoreLastError(int32_t code) { errors.SetLastError(code); }
    int32_t LastError() const { return errors.LastError(); }
    int32_t WindowsError() const { return errors.WindowsError(); }

    // Taken by every export that receives this context's handle.
    CSharedCriticalSection* ExportLock() const { return apiLock.get(); }
    // Where the exports on this handle trace.
    CRefPtr<ITraceFuncCallTarget> ExportTraceTarget() const { return GetTraceTarget(); }

    IMMDeviceEnumerator* DeviceEnumerator() const { return deviceEnumerator.get(); }
    // Null when the policy-config class could not be created.
    IPolicyConfig* PolicyConfig() const { return policyConfig.get(); }

    // Effect (FX) properties of any endpoint, each call under the API lock:
    // through the effect-policy interface, or through the endpoint's
    // system-effects property store for the effect `clsid`, whose store 0
    // is the default store, 1 the user store and any other the volatile
    // one. A failure records -16 here and process-wide; success records 0.
    bool GetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* fmtid, int pid, VARIANT* value);
    bool SetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* fmtid, int pid, const VARIANT* value);
    bool GetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* clsid, int store, const GUID* fmtid,
                                    int pid, VARIANT* value);
    bool SetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* clsid, int store, const GUID* fmtid,
                                    int pid, const VARIANT* value);
    // Present only when notifications were asked for; its receivers are
    // this context and its endpoints.
    CMMNotificationClient* NotificationClient() const { return notificationClient.get(); }
    uint64_t EndpointListTag() const { return endpointListTag.load(); }
    // The endpoints opened through this context and not yet freed, by
    // handle; they enter and leave together with their LiveHandleSet
    // entries, under LiveHandleLock.
    void AddEndpointHandle(const void* endpoint) { endpointHandles.insert(endpoint); }
    void EraseEndpointHandle(const void* endpoint) { endpointHandles.erase(endpoint); }
    std::set<const void*> EndpointHandles() const;
    // "Global\{GUID}": other processes open it to learn that this context lives.
    const std::wstring& LivenessMutexName() const { return livenessMutexName; }

    // Device events, on the dispatcher thread: the endpoint list's tag moves
    // when the list or an endpoint's configuration-relevant property may
    // have changed.
    void OnDefaultDeviceChanged(EDataFlow flow, ERole role, const std::wstring& id) override;
    void OnDeviceAdded(const std::wstring& id) override;
    void OnDeviceRemoved(const std::wstring& id) override;
    void OnDeviceStateChanged(const std::wstring& id, DWORD newState) override;
    void OnPropertyValueChanged(const std::wstring& id, PROPERTYKEY key) override;

    HandleConsistencyTag consistencyTag;

private:
    DBG_TRACE* Trace() const;
    void CreateLivenessMutex(DBG_TRACE* rec);
    void MoveEndpointListTag() { endpointListTag.fetch_add(1); }

    bool initialized = false;
    uint64_t apoModuleVersion = 0;
    uint16_t apoModuleVersionParts[4] = {};
    GUID livenessGuid = {};
    UniqueHandleNull livenessMutex;
    CSharedCSPtr objectLock;
    CSharedCSPtr apiLock;
    std::atomic<uint64_t> endpointListTag{1};
    CRefPtr<CMMNotificationClient> notificationClient;
    CRefPtr<IMMDeviceEnumerator> deviceEnumerator;
    CRefPtr<IPolicyConfig> policyConfig;
    CRefPtr<IAsyncActionDispatcher> dispatcher;
    std::set<const void*> endpointHandles;
    std::wstring livenessMutexName;
    APIErrorValues errors;
};
