/*
 * Drives CMMNotificationClient by calling its notification methods directly and checks what
 * arrives at registered receivers, on which thread, and how the client registers with and leaves
 * its device enumerator. A notification travels from the calling thread into the client, is posted
 * as an action to a dispatcher, and ends in a TestReceiver that writes to a CallLog. Because
 * delivery is asynchronous, tests post an action of their own behind it and wait for that before
 * reading the log. RecordingEnumerator takes the system enumerator's place, and its events let a
 * test stop the client halfway through unregistration. The last two tests use Wine's real
 * enumerator and the client's trace output.
 */
#include "controlapi/MMNotificationClient.h"
#include "zvdsplib/AsyncActionDispatcherThread.h"
#include "zvdsplib/TraceFuncCallTarget.h"
#include "zvdsplib/UniqueHandle.h"

#include <gtest/gtest.h>

#include "tests/support/Waiting.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
using Event = TestEvent;

// One call that reached a receiver.
struct Call {
    std::string kind;
    std::wstring id;
    // -1 marks a call that carries no flow or role; 0 would not do, since eRender and eConsole are
    // both 0.
    int flow = -1, role = -1;
    DWORD state = 0;
    PROPERTYKEY key{};
    DWORD thread = 0;
};

// Outlives the receivers that write into it.
struct CallLog {
    std::mutex lock;
    std::vector<Call> calls;
    // Receivers call this straight from their callbacks, so the thread id stamped here is that of
    // the thread on which the client delivered, whatever the caller put in the field.
    void Add(Call call)
    {
        call.thread = GetCurrentThreadId();
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(std::move(call));
    }
    // Hands out a copy, so a test can index the entries while the dispatcher thread may still be
    // appending; a reference into the vector could dangle when it grows.
    std::vector<Call> Snapshot()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls.size();
    }
};

// Turns each callback into one Call. It keeps a plain reference to the log, so the log has to be
// declared before the receivers in a test and thus destroyed after them.
class TestReceiver : public CAddReleaseRef, public virtual IMMNotificationReceiver {
public:
    explicit TestReceiver(CallLog& log_) : log(log_) {}
    void OnDefaultDeviceChanged(EDataFlow flow, ERole role, const std::wstring& id) override
    {
        log.Add({"default", id, flow, role});
    }
    void OnDeviceAdded(const std::wstring& id) override { log.Add({"added", id}); }
    void OnDeviceRemoved(const std::wstring& id) override { log.Add({"removed", id}); }
    void OnDeviceStateChanged(const std::wstring& id, DWORD newState) override
    {
        // Call is filled by position: the two -1 keep flow and role unset to reach the state, and
        // the property case below also passes 0 for the state to reach the key.
        log.Add({"state", id, -1, -1, newState});
    }
    void OnPropertyValueChanged(const std::wstring& id, PROPERTYKEY key) override
    {
        log.Add({"property", id, -1, -1, 0, key});
    }

private:
    CallLog& log;
};

