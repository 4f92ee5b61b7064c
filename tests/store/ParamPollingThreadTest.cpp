// The store's parameter polling thread: it follows the registry tree with
// its receiver, wakes on a resume from sleep and quits while writes go on,
// and hands the store's preset to an engine when it starts. Wine registers
// the power notification but never calls it back, so the tests keep the
// registration and call back themselves.
#include "store/UpdateParamsFromRegistryThread.h"

#include "tests/dsphost/DspTestSupport.h"
#include "tests/store/ReceiverTestSupport.h"
#include "tests/store/RegistryValues.h"
#include "tests/store/TempFolder.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedPlatformSeams.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TestRole.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using PollingStore = ReceiverStore;

// Runs `fn` on a thread of its own; whether it ended within the limit (the
// call returns only once `fn` has).
template <class Fn>
bool EndsWithin(Fn fn, std::chrono::seconds limit = 30s)
{
    // The launch policy forces a real thread. The future's destructor waits for it, so `fn` may
    // safely refer to the caller's locals, but a call that never ends also blocks here.
    auto done = std::async(std::launch::async, fn);
    return done.wait_for(limit) == std::future_status::ready;
}

class PollingThread : public ::testing::Test {
protected:
    CRefPtr<PollingStore> MakeStore()
    {
        CRefPtr<PollingStore> store = MakeRef<PollingStore>();
        store->UseKeys(temp.Key(), keys);
        return store;
    }

    // The order of these members matters: MakeStore reads `temp` and `keys`, so both must be
    // initialised before the two stores. Destruction runs the other way, and the stores are
    // released before the key they use.
    TempRegistryKey temp;
    EndpointKeys keys = EndpointKeys::Unique();
    // Two separate stores on the same keys: what `writer` writes reaches `store` only through the
    // registry.
    CRefPtr<PollingStore> writer = MakeStore();
    CRefPtr<PollingStore> store = MakeStore();
};

}  // namespace

TEST_F(PollingThread, AResumeMakesItReadEveryValueAgainOtherPowerEventsChangeNothing)
{
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(1)));
    ASSERT_TRUE(writer->Write(6, 2, U32Bytes(2)));
    // Must exist before the thread starts, or the thread's registration would not be caught and
    // Notify would have nothing to call.
    ScopedSuspendResumeRegistration power;
    ASSERT_TRUE(store->StartParamPollingThread(nullptr));
    ASSERT_EQ(power.Live(), 1u) << "the thread listens for suspend and resume";
    ASSERT_TRUE(WaitUntil([&] { return store->Take().size() == 2; }, 20s)) << "its first checks read the tree";
    CRefPtr<CUpdateParamsFromRegistry> receiver = store->Receiver();

    TraceCapture capture(store->GetTraceTarget());
    const struct {
        ULONG type;
        const wchar_t* message;
    } others[] = {{PBT_APMSUSPEND, L"Received PBT_APMSUSPEND event\n"}, {PBT_APMRESUMESUSPEND, nullptr}};
    for (const auto& other : others) {
        capture.Clear();
        power.Notify(other.type);
        // A write time that is not zero shows that the receiver still remembers the value, so
        // these events do not cause it to be delivered again.
        EXPECT_NE(receiver->GetParamWriteTime(5, 1), 0u) << other.type << ": the write times stay";
        if (other.message)
            EXPECT_TRUE(capture.Saw(other.message));
        else
            EXPECT_FALSE(capture.Saw(L"Received PBT_APMRESUMEAUTOMATIC event\n"));
    }

    // Read before the notification, so that a poll starting at once is not missed.
    const int polls = store->polls.load();
    power.Notify(PBT_APMRESUMEAUTOMATIC);
    EXPECT_TRUE(capture.Saw(L"Received PBT_APMRESUMEAUTOMATIC event\n"));
    ASSERT_TRUE(WaitUntil([&] { return store->polls.load() > polls; }, 20s)) << "the resume woke the thread";
    std::vector<Delivery> delivered = store->Take();
    EXPECT_EQ(delivered.size(), 2u) << "every value, though none was written again";
    // Stopped before the registrations are counted, since the thread holds its registration until
    // it ends.
    store->StopParamPollingThread();
    EXPECT_EQ(power.Live(), 0u) << "the registration ends with the thread";
    EXPECT_TRUE(capture.Saw(L"Exiting parameter polling thread...\n"));
    EXPECT_TRUE(capture.Saw(L"Received 'Quit' event, exiting the thread ...\n"));
}

