/*
 * Carries Windows audio endpoint events to registered receivers. A notification copies its
 * arguments, and PostToReceivers posts one action per receiver, which reaches it through a weak
 * reference when it runs. Each map entry remembers its posted actions by kind, so that the last
 * removal can cancel those still pending. The gate is taken first and the receiver map's lock
 * inside it; adding and removing receivers take only the latter. The final release closes the
 * client under the gate, then a worker thread unregisters the callback and deletes the client.
 */
#include "controlapi/MMNotificationClient.h"

#include "controlapi/EndpointPropertyKeys.h"
#include "zvdsplib/Thread.h"
#include "zvdsplib/TraceFuncCall.h"

#include <string>

class CMMNotificationClient::CNotificationReceiverInfo : public CAddReleaseRef {
public:
    explicit CNotificationReceiverInfo(CRefPtr<IWeakRefCtrlBlock> receiver_) : receiver(std::move(receiver_)) {}

    // The last registration is gone: what is still queued for the receiver
    // is skipped.
    ~CNotificationReceiverInfo() override
    {
        // Every release of an info happens under receiversLock, so the lists cannot change while
        // they are walked here.
        for (auto& list : actions)
            for (auto& weak : list)
                if (CRefPtr<CAsyncAction> action = LockWeak<CAsyncAction>(weak))
                    if (!action->IsCancelled())
                        action->Cancel();
    }

    const CRefPtr<IWeakRefCtrlBlock>& Receiver() const { return receiver; }