// A device enumerator that records the registration calls, optionally
// passing them on to a real one.
class RecordingEnumerator final : public IMMDeviceEnumerator {
public:
    // Takes a reference of its own, so the caller keeps and releases the one it has.
    explicit RecordingEnumerator(IMMDeviceEnumerator* real_ = nullptr) : real(CRefPtr<IMMDeviceEnumerator>::AddRefFrom(real_)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // The out pointer is already null at this point, so a refused interface leaves the caller
        // nothing to use or release.
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IMMDeviceEnumerator))
            return E_NOINTERFACE;
        AddRef();
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        const auto left = static_cast<ULONG>(InterlockedDecrement(&refs));
        if (left == 0)
            delete this;
        return left;
    }
    // Registration needs none of the three lookups; they refuse and leave the out parameter
    // untouched.
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        // Stored without a reference, so that recording does not prolong the client's life. Tests
        // compare the address and do not call through it.
        registeredClient = client;
        // Without a real enumerator the value set beforehand is the answer, so a test can store
        // E_FAIL here to play a failed registration.
        registerResult = real ? real->RegisterEndpointNotificationCallback(client) : registerResult.load();
        return registerResult;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        // The order matters to a waiting test: the thread id is stored before the event is set, so
        // it can be read as soon as unregisterEntered fires, while unregisteredClient is filled in
        // only after the hold and has to be read later.
        unregisterThread = GetCurrentThreadId();
        unregisterEntered.Set();
        // While this waits, the client has had its last release but is not yet deleted, which is
        // the state LastReleaseUnregistersAndDeletesOnAnotherThread looks at.
        unregisterMayGoOn.Wait(5000);
        unregisteredClient = client;
        if (real) {
            unregisterResult = real->UnregisterEndpointNotificationCallback(client);
            // Nothing may be left: a second attempt finds no registration.
            secondUnregisterResult = real->UnregisterEndpointNotificationCallback(client);
        }
        return unregisterResult;
    }

    // Tests poll this to learn that a client is gone: the count is back at 1 when only the test's
    // own reference is left.
    LONG Refs() const { return refs; }

    // These are atomic because the unregistration runs on a thread other than the one that reads
    // them.
    std::atomic<HRESULT> registerResult{S_OK};
    std::atomic<HRESULT> unregisterResult{S_OK};
    std::atomic<HRESULT> secondUnregisterResult{S_OK};
    std::atomic<IMMNotificationClient*> registeredClient{nullptr};
    std::atomic<IMMNotificationClient*> unregisteredClient{nullptr};
    std::atomic<DWORD> unregisterThread{0};
    Event unregisterEntered;
    Event unregisterMayGoOn;

private:
    // Private, so that an instance can't live on the stack and goes away through Release() alone.
    ~RecordingEnumerator() = default;
    // The creator owns this first reference.
    volatile LONG refs = 1;
    CRefPtr<IMMDeviceEnumerator> real;
};

// WritesTheSystemsLines expects the same digits spelled out as text, so the two have to change
// together.
const PROPERTYKEY kSomeKey = {{0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 7};

bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.fmtid == b.fmtid && a.pid == b.pid;
}

// A client over a recording enumerator and a dispatcher thread, with the
// test's own reference to the client.
struct ClientFixture {
    RecordingEnumerator* enumerator = new RecordingEnumerator();
    CRefPtr<CAsyncActionDispatcherThread> dispatcher = MakeRef<CAsyncActionDispatcherThread>();
    CRefPtr<CMMNotificationClient> client;
    CallLog log;

    ClientFixture()
    {
        // Set in advance, so that the unregistration in these tests is not held up.
        enumerator->unregisterMayGoOn.Set();
        // A CRefPtr built straight from the pointer takes over the reference the enumerator was
        // born with. The AddRef() that follows gives the fixture one of its own, so the count is 2
        // while the client lives and 1 after it.
        client = MakeRef<CMMNotificationClient>(CRefPtr<IMMDeviceEnumerator>(enumerator), dispatcher, nullptr);
        enumerator->AddRef();
    }
    ~ClientFixture()
    {
        // Done by hand rather than left to the members: the log is declared after the client and
        // would be destroyed before it. The client finishes on another thread after its last
        // release, hence the wait for the count to fall to 1 before the fixture lets go of the
        // enumerator.
        client.reset();
        WaitUntil([&] { return enumerator->Refs() == 1; });
        enumerator->Release();
    }
    // The caller gets the sole reference; the fixture keeps none, so a test can end a receiver's
    // life by resetting its pointer.
    CRefPtr<TestReceiver> NewReceiver() { return MakeRef<TestReceiver>(log); }
    // Runs after everything posted so far: the dispatcher keeps order.
    void Drain()
    {
        // The action writes to this local through a captured reference, so the function has to
        // wait for it before returning.
        Event done;
        CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { done.Set(); });
        done.Wait();
    }
};
}