TEST_F(PollingThread, AThreadThatCannotListenDoesNotHoldUpItsCreatorAndStillQuits)
{
    // A root under which no key can be opened or made.
    const HKEY removed = OpenTestRoot(temp.Path());
    ASSERT_NE(removed, nullptr);
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, temp.Path().c_str()), ERROR_SUCCESS);
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, temp.Path()));
    CRefPtr<PollingStore> orphan = MakeRef<PollingStore>();
    orphan->RootRegKeyHandle.set(removed);
    TraceCapture capture(orphan->GetTraceTarget());
    bool started = false;
    // Run under a time limit, because a creator waiting for a thread that never reports ready
    // would hang. The start counts as successful even though the thread cannot listen.
    ASSERT_TRUE(EndsWithin([&] { started = orphan->StartParamPollingThread(nullptr); }));
    EXPECT_TRUE(started);
    // The message comes from the new thread and may appear after the start has returned, so it is
    // waited for.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return capture.CountStartingWith(
                       L"Failed to open 'Software\\Kestrava\\APO' registry key with error code: ") > 0;
        },
        20s));
    ASSERT_TRUE(EndsWithin([&] { orphan->StopParamPollingThread(); }));
    // The wording differs from the quit message in the resume test, which ends in "exiting the
    // thread ...".
    EXPECT_TRUE(capture.Saw(L"Received 'Quit' event, exit the thread.\n"));
}

TEST_F(PollingThread, QuitEndsItWhileWritersNeverPause)
{
    ASSERT_TRUE(store->StartParamPollingThread(nullptr));
    std::atomic<bool> writing{true};
    // Bounded, so that a thread that does not quit ends the test instead of
    // hanging it.
    const auto end = std::chrono::steady_clock::now() + 40s;
    std::vector<std::thread> busy;
    for (int w = 0; w < 4; ++w) {
        // Each writer opens its own root handle and writes to its own subkey, numbered 0 to 3, so
        // the tree changes in several places at once.
        busy.emplace_back([&, w] {
            const HKEY root = OpenTestRoot(temp.Path());
            const std::wstring key = keys.param + L"\\" + std::to_wstring(w);
            for (uint32_t i = 1; writing && std::chrono::steady_clock::now() < end; ++i)
                WriteRaw(root, key, L"WriteTime", REG_QWORD, &i, sizeof(i));
            RegCloseKey(root);
        });
    }
    // Well inside its settling by now.
    Sleep(200);
    // EndsWithin allows 30 seconds while the writers go on for up to 40. A thread that quits only
    // once they stop is therefore still reported as too late.
    const bool ended = EndsWithin([&] { store->StopParamPollingThread(); });
    // Cleared before the joins, which would otherwise last until the writers' time limit.
    writing = false;
    for (std::thread& t : busy)
        t.join();
    EXPECT_TRUE(ended);
}

namespace {
// A store whose destructor takes its time, and that counts the polls that
// reach it once its destruction has begun: a thread still running then
// calls into an object that is half gone. Each poll takes a while and then
// holds the store for a moment, as its handlers do (a global mutex lock
// keeps its store alive).
class SlowlyDestroyedStore : public PollingStore {
public:
    explicit SlowlyDestroyedStore(std::atomic<int>& latePolls) : late(latePolls) {}
    ~SlowlyDestroyedStore() override
    {
        destroying = true;
        Sleep(300);
    }
    void OnParamsPolled(CUpdateParamsFromRegistry* receiver, bool configChanged, bool paramsChanged) override
    {
        if (destroying)
            ++late;
        PollingStore::OnParamsPolled(receiver, configChanged, paramsChanged);
        inPoll.Set();
        Sleep(100);
        const CRefPtr<SlowlyDestroyedStore> held = CRefPtr<SlowlyDestroyedStore>::AddRefFrom(this);
    }

