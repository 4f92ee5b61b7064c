// The Windows endpoint-notification callback of one API context. It runs no
// receiver code on the operating system's thread: each notification becomes
// one asynchronous action per registered receiver on the context's
// dispatcher thread.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>

#include "controlapi/MMNotificationReceiver.h"
#include "zvdsplib/AsyncAction.h"
#include "zvdsplib/AsyncActionDispatcher.h"
#include "zvdsplib/TraceFuncCallTarget.h"

#include <mutex>
#include <unordered_map>
#include <vector>

class CMMNotificationClient final : public IMMNotificationClient {
public:
    // Registers with the enumerator at once. The creator owns the one
    // reference; its release unregisters and deletes on a worker thread.
    CMMNotificationClient(CRefPtr<IMMDeviceEnumerator> enumerator, CRefPtr<IAsyncActionDispatcher> dispatcher,
                          const CRefPtr<ITraceFuncCallTarget>& trace);

    // Each AddReceiver needs one RemoveReceiver; a receiver registered
    // several times stays until its last removal.
    bool AddReceiver(IMMNotificationReceiver* receiver);
    bool RemoveReceiver(IMMNotificationReceiver* receiver);
    // Posts `work` once per registered receiver, like a notification.
    void RunCustomAction(const CAsyncAction::Work& work);
    // Drops the registrations of receivers that no longer exist.
    void RemoveExpiredReceivers();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD newState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

    CMMNotificationClient(const CMMNotificationClient&) = delete;
    CMMNotificationClient& operator=(const CMMNotificationClient&) = delete;

private:
    // The lists of posted actions, one per kind of notification.
    enum ActionKind { kDefaultDevice, kAdded, kRemoved, kState, kProperty, kKindCount };
    class CNotificationReceiverInfo;

    // Only the worker thread of the final release deletes the client.
    ~CMMNotificationClient();
    void UnregisterAndDelete();
    // Posts the work that `makeWork` builds for each receiver's weak
    // reference and records the actions; called under the gate.
    template <class MakeWork>
    void PostToReceivers(ActionKind kind, const MakeWork& makeWork);
    static void ReleaseRegistrations(CNotificationReceiverInfo* info);

    CRefPtr<IMMDeviceEnumerator> enumerator;
    CRefPtr<IAsyncActionDispatcher> dispatcher;
    CRefPtr<ITraceFuncCallTarget> trace;
    std::recursive_mutex receiversLock;
    // Each info carries one reference per registration of its receiver.
    std::unordered_map<IMMNotificationReceiver*, CNotificationReceiverInfo*> receivers;
    volatile LONG refCount = 1;
    // Serialises the fan-outs, QueryInterface and the start of closing;
    // notifications only try it, so one that arrives during a fan-out is dropped.
    std::recursive_mutex gate;
    bool registered = false;
    bool closing = false;
};