TEST(MMNotificationClient, ForwardsEveryKindToEachReceiverOnTheDispatcherThread)
{
    ClientFixture f;
    auto first = f.NewReceiver();
    auto second = f.NewReceiver();
    EXPECT_TRUE(f.client->AddReceiver(first.get()));
    EXPECT_TRUE(f.client->AddReceiver(second.get()));
    {
        // The client must copy what it is given: the caller's buffers are gone
        // once the call returns.
        std::wstring id = L"{0.0.0.00000000}.{endpoint-a}";
        EXPECT_EQ(f.client->OnDeviceStateChanged(id.c_str(), DEVICE_STATE_UNPLUGGED), S_OK);
        EXPECT_EQ(f.client->OnDeviceAdded(id.c_str()), S_OK);
        EXPECT_EQ(f.client->OnDeviceRemoved(id.c_str()), S_OK);
        EXPECT_EQ(f.client->OnDefaultDeviceChanged(eCapture, eCommunications, id.c_str()), S_OK);
        EXPECT_EQ(f.client->OnPropertyValueChanged(id.c_str(), kSomeKey), S_OK);
        // A state outside the four named ones is forwarded all the same.
        EXPECT_EQ(f.client->OnDeviceStateChanged(id.c_str(), 16), S_OK);
        // Overwrites the characters before the string is freed, so a client that had merely kept
        // the pointer would deliver a row of x instead of the id.
        id.assign(id.size(), L'x');
    }
    f.Drain();
    const std::vector<Call> calls = f.log.Snapshot();
    // Six notifications for two receivers make twelve calls.
    ASSERT_EQ(calls.size(), 12u);
    const char* kinds[] = {"state", "added", "removed", "default", "property", "state"};
    for (size_t n = 0; n < calls.size(); ++n) {
        const Call& call = calls[n];
        SCOPED_TRACE(n);
        // Both receivers get one notification before the next is delivered, so n / 2 is the
        // notification's index: calls 6 and 7 give 3, "default", and calls 10 and 11 give 5, the
        // second "state". The fixed indexes below follow from the same pairing.
        EXPECT_EQ(call.kind, kinds[n / 2]);
        EXPECT_EQ(call.id, L"{0.0.0.00000000}.{endpoint-a}");
        EXPECT_EQ(call.thread, f.dispatcher->GetThreadID());
    }
    EXPECT_EQ(calls[0].state, static_cast<DWORD>(DEVICE_STATE_UNPLUGGED));
    EXPECT_EQ(calls[6].flow, eCapture);
    EXPECT_EQ(calls[6].role, eCommunications);
    EXPECT_TRUE(SameKey(calls[8].key, kSomeKey));
    EXPECT_EQ(calls[10].state, 16u);
    f.client->RemoveReceiver(first.get());
    f.client->RemoveReceiver(second.get());
}

TEST(MMNotificationClient, NullEndpointIdPostsNothing)
{
    ClientFixture f;
    auto receiver = f.NewReceiver();
    f.client->AddReceiver(receiver.get());
    EXPECT_EQ(f.client->OnDeviceStateChanged(nullptr, DEVICE_STATE_ACTIVE), S_OK);
    EXPECT_EQ(f.client->OnDeviceAdded(nullptr), S_OK);
    EXPECT_EQ(f.client->OnDeviceRemoved(nullptr), S_OK);
    EXPECT_EQ(f.client->OnDefaultDeviceChanged(eRender, eConsole, nullptr), S_OK);
    EXPECT_EQ(f.client->OnPropertyValueChanged(nullptr, kSomeKey), S_OK);
    // An action posted by the calls above would run ahead of the drain's own, so an empty log
    // afterwards shows that nothing was posted, although each call returned S_OK.
    f.Drain();
    EXPECT_EQ(f.log.Size(), 0u);
    f.client->RemoveReceiver(receiver.get());
}