    // Drops the actions that are gone or will not be processed further.
    void Prune(ActionKind kind)
    {
        auto& list = actions[kind];
        // Walks from the end, because an erase shifts only the elements after it, which are
        // already checked. With three actions i takes 2, 1, 0; with none the loop body never runs.
        for (size_t i = list.size(); i-- > 0;) {
            CRefPtr<CAsyncAction> action = LockWeak<CAsyncAction>(list[i]);
            if (!action || action->IsFinished())
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    void Record(ActionKind kind, const CRefPtr<CAsyncAction>& action)
    {
        if (CRefPtr<IWeakRefCtrlBlock> weak = GetWeakRef(action.get()))
            actions[kind].push_back(std::move(weak));
    }

    // For a client that goes away with receivers still registered: their
    // pending actions run as usual, so the info lets them go uncancelled.
    void ForgetActions()
    {
        for (auto& list : actions)
            list.clear();
    }

private:
    CRefPtr<IWeakRefCtrlBlock> receiver;
    // Indexed by ActionKind, whose last enumerator sizes the array; a new kind has to go before
    // kKindCount.
    std::vector<CRefPtr<IWeakRefCtrlBlock>> actions[kKindCount];
};

namespace {
// The DEVICE_STATE values are bit flags, so a combination or an unknown value gives null; the
// caller then omits the trace line but still posts the change.
const wchar_t* DeviceStateName(DWORD state)
{
    switch (state) {
    case DEVICE_STATE_ACTIVE:
        return L"DEVICE_STATE_ACTIVE";
    case DEVICE_STATE_DISABLED:
        return L"DEVICE_STATE_DISABLED";
    case DEVICE_STATE_NOTPRESENT:
        return L"DEVICE_STATE_NOTPRESENT";
    case DEVICE_STATE_UNPLUGGED:
        return L"DEVICE_STATE_UNPLUGGED";
    default:
        return nullptr;
    }
}
}

CMMNotificationClient::CMMNotificationClient(CRefPtr<IMMDeviceEnumerator> enumerator_,
                                             CRefPtr<IAsyncActionDispatcher> dispatcher_,
                                             const CRefPtr<ITraceFuncCallTarget>& trace_)
    : enumerator(std::move(enumerator_)), dispatcher(std::move(dispatcher_)), trace(trace_)
{
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"CMMNotificationClient::CMMNotificationClient");
    // Without an enumerator `registered` stays false, so the final release skips the
    // unregistration and only deletes.
    if (!enumerator) {
        DBG_TRACE_Line(rec, L"DeviceEnumerator == nullptr.\n");
        return;
    }
    DBG_TRACE_Line(rec, L"Registering audio endpoint notification callback  ...\n");
    const HRESULT hr = enumerator->RegisterEndpointNotificationCallback(this);
    if (SUCCEEDED(hr))
        DBG_TRACE_Line(rec, L"Done.\n");
    else
        DBG_TRACE_Line(rec, L"Failed to register audio endpoint notification callback with error code %i.\n",
                       static_cast<int>(hr));
    // Also after a failure: the final release then attempts the
    // unregistration, which fails and is traced.
    registered = true;
}

CMMNotificationClient::~CMMNotificationClient()
{
    CTraceFuncCall scope(TraceOf(trace.get()), L"CMMNotificationClient::~CMMNotificationClient");
    std::lock_guard<std::recursive_mutex> lock(receiversLock);
    for (auto& entry : receivers) {
        // Forgetting comes before releasing: the last release runs the info's destructor, which
        // would cancel the actions still listed.
        entry.second->ForgetActions();
        ReleaseRegistrations(entry.second);
    }
    receivers.clear();
}

// Drops all registrations of one receiver. After three AddReceiver calls Release returns 2, 1 and
// then 0; at 0 the info has destroyed itself, so the caller must discard its pointer.
void CMMNotificationClient::ReleaseRegistrations(CNotificationReceiverInfo* info)
{
    while (info->Release() != 0) {
    }
}

// Registrations are counted in the info's references: two calls for one receiver leave one entry
// with count 2, so the first RemoveReceiver keeps it and the second erases it.
bool CMMNotificationClient::AddReceiver(IMMNotificationReceiver* receiver)
{
    if (!receiver)
        return false;
    std::lock_guard<std::recursive_mutex> lock(receiversLock);
    auto it = receivers.find(receiver);
    if (it != receivers.end()) {
        it->second->AddRef();
        return true;
    }
    // The map holds raw pointers, so detach leaves it the new info's first reference, which stands
    // for this registration. The receiver itself is held weakly, and registering does not extend
    // its life.
    receivers.emplace(receiver, MakeRef<CNotificationReceiverInfo>(GetWeakRef(receiver)).detach());
    return true;
}

// The pointer serves only as a map key and is not dereferenced; one that is not registered, or was
// already dropped as expired, also gives true.
bool CMMNotificationClient::RemoveReceiver(IMMNotificationReceiver* receiver)
{
    std::lock_guard<std::recursive_mutex> lock(receiversLock);
    auto it = receivers.find(receiver);
    if (it == receivers.end())
        return true;
    // At the last registration the info destroys itself, cancelling what is
    // still queued for the receiver.
    if (it->second->Release() == 0)
        receivers.erase(it);
    return true;
}

void CMMNotificationClient::RemoveExpiredReceivers()
{
    // Receivers found alive are let go after the lock: the last reference of
    // one may destroy it, and its destruction may remove it from the map.
    std::vector<CRefPtr<IMMNotificationReceiver>> alive;
    // Declared after `alive`, so it unlocks before those references are released; the two
    // declarations must keep this order.
    std::lock_guard<std::recursive_mutex> lock(receiversLock);
    for (auto it = receivers.begin(); it != receivers.end();) {
        if (CRefPtr<IMMNotificationReceiver> receiver = LockWeak<IMMNotificationReceiver>(it->second->Receiver())) {
            alive.push_back(std::move(receiver));
            ++it;
            continue;
        }
        // Nobody is left to remove these registrations one by one, so all go at once, before the
        // erase invalidates the iterator.
        ReleaseRegistrations(it->second);
        it = receivers.erase(it);
    }
}

// Pruning before recording keeps a list to its unfinished actions and the new one, so it does not
// grow with every notification. With no receivers, nothing is posted.
template <class MakeWork>
void CMMNotificationClient::PostToReceivers(ActionKind kind, const MakeWork& makeWork)
{
    std::lock_guard<std::recursive_mutex> lock(receiversLock);
    for (auto& entry : receivers) {
        CNotificationReceiverInfo* info = entry.second;
        info->Prune(kind);
        // Posting and recording happen under one hold of receiversLock: a removal on another
        // thread comes either before, and no action is posted, or after, and finds the action in
        // the list.
        info->Record(kind, CAsyncAction::Post(dispatcher, makeWork(info->Receiver())));
    }
}

HRESULT CMMNotificationClient::OnDeviceStateChanged(LPCWSTR id, DWORD newState)
{
    // Waiting would hold up the system's notification thread, so a busy gate drops the event and
    // still reports S_OK. `closing` is read only with the gate held, as Release writes it under
    // the gate.
    std::unique_lock<std::recursive_mutex> hold(gate, std::try_to_lock);
    if (!hold.owns_lock() || closing)
        return S_OK;
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"CMMNotificationClient::OnDeviceStateChanged");
    if (!id)
        return S_OK;
    if (const wchar_t* name = DeviceStateName(newState))
        DBG_TRACE_Line(rec, L"EndpointId = %s, dwNewState = %i (%s)\n", id, static_cast<int>(newState), name);
    // The id belongs to the caller and the action runs later on another thread, so the text is
    // copied.
    const std::wstring endpoint(id);
    PostToReceivers(kState, [&](const CRefPtr<IWeakRefCtrlBlock>& weak) -> CAsyncAction::Work {
        // The weak reference is locked only when the action runs: a receiver destroyed by then is
        // skipped, and one being called stays alive until the call returns.
        return [weak, endpoint, newState](CRefPtr<CAsyncAction>) {
            if (CRefPtr<IMMNotificationReceiver> receiver = LockWeak<IMMNotificationReceiver>(weak))
                receiver->OnDeviceStateChanged(endpoint, newState);
        };
    });
    return S_OK;
}