    TestEvent inPoll;

private:
    std::atomic<bool> destroying{false};
    std::atomic<int>& late;
};
}  // namespace

// The store's last release, made while the thread is inside a poll, stops
// the thread before any destructor runs and destroys the store once, while
// another store keeps writing.
TEST_F(PollingThread, ItStopsBeforeADerivedStoreIsDestroyed)
{
    std::atomic<int> latePolls{0};
    CRefPtr<SlowlyDestroyedStore> slow = MakeRef<SlowlyDestroyedStore>(latePolls);
    slow->UseKeys(temp.Key(), keys);
    ASSERT_TRUE(slow->StartParamPollingThread(nullptr));
    std::atomic<bool> writing{true};
    std::thread writes([&] {
        // Pauses between the writes let each one settle and be polled.
        for (uint32_t i = 1; writing; ++i) {
            writer->Write(5, 1, U32Bytes(i));
            Sleep(20);
        }
    });
    ASSERT_TRUE(slow->inPoll.Wait(20000)) << "it polls while the writes go on";
    TestEvent released;
    std::thread release([&] {
        slow = nullptr;
        released.Set();
    });
    if (!released.Wait(30000)) {
        ADD_FAILURE() << "the last release waits for a thread that waits for it";
        TerminateProcess(GetCurrentProcess(), 1);
    }
    release.join();
    // Any poll of a store being destroyed came during the destructor's wait.
    writing = false;
    writes.join();
    EXPECT_EQ(latePolls, 0);
}

// Under the store's lock, which the thread takes for its checks, a stop (and
// a start, which stops first) is refused rather than waiting for a thread
// that waits for that lock; the thread goes on once the lock is free.
TEST_F(PollingThread, UnderTheStoresLockStartAndStopAreRefused)
{
    ASSERT_TRUE(store->StartParamPollingThread(nullptr));
    TestEvent done;
    bool stopped = true;
    bool started = true;
    std::thread underLock([&] {
        CSharedCSPtr storeLock;
        store->GetCSLock(storeLock);
        CCriticalSectionLock guard(storeLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        // A write the thread wakes for: its check then waits for the lock.
        writer->Write(5, 1, U32Bytes(3));
        Sleep(200);
        stopped = store->StopParamPollingThread();
        started = store->StartParamPollingThread(nullptr);
        done.Set();
    });
    if (!done.Wait(20000)) {
        ADD_FAILURE() << "a stop under the store's lock waits for a thread that waits for the lock";
        TerminateProcess(GetCurrentProcess(), 1);
    }
    underLock.join();
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(started);
    EXPECT_TRUE(WaitUntil([&] { return !store->Take().empty(); }, 20s)) << "the thread still delivers";
    EXPECT_TRUE(EndsWithin([&] { stopped = store->StopParamPollingThread(); }));
    EXPECT_TRUE(stopped);
}

// A second start of the thread's object leaves the running thread alone
// rather than orphaning it, and the one thread still delivers and quits.
TEST_F(PollingThread, ASecondStartLeavesTheRunningThreadAlone)
{
    std::unique_ptr<CUpdateParamsFromRegistryThread> polling =
        CUpdateParamsFromRegistryThread::Create(store.get(), nullptr);
    ASSERT_TRUE(polling);
    EXPECT_FALSE(polling->Start());
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(7)));
    EXPECT_TRUE(WaitUntil([&] { return !store->Take().empty(); }, 20s));
    EXPECT_TRUE(EndsWithin([&] { polling.reset(); }));
}

// Own args: "go" event.
ZV_TEST_ROLE(polled_writer)
{
    // Runs in the child process. The exit code tells the parent what failed: 1 when the event
    // never came, 2 when the write failed, 0 when the value was written.
    CRefPtr<ReceiverStore> store = StoreFromArgs(args);
    if (!NamedEvent(args.at(kStoreArgs)).Wait())
        return 1;
    return store->Write(5, 20, U32Bytes(0xC0FFEE)) ? 0 : 2;
}