TEST(MMNotificationClient, RegistrationsAreCountedAndTheLastRemovalSkipsQueuedActions)
{
    ClientFixture f;
    auto receiver = f.NewReceiver();
    f.client->AddReceiver(receiver.get());
    f.client->AddReceiver(receiver.get());
    // Two additions less one removal leave one registration, so the receiver still hears the next
    // notification.
    f.client->RemoveReceiver(receiver.get());
    f.client->OnDeviceAdded(L"still registered");
    f.Drain();
    // Being registered twice at first did not make for two deliveries.
    ASSERT_EQ(f.log.Size(), 1u);

    // Hold the dispatcher so the next action stays queued.
    Event blocking, proceed;
    CAsyncAction::Post(f.dispatcher, [&](CRefPtr<CAsyncAction>) {
        blocking.Set();
        proceed.Wait();
    });
    // Waits until the blocking action is really running; from then on, whatever is posted stays
    // behind it in the queue.
    ASSERT_TRUE(blocking.Wait());
    f.client->OnDeviceAdded(L"queued");
    // This takes away the last registration while "queued" still waits. The action looks at the
    // registrations when it runs, not when it was posted, and so skips the receiver.
    f.client->RemoveReceiver(receiver.get());
    // Removing what is not registered is harmless.
    f.client->RemoveReceiver(receiver.get());
    proceed.Set();
    f.Drain();
    f.client->OnDeviceAdded(L"after removal");
    f.Drain();
    const std::vector<Call> calls = f.log.Snapshot();
    // Still the one call from before: neither the queued notification nor the one sent after the
    // removal was delivered.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, L"still registered");
}

TEST(MMNotificationClient, ReceiverThatIsGoneIsSkipped)
{
    ClientFixture f;
    auto staying = f.NewReceiver();
    auto leaving = f.NewReceiver();
    f.client->AddReceiver(staying.get());
    f.client->AddReceiver(leaving.get());
    Event blocking, proceed;
    CAsyncAction::Post(f.dispatcher, [&](CRefPtr<CAsyncAction>) {
        blocking.Set();
        proceed.Wait();
    });
    // With the dispatcher held, the notification below is queued while both receivers live and
    // runs when one of them is gone.
    ASSERT_TRUE(blocking.Wait());
    f.client->OnDeviceRemoved(L"gone");
    TestReceiver* leavingAddress = leaving.get();
    // Drops the last reference while the receiver is still registered. The client holds no
    // reference that keeps it alive, or the log would show two calls.
    leaving.reset();
    proceed.Set();
    f.Drain();
    ASSERT_EQ(f.log.Size(), 1u);

    // Its registration is dropped; the living receiver keeps its own.
    f.client->RemoveExpiredReceivers();
    f.client->OnDeviceRemoved(L"again");
    f.Drain();
    // One call from each round, both from the receiver that stayed.
    EXPECT_EQ(f.log.Size(), 2u);
    f.client->RemoveReceiver(leavingAddress);
    f.client->RemoveReceiver(staying.get());
}