HRESULT CMMNotificationClient::OnDeviceAdded(LPCWSTR id)
{
    std::unique_lock<std::recursive_mutex> hold(gate, std::try_to_lock);
    if (!hold.owns_lock() || closing)
        return S_OK;
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"CMMNotificationClient::OnDeviceAdded");
    DBG_TRACE_Line(rec, L"EndpointId = %s\n", id);
    if (!id)
        return S_OK;
    const std::wstring endpoint(id);
    PostToReceivers(kAdded, [&](const CRefPtr<IWeakRefCtrlBlock>& weak) -> CAsyncAction::Work {
        return [weak, endpoint](CRefPtr<CAsyncAction>) {
            if (CRefPtr<IMMNotificationReceiver> receiver = LockWeak<IMMNotificationReceiver>(weak))
                receiver->OnDeviceAdded(endpoint);
        };
    });
    return S_OK;
}

HRESULT CMMNotificationClient::OnDeviceRemoved(LPCWSTR id)
{
    std::unique_lock<std::recursive_mutex> hold(gate, std::try_to_lock);
    if (!hold.owns_lock() || closing)
        return S_OK;
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"CMMNotificationClient::OnDeviceRemoved");
    DBG_TRACE_Line(rec, L"EndpointId = %s\n", id);
    if (!id)
        return S_OK;
    const std::wstring endpoint(id);
    PostToReceivers(kRemoved, [&](const CRefPtr<IWeakRefCtrlBlock>& weak) -> CAsyncAction::Work {
        return [weak, endpoint](CRefPtr<CAsyncAction>) {
            if (CRefPtr<IMMNotificationReceiver> receiver = LockWeak<IMMNotificationReceiver>(weak))
                receiver->OnDeviceRemoved(endpoint);
        };
    });
    return S_OK;
}

HRESULT CMMNotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id)
{
    std::unique_lock<std::recursive_mutex> hold(gate, std::try_to_lock);
    if (!hold.owns_lock() || closing)
        return S_OK;
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"CMMNotificationClient::OnDefaultDeviceChanged");
    DBG_TRACE_Line(rec, L"EndpointId = %s, flow = %i, role = %i\n", id, static_cast<int>(flow), static_cast<int>(role));
    // Windows passes a null id when no default device is left for the role; that ends here, so
    // receivers hear only of a new default.
    if (!id)
        return S_OK;
    const std::wstring endpoint(id);
    PostToReceivers(kDefaultDevice, [&](const CRefPtr<IWeakRefCtrlBlock>& weak) -> CAsyncAction::Work {
        return [weak, endpoint, flow, role](CRefPtr<CAsyncAction>) {
            if (CRefPtr<IMMNotificationReceiver> receiver = LockWeak<IMMNotificationReceiver>(weak))
                receiver->OnDefaultDeviceChanged(flow, role, endpoint);
        };
    });
    return S_OK;
}