TEST_F(PollingThread, AnotherProcesssWriteIsDeliveredByTheThreadAlone)
{
    ASSERT_TRUE(writer->Write(5, 21, U32Bytes(1)));
    ASSERT_TRUE(store->StartParamPollingThread(nullptr));
    // Waiting for the first value shows that the thread has read the existing tree, so whatever
    // arrives later must be the child's write.
    ASSERT_TRUE(WaitUntil([&] { return store->Take().size() == 1; }, 20s));

    const std::wstring goName = UniqueName();
    NamedEvent go(goName);
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"polled_writer", StoreArgs(temp.Path(), keys, {goName})));
    // May come before the child reaches its wait, because the event was created first and stays
    // signalled until then.
    go.Set();
    // The child exits only after its write has returned, so the wait below covers just the
    // delivery.
    ASSERT_EQ(child.Wait(), 0);
    std::vector<Delivery> delivered;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Take hands over what has arrived since the last call, so the deliveries are
            // collected across the repeated checks.
            for (Delivery& d : store->Take())
                delivered.push_back(std::move(d));
            return !delivered.empty();
        },
        30s));
    ASSERT_EQ(delivered.size(), 1u) << "exactly the value written";
    EXPECT_EQ(delivered[0].component, 5);
    EXPECT_EQ(delivered[0].param, 20);
    EXPECT_EQ(AsU32(delivered[0].bytes), 0xC0FFEEu);
    EXPECT_GT(store->polledChanges.load(), 0);
}

TEST_F(PollingThread, ItHandsThePresetsValuesToTheEngineItWasGiven)
{
    fixture::PresetBinary preset;
    // A record names a component, a first parameter and one value list for each parameter from
    // there on. The first record therefore sets parameter 30 to {1, 2} and parameter 31 to {3}.
    preset.records = {{5, 30, {{1, 2}, {3}}}, {6, 7, {{4, 5, 6}}}};
    TempFolder folder;
    const fs::path file = folder.path / L"Preset.bin";
    ASSERT_TRUE(fixture::WriteBytes(file, preset.Build()));
    store->PresetFilePath.set(file.wstring());

    // The recorder is shared by the whole process, so calls left by earlier tests are dropped
    // first.
    CPlatformDoubleRecorder::Instance().Reset();
    {
        CTestEngine engine;
        ASSERT_NE(engine.get(), nullptr);
        TraceCapture capture(store->GetTraceTarget());
        ASSERT_TRUE(store->StartParamPollingThread(engine.get()));
        // Stopping straight after the start is enough: the preset must have been handed over by
        // the time the thread has ended.
        store->StopParamPollingThread();
        EXPECT_TRUE(capture.Saw(L"Done\n"));
        const std::vector<DoubleCall> calls =
            CPlatformDoubleRecorder::Instance().Calls(kFloatModule, DoubleEntry::SetParameter);
        std::vector<std::vector<int64_t>> seen;
        // Keeps the four arguments and the first value. {5, 30, -1, 2, 1} reads as component 5,
        // parameter 30, -1, two values, the first of them 1.
        for (const DoubleCall& call : calls)
            seen.push_back({call.args[0], call.args[1], call.args[2], call.args[3], call.data[0]});
        for (const std::vector<int64_t>& expected :
             {std::vector<int64_t>{5, 30, -1, 2, 1}, {5, 31, -1, 1, 3}, {6, 7, -1, 3, 4}})
            EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected[0] << ", " << expected[1];
    }
    // Drops everything recorded up to the engine's destruction, as the check below expects no
    // calls at all.
    CPlatformDoubleRecorder::Instance().Reset();

    // Without an engine the values go nowhere, as the export has them.
    TraceCapture capture(store->GetTraceTarget());
    ASSERT_TRUE(store->StartParamPollingThread(nullptr));
    store->StopParamPollingThread();
    EXPECT_TRUE(capture.Saw(L"Done\n"));
    EXPECT_TRUE(CPlatformDoubleRecorder::Instance().Calls().empty());

    // A missing preset does not keep the thread from starting; the failure appears only in the
    // trace.
    store->PresetFilePath.set(file.wstring() + L".missing");
    ASSERT_TRUE(store->StartParamPollingThread(nullptr));
    store->StopParamPollingThread();
    EXPECT_GT(capture.CountStartingWith(L"Failed to open preset file with error code "), 0u);
}