TEST(MMNotificationClient, NotificationDuringAFanOutIsDropped)
{
    // A dispatcher whose posting function holds the first post: the fan-out
    // that posts it keeps the client's gate meanwhile.
    auto target = MakeRef<CAsyncActionDispatcherThread>();
    Event posting, mayPost;
    std::atomic<int> posts{0};
    // Only the first post is held; the counter lets later ones pass straight through to the real
    // dispatcher thread.
    auto holding = MakeRef<CAsyncActionDispatcher>([&](const std::function<void()>& work) {
        if (posts++ == 0) {
            posting.Set();
            mayPost.Wait();
        }
        return target->Dispatch(work);
    });
    CallLog log;
    auto receiver = MakeRef<TestReceiver>(log);
    // No enumerator is given, since the notifications come from the test itself.
    auto client = MakeRef<CMMNotificationClient>(nullptr, holding, nullptr);
    client->AddReceiver(receiver.get());

    // Needs a thread of its own: the call does not return until mayPost is set, and the test
    // thread is the one that sets it.
    std::thread first([&] { client->OnDeviceAdded(L"first"); });
    ASSERT_TRUE(posting.Wait());
    // The second call reports success although it is dropped; it neither waits for the first nor
    // posts anything.
    EXPECT_EQ(client->OnDeviceAdded(L"second"), S_OK);
    // Starts out as a non-null value, so that finding null afterwards proves the failing call
    // cleared it.
    void* object = &object;
    EXPECT_EQ(client->QueryInterface(__uuidof(IMMNotificationClient), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    mayPost.Set();
    first.join();

    Event done;
    // Posted to the target directly and not through the holding dispatcher, so the marker does not
    // add to the number of posts checked below.
    CAsyncAction::Post(target, [&](CRefPtr<CAsyncAction>) { done.Set(); });
    ASSERT_TRUE(done.Wait());
    const std::vector<Call> calls = log.Snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, L"first");
    // One post for two notifications: the second was dropped before posting and not merely skipped
    // on delivery.
    EXPECT_EQ(posts, 1);
    client->RemoveReceiver(receiver.get());
}

TEST(MMNotificationClient, QueryInterfaceGivesTheClientForItsInterfacesOnly)
{
    ClientFixture f;
    IUnknown* unknown = nullptr;
    ASSERT_EQ(f.client->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(f.client.get()));
    IMMNotificationClient* notification = nullptr;
    ASSERT_EQ(f.client->QueryInterface(__uuidof(IMMNotificationClient), reinterpret_cast<void**>(&notification)),
              S_OK);
    EXPECT_EQ(notification, f.client.get());
    // Each successful query added a reference to the fixture's one, making 3; the two releases
    // return 2 and then 1.
    EXPECT_EQ(notification->Release(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    void* other = &other;
    EXPECT_EQ(f.client->QueryInterface(__uuidof(IMMDeviceEnumerator), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(f.client->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
}

TEST(MMNotificationClient, LastReleaseUnregistersAndDeletesOnAnotherThread)
{
    auto* enumerator = new RecordingEnumerator();
    auto dispatcher = MakeRef<CAsyncActionDispatcherThread>();
    CallLog log;
    auto receiver = MakeRef<TestReceiver>(log);
    // Held as a raw pointer so that the test controls each reference and sees what the last
    // Release() returns. The constructor registers the client, as the next check shows.
    auto* client = new CMMNotificationClient(CRefPtr<IMMDeviceEnumerator>::AddRefFrom(enumerator), dispatcher, nullptr);
    EXPECT_EQ(enumerator->registeredClient.load(), client);
    client->AddReceiver(receiver.get());
    EXPECT_EQ(client->AddRef(), 2u);
    EXPECT_EQ(client->Release(), 1u);

    // The unregistration is held until the test has looked at the client
    // between its last release and its deletion.
    EXPECT_EQ(client->Release(), 0u);
    ASSERT_TRUE(enumerator->unregisterEntered.Wait());
    EXPECT_NE(enumerator->unregisterThread.load(), GetCurrentThreadId());
    // The object still exists but has no references left. It accepts the notification without
    // passing it on, as the empty log at the end confirms, and refuses new interface pointers, so
    // it can't be brought back to life.
    EXPECT_EQ(client->OnDeviceAdded(L"late"), S_OK);
    void* object = &object;
    EXPECT_EQ(client->QueryInterface(__uuidof(IUnknown), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    enumerator->unregisterMayGoOn.Set();

    // Deleted: it let go of the enumerator and the dispatcher.
    ASSERT_TRUE(WaitUntil([&] { return enumerator->Refs() == 1; }));
    EXPECT_EQ(enumerator->unregisteredClient.load(), client);
    // The test's reference and the one just added make 2, so the client's own is gone.
    EXPECT_EQ(dispatcher->AddRef(), 2u);
    dispatcher->Release();
    Event done;
    // Runs behind whatever the late notification might have posted, so the empty log is checked
    // only after that had its chance.
    CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { done.Set(); });
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(log.Size(), 0u);
    enumerator->Release();
}

TEST(MMNotificationClient, FailedRegistrationIsStillUnregisteredAtTheEnd)
{
    auto* enumerator = new RecordingEnumerator();
    // Has to be set before the client is built, because the constructor registers.
    enumerator->registerResult = E_FAIL;
    enumerator->unregisterMayGoOn.Set();
    auto* client =
        new CMMNotificationClient(CRefPtr<IMMDeviceEnumerator>::AddRefFrom(enumerator), nullptr, nullptr);
    client->Release();
    ASSERT_TRUE(enumerator->unregisterEntered.Wait());
    ASSERT_TRUE(WaitUntil([&] { return enumerator->Refs() == 1; }));
    // The client does not remember that registration failed: the enumerator is asked to unregister
    // it all the same.
    EXPECT_EQ(enumerator->unregisteredClient.load(), client);
    enumerator->Release();
}

// Wine's device enumerator and its notification thread. Wine reports only
// changes of the default device, which it reads from its driver's registry
// key below HKEY_CURRENT_USER; Windows has no such key.
namespace {
const PROPERTYKEY kDeviceDriver = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 11};

// Creation failures are not reported here; the pointer then stays empty and the caller asserts on
// it.
CRefPtr<IMMDeviceEnumerator> RealEnumerator()
{
    CRefPtr<IMMDeviceEnumerator> enumerator;
    CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IMMDeviceEnumerator),
                     enumerator.put_void());
    return enumerator;
}

// Wine's audio driver ("winealsa.drv" and the like), which names the key.
std::wstring WineAudioDriver(IMMDeviceEnumerator* enumerator)
{
    CRefPtr<IMMDevice> info;
    CRefPtr<IPropertyStore> store;
    // The short circuit matters: the device is used only when fetching it succeeded. Both failures
    // give an empty name.
    if (FAILED(enumerator->GetDevice(L"Wine info device", info.put())) ||
        FAILED(info->OpenPropertyStore(STGM_READ, store.put())))
        return {};
    PROPVARIANT value;
    // Makes the value valid to clear even when GetValue fails. The string is copied out before the
    // clear frees it.
    PropVariantInit(&value);
    std::wstring driver;
    if (SUCCEEDED(store->GetValue(kDeviceDriver, &value)) && value.vt == VT_LPWSTR)
        driver = value.pwszVal;
    PropVariantClear(&value);
    return driver;
}

// Takes the default console render device and gives an empty id when there is none. GetId
// allocates the text, which is copied and then freed with CoTaskMemFree.
std::wstring FirstRenderEndpointId(IMMDeviceEnumerator* enumerator)
{
    CRefPtr<IMMDevice> device;
    LPWSTR text = nullptr;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put())) ||
        FAILED(device->GetId(&text)))
        return {};
    std::wstring id(text);
    CoTaskMemFree(text);
    return id;
}
}

TEST(MMNotificationClientWine, RegistersDeliversADefaultDeviceChangeAndLeavesNothingBehind)
{
    CRefPtr<IMMDeviceEnumerator> real = RealEnumerator();
    ASSERT_TRUE(real);
    const std::wstring driver = WineAudioDriver(real.get());
    const std::wstring endpoint = FirstRenderEndpointId(real.get());
    ASSERT_FALSE(driver.empty());
    ASSERT_FALSE(endpoint.empty());
    // Passes both registration calls on to Wine and keeps their results for the checks at the end.
    auto* recording = new RecordingEnumerator(real.get());
    recording->unregisterMayGoOn.Set();
    auto dispatcher = MakeRef<CAsyncActionDispatcherThread>();
    CallLog log;
    auto receiver = MakeRef<TestReceiver>(log);
    auto* client = new CMMNotificationClient(CRefPtr<IMMDeviceEnumerator>::AddRefFrom(recording), dispatcher, nullptr);
    EXPECT_EQ(recording->registerResult.load(), S_OK);
    client->AddReceiver(receiver.get());

    // The communications default of the render side: naming the device that
    // is the default anyway changes nothing for other processes.
    UniqueHKey key;
    const std::wstring path = L"Software\\Wine\\Drivers\\" + driver;
    // Opens the key or creates it when absent. KEY_SET_VALUE is enough for both writing and
    // deleting the value.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    // Wine's thread reads the value when it starts and only then waits for
    // changes, some time after the registration: toggle the value until a
    // change gets through. Each toggle names this endpoint, as the value or
    // as the default that stands when the value goes.
    for (int step = 0; step < 40 && log.Size() == 0; ++step) {
        // Even steps write the value and odd steps delete it, each followed by up to 100 ms of
        // waiting, so the loop gives up after about four seconds. The size counts the terminator,
        // as REG_SZ data should include it.
        if (step % 2 == 0)
            RegSetValueExW(key.get(), L"DefaultVoiceOutput", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(endpoint.c_str()),
                           static_cast<DWORD>((endpoint.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key.get(), L"DefaultVoiceOutput");
        WaitUntil([&] { return log.Size() > 0; }, 100ms);
    }
    // The loop may have stopped right after a write, so the value is removed here whether or not a
    // change was seen.
    RegDeleteValueW(key.get(), L"DefaultVoiceOutput");
    key.reset();
    const std::vector<Call> calls = log.Snapshot();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].kind, "default");
    EXPECT_EQ(calls[0].flow, eRender);
    EXPECT_EQ(calls[0].role, eCommunications);
    EXPECT_EQ(calls[0].id, endpoint);
    EXPECT_EQ(calls[0].thread, dispatcher->GetThreadID());

    client->RemoveReceiver(receiver.get());
    client->Release();
    ASSERT_TRUE(WaitUntil([&] { return recording->Refs() == 1; }));
    EXPECT_EQ(recording->unregisterResult.load(), S_OK);
    // The enumerator wrapper unregisters twice; the second attempt finding nothing shows that the
    // first one removed the registration.
    EXPECT_EQ(recording->secondUnregisterResult.load(), E_NOTFOUND);
    recording->Release();
}

// The client's trace lines, read from a pipe that stands in for the log
// viewer's: the record writes each line with its terminator.
namespace {
class TracePipe {
public:
    TracePipe()
    {
        HANDLE writeEnd = nullptr;
        // The test reads on the same thread that writes many of the lines, so the buffer (65536
        // bytes asked for) has to hold what gathers between two reads; a full pipe would block the
        // writer.
        CreatePipe(readEnd.put(), &writeEnd, nullptr, 1 << 16);
        target = MakeRef<CTraceFuncCallTarget>();
        DBG_TRACE* rec = target->GetTraceData();
        DBG_TRACE_SetName(rec, L"TEST");
        rec->enabled = 1;
        rec->noDebugOutput = 1;
        rec->noThreadID = 1;
        // The record owns the write end from now on.
        rec->hPipe = writeEnd;
    }
    CRefPtr<ITraceFuncCallTarget> Target() const { return target; }

    // Every line written since the last call.
    std::vector<std::wstring> Lines()
    {
        DWORD available = 0;
        std::vector<std::wstring> lines;
        // A read from an empty pipe would block as long as the write end is open, so the amount is
        // looked up first and nothing more than that is asked for.
        if (!PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0)
            return lines;
        std::wstring text(available / sizeof(wchar_t), L'\0');
        DWORD read = 0;
        ReadFile(readEnd.get(), text.data(), available, &read, nullptr);
        text.resize(read / sizeof(wchar_t));
        // Cuts at the terminators: "a\n", NUL, "b\n", NUL becomes "a\n" and "b\n". A last piece
        // without a terminator is kept whole, because substr limits the overlong count to the end
        // of the text.
        for (size_t begin = 0; begin < text.size();) {
            const size_t end = text.find(L'\0', begin);
            lines.push_back(text.substr(begin, end - begin));
            begin = end == std::wstring::npos ? text.size() : end + 1;
        }
        return lines;
    }

private:
    UniqueHandleNull readEnd;
    CRefPtr<CTraceFuncCallTarget> target;
};

// The message of each line, without the "TEST{0}: " prefix, the indent and
// the line break.
std::vector<std::wstring> Messages(const std::vector<std::wstring>& lines)
{
    std::vector<std::wstring> messages;
    for (const auto& line : lines) {
        // Cuts at the first ": ", which ends the prefix, so a later one inside the message
        // survives.
        std::wstring message = line.substr(line.find(L": ") + 2);
        message.erase(0, message.find_first_not_of(L' '));
        // A line of nothing but blanks is empty by now, and back() needs at least one character.
        if (!message.empty() && message.back() == L'\n')
            message.pop_back();
        messages.push_back(message);
    }
    return messages;
}
}

TEST(MMNotificationClientTrace, WritesTheSystemsLines)
{
    TracePipe pipe;
    auto* enumerator = new RecordingEnumerator();
    enumerator->unregisterMayGoOn.Set();
    auto dispatcher = MakeRef<CAsyncActionDispatcherThread>();
    CallLog log;
    auto receiver = MakeRef<TestReceiver>(log);
    auto* client =
        new CMMNotificationClient(CRefPtr<IMMDeviceEnumerator>::AddRefFrom(enumerator), dispatcher, pipe.Target());
    client->AddReceiver(receiver.get());
    using Lines = std::vector<std::wstring>;
    // Read after AddReceiver() as well, so this also shows that adding a receiver writes no line.
    EXPECT_EQ(Messages(pipe.Lines()), (Lines{L"{ CMMNotificationClient::CMMNotificationClient()",
                                             L"Registering audio endpoint notification callback  ...", L"Done.",
                                             L"} CMMNotificationClient::CMMNotificationClient()"}));

    client->OnDeviceStateChanged(L"ep", DEVICE_STATE_UNPLUGGED);
    client->OnDeviceStateChanged(L"ep", 16);
    client->OnDeviceStateChanged(nullptr, DEVICE_STATE_ACTIVE);
    // Each call writes its entry and exit lines, but the detail line appears only for a state with
    // a name and a given id: the state 16 and the null id leave just the pair.
    EXPECT_EQ(Messages(pipe.Lines()),
              (Lines{L"{ CMMNotificationClient::OnDeviceStateChanged()",
                     L"EndpointId = ep, dwNewState = 8 (DEVICE_STATE_UNPLUGGED)",
                     L"} CMMNotificationClient::OnDeviceStateChanged()", L"{ CMMNotificationClient::OnDeviceStateChanged()",
                     L"} CMMNotificationClient::OnDeviceStateChanged()", L"{ CMMNotificationClient::OnDeviceStateChanged()",
                     L"} CMMNotificationClient::OnDeviceStateChanged()"}));

    client->OnPropertyValueChanged(nullptr, kSomeKey);
    client->OnDefaultDeviceChanged(eCapture, eMultimedia, L"ep");
    client->OnDeviceAdded(nullptr);
    // A null id is treated differently per method: the property change prints its key alone, and
    // the added device prints "(null)". Flow and role appear as numbers, eCapture and eMultimedia
    // both being 1.
    EXPECT_EQ(Messages(pipe.Lines()),
              (Lines{L"{ CMMNotificationClient::OnPropertyValueChanged()",
                     L"Key = {{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}, 7}",
                     L"} CMMNotificationClient::OnPropertyValueChanged()",
                     L"{ CMMNotificationClient::OnDefaultDeviceChanged()", L"EndpointId = ep, flow = 1, role = 1",
                     L"} CMMNotificationClient::OnDefaultDeviceChanged()", L"{ CMMNotificationClient::OnDeviceAdded()",
                     L"EndpointId = (null)", L"} CMMNotificationClient::OnDeviceAdded()"}));
    Event done;
    CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { done.Set(); });
    ASSERT_TRUE(done.Wait());
    // The two state notifications and the default device reached the receiver.
    EXPECT_EQ(log.Size(), 3u);

    client->RemoveReceiver(receiver.get());
    client->Release();
    // The unregistration and destructor lines come from another thread, so the pipe is read only
    // once the client has let go of the enumerator.
    ASSERT_TRUE(WaitUntil([&] { return enumerator->Refs() == 1; }));
    // Compared literally, including the doubled parentheses after Release.
    EXPECT_EQ(Messages(pipe.Lines()),
              (Lines{L"{ CMMNotificationClient::Release()()", L"RefCount == 0", L"} CMMNotificationClient::Release()()",
                     L"Unregistering audio endpoint notification callback  ...", L"Done.",
                     L"{ CMMNotificationClient::~CMMNotificationClient()",
                     L"} CMMNotificationClient::~CMMNotificationClient()"}));
    enumerator->Release();
}