HRESULT CMMNotificationClient::OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key)
{
    std::unique_lock<std::recursive_mutex> hold(gate, std::try_to_lock);
    if (!hold.owns_lock() || closing)
        return S_OK;
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"CMMNotificationClient::OnPropertyValueChanged");
    TracePropertyKey(rec, key);
    if (!id)
        return S_OK;
    DBG_TRACE_Line(rec, L"EndpointId = %s\n", id);
    const std::wstring endpoint(id);
    PostToReceivers(kProperty, [&](const CRefPtr<IWeakRefCtrlBlock>& weak) -> CAsyncAction::Work {
        // PROPERTYKEY is a plain pair of GUID and id, so the capture by value holds the whole key.
        return [weak, endpoint, key](CRefPtr<CAsyncAction>) {
            if (CRefPtr<IMMNotificationReceiver> receiver = LockWeak<IMMNotificationReceiver>(weak))
                receiver->OnPropertyValueChanged(endpoint, key);
        };
    });
    return S_OK;
}

// The work is posted unchanged and is not told its receiver: with three receivers it is queued
// three times, with none not at all.
void CMMNotificationClient::RunCustomAction(const CAsyncAction::Work& work)
{
    std::unique_lock<std::recursive_mutex> hold(gate, std::try_to_lock);
    if (!hold.owns_lock() || closing)
        return;
    CTraceFuncCall scope(TraceOf(trace.get()), L"CMMNotificationClient::RunCustomAction");
    // Sharing the kProperty list lets a receiver's last removal cancel its pending custom actions
    // along with its property notifications.
    PostToReceivers(kProperty, [&](const CRefPtr<IWeakRefCtrlBlock>&) { return work; });
}

HRESULT CMMNotificationClient::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The out pointer is already null here, so each refusal below leaves it null. Once `closing`
    // is set, no new reference goes out this way.
    std::unique_lock<std::recursive_mutex> hold(gate, std::try_to_lock);
    if (!hold.owns_lock() || closing)
        return E_NOINTERFACE;
    CTraceFuncCall scope(TraceOf(trace.get()), L"CMMNotificationClient::QueryInterface");
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IMMNotificationClient))
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMMNotificationClient*>(this);
    return S_OK;
}

ULONG CMMNotificationClient::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&refCount));
}

ULONG CMMNotificationClient::Release()
{
    const auto left = static_cast<ULONG>(InterlockedDecrement(&refCount));
    if (left != 0)
        return left;
    {
        DBG_TRACE* rec = TraceOf(trace.get());
        CTraceFuncCall scope(rec, L"CMMNotificationClient::Release()");
        DBG_TRACE_Line(rec, L"RefCount == 0\n");
        // A fan-out under way ends first; from now on every notification and
        // QueryInterface returns at once.
        std::lock_guard<std::recursive_mutex> hold(gate);
        // Unlike the notifications, this waits for the gate, so nobody who passed the check is
        // still posting. The gate is unlocked at the end of this block, before the worker can
        // destroy it.
        closing = true;
    }
    // The scope is closed before the worker may delete the client and its
    // trace target. Unregistering may wait for the system's notification
    // thread, so it never happens on the caller's thread.
    CThread::Create([this](std::stop_token) { UnregisterAndDelete(); });
    // The worker may have deleted the client by now, so no member is read for the result.
    return 0;
}

void CMMNotificationClient::UnregisterAndDelete()
{
    if (registered) {
        registered = false;
        if (enumerator) {
            DBG_TRACE* rec = TraceOf(trace.get());
            DBG_TRACE_Line(rec, L"Unregistering audio endpoint notification callback  ...\n");
            // The enumerator can call this object until it is unregistered, so this precedes the
            // delete. The gate is not held, and a notification arriving meanwhile sees `closing`
            // and returns.
            const HRESULT hr = enumerator->UnregisterEndpointNotificationCallback(this);
            if (FAILED(hr))
                DBG_TRACE_Line(rec, L"Failed to unregister endpoint notification callback with error code %i.\n",
                               static_cast<int>(hr));
            else
                DBG_TRACE_Line(rec, L"Done.\n");
        }
    }
    delete this;
}
