// The change receiver against writers in other processes: the registry's
// notifications and the clients' liveness mutexes cross process borders,
// so each case runs the writers as second processes of this executable.
#include "store/UpdateParamsFromRegistry.h"

#include "tests/store/ReceiverTestSupport.h"
#include "tests/store/RegistryValues.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TestRole.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The configuration receive of a controlling process, looping on a thread
// of its own until it is cancelled; counts the changes it reported.
class ConfigListener {
public:
    // Drains what is already there and starts the receive before the thread exists. A destructor
    // that runs at once therefore cancels a receive that has been started, and the loop reports
    // later changes alone.
    explicit ConfigListener(CRefPtr<CUpdateParamsFromRegistry> receiver_) : receiver(std::move(receiver_))
    {
        // What the first look finds is what this process knew already.
        receiver->ReceiveConfigChange(0, false);
        CUpdateParamsFromRegistry::ConfigValues values;
        CUpdateParamsFromRegistry::ConfigChanges changes;
        receiver->TakeConfigChanges(values, changes);
        receiver->StartReceiveConfigChange();
        thread = std::thread([this] {
            // The first false ends the loop for good, whether it comes from the cancel or from a
            // wait that found nothing.
            while (receiver->ReceiveConfigChange(60000, false)) {
                CUpdateParamsFromRegistry::ConfigValues values;
                CUpdateParamsFromRegistry::ConfigChanges changes;
                receiver->TakeConfigChanges(values, changes);
                // Covers the two pushes, not the receive, which may wait for a minute and would
                // block Reported. Both vectors grow together, so one index names the same change
                // in each.
                std::lock_guard<std::mutex> guard(lock);
                reported.push_back(changes);
                contentTypes.push_back(values.contentType);
            }
        });
    }
    // The cancel has to come first: join waits for the loop, which may be sitting in a receive of
    // 60 seconds.
    ~ConfigListener()
    {
        receiver->CancelReceiveConfigChange();
        thread.join();
    }
    size_t Reported()
    {
        std::lock_guard<std::mutex> guard(lock);
        return reported.size();
    }

    std::mutex lock;
    std::vector<CUpdateParamsFromRegistry::ConfigChanges> reported;
    std::vector<std::wstring> contentTypes;

private:
    CRefPtr<CUpdateParamsFromRegistry> receiver;
    std::thread thread;
};

// Expects later minus earlier; the type is unsigned, so the other way round gives a huge time. At
// 10,000,000 ticks a second, 200,000 ticks are 0.020.
double Seconds(uint64_t ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

// The performance counter is common to the machine's processes, so a time taken in a writer
// process can be subtracted from one taken here.
uint64_t Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

class ReceiverProcesses : public ::testing::Test {
protected:
    // The order of the members matters: the store is made from the key and the endpoint names, the
    // receiver from the store. They are destroyed in reverse, so the temporary key goes last.
    TempRegistryKey temp;
    EndpointKeys keys = EndpointKeys::Unique();
    CRefPtr<ReceiverStore> reader = MakeReceiverStore(temp.Key(), keys);
    CRefPtr<CUpdateParamsFromRegistry> receiver = reader->Receiver();
};

}  // namespace

// Own args: three "go" events and two "written" events. Writes parameters,
// then a configuration value, then one more parameter, each on its "go".
ZV_TEST_ROLE(receiver_writer)
{
    CRefPtr<ReceiverStore> store = StoreFromArgs(args);
    const auto round = [&](int index) { return NamedEvent(args.at(kStoreArgs + index)).Wait(); };
    const auto done = [&](int index) { NamedEvent(args.at(kStoreArgs + 3 + index)).Set(); };
    // Written as 5/100, 5/9, -1/-32, which isn't the order the test expects them in. The exit code
    // tells which round failed: 1, 2 or 3.
    if (!round(0) || !store->Write(5, 100, U32Bytes(1)) || !store->Write(5, 9, U32Bytes(2)) ||
        !store->Write(-1, -32, U32Bytes(3)))
        return 1;
    // Set behind all three writes, so a test that has waited for it can count on finding them in
    // the registry.
    done(0);
    store->ContentTypeName.set(L"Movie");
    if (!round(1) || store->WriteContentTypeToReg(nullptr) != 0)
        return 2;
    done(1);
    return round(2) && store->Write(6, 1, U32Bytes(4)) ? 0 : 3;
}

TEST_F(ReceiverProcesses, AnotherProcesssWritesWakeTheReceiverWhichDeliversExactlyThemAfterItsSettleTime)
{
    // Gives 5/100 an earlier value and uses it up, so that the writer's value arrives as a change.
    ASSERT_TRUE(reader->Write(5, 100, U32Bytes(0)));
    receiver->ReceiveParamChange(0, false);
    reader->Take();
    ConfigListener listener(receiver);
    // The listener's first look lets the parameter receive read once; that
    // is used up here, so that only the writes below wake it.
    using Event = CUpdateParamsFromRegistry::Event;
    const auto signalled = [&](Event e) { return WaitForSingleObject(receiver->GetEvent(e), 0) == WAIT_OBJECT_0; };
    ASSERT_TRUE(WaitUntil(
        [&] { return signalled(Event::ConfigReceiverWaiting) && !signalled(Event::ParamsPending); }, 30s));
    // Nothing is pending now, so 100 ms must pass without a delivery; the next one is then due to
    // the writer.
    EXPECT_FALSE(receiver->ReceiveParamChange(100, false));
    ASSERT_FALSE(signalled(Event::ParamsReady));

    std::vector<std::wstring> names;
    for (int i = 0; i < 5; ++i)
        names.push_back(UniqueName());
    // Created before the child starts and held to the end of the test: go0 is set right after the
    // start, perhaps before the child has opened it, and the signal must not be lost.
    NamedEvent go0(names[0]), go1(names[1]), go2(names[2]), written0(names[3]), written1(names[4]);
    ChildProcess writer;
    ASSERT_TRUE(writer.Start(L"receiver_writer",
                             StoreArgs(temp.Path(), keys, {names[0], names[1], names[2], names[3], names[4]})));

    go0.Set();
    // The receive is called once all three writes are done, so one hand-over is expected to hold
    // them together.
    ASSERT_TRUE(written0.Wait());
    ASSERT_TRUE(receiver->ReceiveParamChange(30000, false));
    const uint64_t deliveredAt = Now();
    std::vector<Delivery> delivered = reader->Take();
    ASSERT_EQ(delivered.size(), 3u);
    // By component, then by parameter: -1/-32 was written last and comes first. For the same
    // reason the earliest write time has to be searched for below.
    const std::pair<int32_t, int32_t> order[] = {{-1, -32}, {5, 9}, {5, 100}};
    uint64_t firstWrite = UINT64_MAX;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(delivered[i].component, order[i].first) << i;
        EXPECT_EQ(delivered[i].param, order[i].second) << i;
        firstWrite = std::min(firstWrite, delivered[i].time);
    }
    EXPECT_EQ(AsU32(delivered[0].bytes), 3u);
    // Kept as a copy, because delivered is filled anew and the last round is compared with this
    // ID.
    const GUID writerSource = delivered[0].source;
    EXPECT_NE(std::memcmp(&writerSource, &reader->GetSourceID(), sizeof(GUID)), 0);
    // The tree was read no sooner than the settle time after the registry
    // told of the first write.
    EXPECT_GE(Seconds(deliveredAt - firstWrite), 0.020);
    EXPECT_EQ(listener.Reported(), 0u) << "parameter writes are no configuration change";

    go1.Set();
    ASSERT_TRUE(written1.Wait());
    ASSERT_TRUE(WaitUntil([&] { return listener.Reported() == 1; }, 30s));
    {
        // The block lets the lock go before the rest of the test, so the loop can report again.
        // Inside it, changes refers into a vector that a push could move.
        std::lock_guard<std::mutex> guard(listener.lock);
        const CUpdateParamsFromRegistry::ConfigChanges& changes = listener.reported[0];
        EXPECT_TRUE(changes.any && changes.contentType);
        EXPECT_FALSE(changes.engineName || changes.engineConfig || changes.ioConfig || changes.userProfile ||
                     changes.detectedContentType || changes.userProfiles || changes.contentTypes);
        EXPECT_EQ(listener.contentTypes[0], L"Movie");
    }
    ASSERT_TRUE(receiver->ReceiveParamChange(30000, false));
    EXPECT_EQ(reader->Take().size(), 3u) << "after a configuration change the whole tree is read again";

    // The reader's own write wakes its receiver too, but is not delivered.
    ASSERT_TRUE(reader->Write(5, 7, U32Bytes(9)));
    go2.Set();
    // With the writer gone, 5/7 and 6/1 are both in the registry, so one read has to tell the
    // reader's own write from the foreign one.
    EXPECT_EQ(writer.Wait(), 0);
    ASSERT_TRUE(receiver->ReceiveParamChange(30000, false));
    delivered = reader->Take();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].component, 6);
    EXPECT_EQ(std::memcmp(&delivered[0].source, &writerSource, sizeof(GUID)), 0);
}

// Own args: "registered" event. Registers itself as a client, writes a
// value under its client-qualified name and stays until it is killed.
ZV_TEST_ROLE(registered_client)
{
    CRefPtr<ReceiverStore> store = StoreFromArgs(args);
    const HKEY root = OpenTestRoot(args.at(0));
    const std::wstring clients = args.at(1) + L"\\Clients";
    const std::wstring id = store->GetSourceIDText();
    // Registers with an empty string named by its ID; the size given is that of the closing zero
    // alone. The last argument of Write puts the value under the client-qualified name.
    if (!WriteRaw(root, clients, id, REG_SZ, L"", sizeof(wchar_t)) || !store->Write(5, 70, U32Bytes(2), true))
        return 1;
    RegCloseKey(root);
    NamedEvent(args.at(kStoreArgs)).Set();
    // Longer than the test needs, yet bounded, so a child that nobody kills still ends, with code
    // 2.
    Sleep(120000);
    return 2;
}

TEST_F(ReceiverProcesses, AKilledClientIsDroppedByTheNextReaderAndALiveOneKeepsEverything)
{
    CRefPtr<ReceiverStore> writer = MakeReceiverStore(temp.Key(), keys);
    CRefPtr<ReceiverStore> live = MakeReceiverStore(temp.Key(), keys);
    const std::wstring clients = keys.config + L"\\Clients";
    ASSERT_TRUE(temp.SetString(clients, live->GetSourceIDText(), L""));
    // The plain 5/70 holds 1 and the child writes 2 for it under its own name, so the value
    // delivered later tells which of the two was read.
    ASSERT_TRUE(writer->Write(5, 70, U32Bytes(1)));
    ASSERT_TRUE(live->Write(5, 71, U32Bytes(5), true));

    const std::wstring registeredName = UniqueName();
    NamedEvent registered(registeredName);
    ChildProcess client;
    ASSERT_TRUE(client.Start(L"registered_client", StoreArgs(temp.Path(), keys, {registeredName})));
    ASSERT_TRUE(registered.Wait());
    std::wstring childID;
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(temp.Key(), clients.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
        wchar_t name[64];
        // Two clients are registered, so the first name that isn't live's is the child's. Past the
        // last value the call fails and the assert ends the loop.
        for (DWORD i = 0; childID.empty(); ++i) {
            // The call overwrites this with the length of the name, so it's set to the buffer's
            // size again in each round.
            DWORD length = 64;
            ASSERT_EQ(RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
            if (name != live->GetSourceIDText())
                childID = name;
        }
        RegCloseKey(key);
    }

    receiver->ReceiveParamChange(0, false);
    std::vector<Delivery> delivered = reader->Take();
    ASSERT_EQ(delivered.size(), 2u);
    for (const Delivery& d : delivered)
        EXPECT_EQ(d.clientValue, 1u) << d.param << ": the clients' values stand in for the plain ones";

    client.Kill();
    ASSERT_NE(client.Wait(), -1);
    // Liveness hangs on a mutex of the child that the system gives up when the process ends; it's
    // polled, as that may lag behind the kill.
    ASSERT_TRUE(WaitUntil([&] { return !CParamSourceIDBase::IsSourceAlive(childID); }, 20s));
    receiver->ReceiveParamChange(0, false);
    delivered = reader->Take();
    ASSERT_EQ(delivered.size(), 1u) << "the plain value of the gone client's parameter, nothing of the live one";
    EXPECT_EQ(delivered[0].param, 70);
    EXPECT_EQ(AsU32(delivered[0].bytes), 1u);
    // The read has also tidied up: the dead client's registration and its qualified value are
    // gone, while those of the live client stay.
    EXPECT_FALSE(ReadRaw(temp.Key(), clients, childID));
    EXPECT_FALSE(ReadRaw(temp.Key(), keys.param + L"\\5\\Data", L"70," + childID));
    EXPECT_TRUE(ReadRaw(temp.Key(), clients, live->GetSourceIDText()));
    EXPECT_TRUE(ReadRaw(temp.Key(), keys.param + L"\\5\\Data", L"71," + live->GetSourceIDText()));
}

namespace {

// Eight writers make 8000 writes to 8 * 8 own and 4 shared parameters, 68 values in all, so each
// is overwritten many times.
constexpr int kWriters = 8;
constexpr int kWritesEach = 1000;
constexpr int kDistinctEach = 8;
constexpr int kShared = 4;

// Even writes go to the writer's own parameters of component 5, odd ones to
// the parameters of component 6 that all writers share. A value is the
// writer's index in the top byte and the write's number below.
std::pair<int32_t, int32_t> StressTarget(int writer, int write)
{
    // Write 18 of writer 2 has slot 9 and goes to component 5, parameter 100 + 2 * 8 + 9 % 8 =
    // 117; write 19 has the same slot and goes to component 6, parameter 9 % 4 = 1. The writers'
    // own ranges don't overlap and run from 100 to 163.
    const int slot = write / 2;
    if (write % 2 == 0)
        return {5, 100 + writer * kDistinctEach + slot % kDistinctEach};
    return {6, slot % kShared};
}

uint32_t StressValue(int writer, int write)
{
    // Write 18 of writer 2 gives 0x02000012. The write's number has 24 bits to itself, so 1000
    // writes can't run into the index.
    return (static_cast<uint32_t>(writer) << 24) | static_cast<uint32_t>(write);
}

}  // namespace

// Own args: writer index, "go" event.
ZV_TEST_ROLE(stress_writer)
{
    CRefPtr<ReceiverStore> store = StoreFromArgs(args);
    const int index = std::stoi(args.at(kStoreArgs));
    // Holds the writers back until the test has started them all, so that they write against one
    // another.
    if (!NamedEvent(args.at(kStoreArgs + 1)).Wait())
        return 1;
    for (int write = 0; write < kWritesEach; ++write) {
        const auto [component, param] = StressTarget(index, write);
        if (!store->Write(component, param, U32Bytes(StressValue(index, write))))
            return 2;
    }
    return 0;
}

TEST_F(ReceiverProcesses, EightWritersLoseNoLastValue)
{
    // Every value of the tree exists before the writers start.
    for (int w = 0; w < kWriters; ++w) {
        // Sixteen writes go through slots 0 to 7, which reaches the 8 own parameters and, twice
        // over, the 4 shared ones. The reader's own writes aren't delivered to it, so lastSeen
        // begins empty.
        for (int write = 0; write < 2 * kDistinctEach; ++write) {
            const auto [component, param] = StressTarget(w, write);
            ASSERT_TRUE(reader->Write(component, param, U32Bytes(0)));
        }
    }
    receiver->ReceiveParamChange(0, false);
    reader->Take();
    const int handOversBefore = reader->HandOvers();

    std::mutex lock;
    std::map<std::pair<int32_t, int32_t>, uint32_t> lastSeen;
    std::atomic<int> deliveries{0};
    std::atomic<bool> stale{false};
    receiver->StartReceiveParamChange();
    std::thread paramListener([&] {
        while (receiver->ReceiveParamChange(60000, false)) {
            for (const Delivery& d : reader->Take()) {
                std::lock_guard<std::mutex> guard(lock);
                // A first delivery finds 0 here, and no write number is below that, so it can't
                // count as stale. Component 6 stays out of the check, since its writers overtake
                // one another.
                uint32_t& last = lastSeen[{d.component, d.param}];
                const uint32_t value = AsU32(d.bytes);
                // A writer's own parameter only ever moves forward.
                if (d.component == 5 && (value >> 24) == (last >> 24) && (value & 0xFFFFFF) < (last & 0xFFFFFF))
                    stale = true;
                last = value;
                ++deliveries;
            }
        }
    });
    // Runs the configuration receive beside the parameter receive on the same receiver; held by
    // pointer so that it can be ended before the checks.
    std::unique_ptr<ConfigListener> listener = std::make_unique<ConfigListener>(receiver);

    const std::wstring goName = UniqueName();
    NamedEvent go(goName);
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(writers.back()->Start(L"stress_writer", StoreArgs(temp.Path(), keys, {std::to_wstring(w), goName})));
    }
    const uint64_t start = Now();
    go.Set();
    for (auto& writer : writers)
        ASSERT_EQ(writer->Wait(120000), 0);
    const uint64_t written = Now();
    const int handOversWhileWriting = reader->HandOvers() - handOversBefore;

    // The registry's last values, as the writers left them.
    std::map<std::pair<int32_t, int32_t>, uint32_t> expected;
    for (int w = 0; w < kWriters; ++w) {
        for (int write = 0; write < 2 * kDistinctEach; ++write) {
            const auto target = StressTarget(w, write);
            const std::wstring data = keys.param + L"\\" + std::to_wstring(target.first) + L"\\Data";
            const std::wstring name = std::to_wstring(target.second);
            expected[target] = static_cast<uint32_t>(ReadRaw(temp.Key(), data, name)->AsUInt());
        }
    }
    for (int w = 0; w < kWriters; ++w) {
        // Even writes 984 to 998 are the last ones to each own parameter: write 998 has slot 499,
        // and 499 % 8 = 3, so parameter 103 of writer 0 ends with 998. For the shared ones it's
        // open which process comes last.
        for (int write = kWritesEach - 2 * kDistinctEach; write < kWritesEach; write += 2)
            EXPECT_EQ(expected[StressTarget(w, write)], StressValue(w, write));
    }
    const bool caughtUp = WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            // Whole maps are compared, so a parameter that wasn't delivered at all fails this just
            // as an older value does.
            return lastSeen == expected;
        },
        60s);
    const uint64_t delivered = Now();
    // Cancel, then join, then the checks: the thread works on locals of this test and must be gone
    // before they are.
    receiver->CancelReceiveParamChange();
    paramListener.join();
    listener.reset();

    EXPECT_TRUE(caughtUp) << "every last value delivered, without a forced read";
    EXPECT_FALSE(stale) << "no older value after a newer one";
    EXPECT_GT(handOversWhileWriting, 0) << "values arrive while the writers keep writing, not only after";
    std::printf("[ figures  ] %d writers x %d writes in %.2f s; %d values delivered in %d hand-overs (%d while "
                "writing), the last %.2f s after the last write\n",
                kWriters, kWritesEach, Seconds(written - start), deliveries.load(),
                reader->HandOvers() - handOversBefore, handOversWhileWriting, Seconds(delivered - written));
}

namespace {

// A user interface's two listeners on one receiver, each call timed: the
// configuration receive looping with a short time-out, the parameter
// receive beside it with a shorter one.
class TimedListeners {
public:
    static constexpr DWORD kConfigTimeoutMs = 500;
    static constexpr DWORD kParamTimeoutMs = 100;

    // The threads are made last, when both receives have been started and the members they use
    // exist.
    TimedListeners(CRefPtr<ReceiverStore> store_, CRefPtr<CUpdateParamsFromRegistry> receiver_)
        : store(std::move(store_)), receiver(std::move(receiver_))
    {
        receiver->StartReceiveConfigChange();
        receiver->StartReceiveParamChange();
        config = std::thread([this] {
            // A false return doesn't end this loop, unlike the one in ConfigListener: time-outs
            // are expected here, and stop alone ends it.
            while (!stop) {
                const uint64_t start = Now();
                const bool changed = receiver->ReceiveConfigChange(kConfigTimeoutMs, false);
                Note(longestConfig, Seconds(Now() - start));
                if (changed) {
                    CUpdateParamsFromRegistry::ConfigValues values;
                    CUpdateParamsFromRegistry::ConfigChanges changes;
                    receiver->TakeConfigChanges(values, changes);
                    ++configChanges;
                }
            }
        });
        params = std::thread([this] {
            while (!stop) {
                const uint64_t start = Now();
                const bool delivered = receiver->ReceiveParamChange(kParamTimeoutMs, false);
                // One time for the whole hand-over, taken before the lock, so a test that is
                // reading Deliveries doesn't shift it.
                const uint64_t end = Now();
                Note(longestParam, Seconds(end - start));
                if (!delivered)
                    continue;
                std::lock_guard<std::mutex> guard(lock);
                for (const Delivery& d : store->Take())
                    deliveries.emplace_back(end, AsU32(d.bytes));
            }
        });
    }
    ~TimedListeners() { Stop(); }

    void Stop()
    {
        // The test calls Stop and the destructor calls it again; exchange sends the second call
        // back, as a thread can be joined just once. The flag is set before the cancels, so a loop
        // that wakes finds it and doesn't begin another wait.
        if (stop.exchange(true))
            return;
        receiver->CancelReceiveConfigChange();
        receiver->CancelReceiveParamChange();
        config.join();
        params.join();
    }
    // When each value arrived, in order.
    std::vector<std::pair<uint64_t, uint32_t>> Deliveries()
    {
        std::lock_guard<std::mutex> guard(lock);
        return deliveries;
    }

    std::atomic<int> configChanges{0};
    // The longest call of each receive, in seconds.
    std::atomic<double> longestConfig{0.0};
    std::atomic<double> longestParam{0.0};

private:
    static void Note(std::atomic<double>& longest, double seconds)
    {
        // Raises the maximum without a lock. A failed exchange loads seen anew and the comparison
        // is made again, so a shorter time can't replace a longer one.
        double seen = longest.load();
        while (seconds > seen && !longest.compare_exchange_weak(seen, seconds)) {
        }
    }

    CRefPtr<ReceiverStore> store;
    CRefPtr<CUpdateParamsFromRegistry> receiver;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::pair<uint64_t, uint32_t>> deliveries;
    std::thread config;
    std::thread params;
};

constexpr double kSustainedSeconds = 4.0;
constexpr double kSettleSeconds = 0.020;
// What a loaded machine may add to any bound below.
constexpr double kLoadSlackSeconds = 1.0;
constexpr int32_t kSustainedComponent = 5;
constexpr int32_t kSustainedParam = 100;
const wchar_t kFirstWriteKey[] = L"SustainedWriter";

}  // namespace

// Own args: "go" event, "1" to change the content type first. Writes one
// parameter about 1,000 times a second for kSustainedSeconds, each value its
// write's number; leaves the time of its first write under the root.
ZV_TEST_ROLE(sustained_writer)
{
    CRefPtr<ReceiverStore> store = StoreFromArgs(args);
    if (!NamedEvent(args.at(kStoreArgs)).Wait())
        return 1;
    // Done before the first time is taken, so that time belongs to the parameter writes alone.
    if (args.at(kStoreArgs + 1) == L"1") {
        store->ContentTypeName.set(L"Movie");
        if (store->WriteContentTypeToReg(nullptr) != 0)
            return 2;
    }
    const uint64_t first = Now();
    uint32_t write = 0;
    for (; Seconds(Now() - first) < kSustainedSeconds; ++write) {
        if (!store->Write(kSustainedComponent, kSustainedParam, U32Bytes(write)))
            return 3;
        // Paced against the start, not from write to write: after write 99 it waits until 100 ms
        // have passed. If a Sleep takes 15 ms instead of 1, the next writes follow without a pause
        // until they have caught up.
        while (Seconds(Now() - first) < (write + 1) * 0.001)
            Sleep(1);
    }
    // The loop leaves write one past the last number written.
    const uint32_t last = write - 1;
    const HKEY root = OpenTestRoot(args.at(0));
    const bool noted = WriteRaw(root, kFirstWriteKey, L"FirstWrite", REG_QWORD, &first, sizeof(first)) &&
                       WriteRaw(root, kFirstWriteKey, L"Last", REG_DWORD, &last, sizeof(last));
    RegCloseKey(root);
    return noted ? 0 : 4;
}

TEST_F(ReceiverProcesses, SustainedWritesKeepArrivingAndNoReceiveOverrunsItsTimeOut)
{
    for (const bool configurationFirst : {false, true}) {
        SCOPED_TRACE(configurationFirst ? "after a configuration change" : "without a configuration change");
        // Each case has a root and an endpoint of its own, so the first leaves nothing behind for
        // the second.
        TempRegistryKey caseRoot;
        const EndpointKeys caseKeys = EndpointKeys::Unique();
        CRefPtr<ReceiverStore> store = MakeReceiverStore(caseRoot.Key(), caseKeys);
        CRefPtr<CUpdateParamsFromRegistry> caseReceiver = store->Receiver();
        // About 4000 writes are made, far from UINT32_MAX, so this value can't be taken for one of
        // them.
        ASSERT_TRUE(store->Write(kSustainedComponent, kSustainedParam, U32Bytes(UINT32_MAX)));
        caseReceiver->ReceiveConfigChange(0, false);
        caseReceiver->ReceiveParamChange(0, false);
        store->Take();

        const std::wstring goName = UniqueName();
        NamedEvent go(goName);
        ChildProcess writer;
        ASSERT_TRUE(writer.Start(L"sustained_writer",
                                 StoreArgs(caseRoot.Path(), caseKeys, {goName, configurationFirst ? L"1" : L"0"})));
        TimedListeners listeners(store, caseReceiver);
        // The go waits until the configuration receive is waiting, so the first write meets a
        // listener and its delay can be measured.
        ASSERT_TRUE(WaitUntil([&] { return WaitForSingleObject(caseReceiver->GetEvent(
                                               CUpdateParamsFromRegistry::Event::ConfigReceiverWaiting),
                                                                0) == WAIT_OBJECT_0; },
                              30s));
        go.Set();
        ASSERT_EQ(writer.Wait(60000), 0);
        const auto firstWrite = ReadRaw(caseRoot.Key(), kFirstWriteKey, L"FirstWrite");
        const auto lastValue = ReadRaw(caseRoot.Key(), kFirstWriteKey, L"Last");
        ASSERT_TRUE(firstWrite && lastValue);
        const uint32_t last = static_cast<uint32_t>(lastValue->AsUInt());
        EXPECT_TRUE(WaitUntil(
            [&] {
                // One parameter is written with rising numbers, so looking at the end of the list
                // is enough.
                const auto seen = listeners.Deliveries();
                return !seen.empty() && seen.back().second == last;
            },
            20s))
            << "the last value arrives";
        // Joins both threads, after which counts, times and deliveries don't change any more.
        listeners.Stop();

        const std::vector<std::pair<uint64_t, uint32_t>> seen = listeners.Deliveries();
        const uint64_t start = firstWrite->AsUInt();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(listeners.configChanges.load(), configurationFirst ? 1 : 0);
        EXPECT_LT(Seconds(seen.front().first - start), 0.100 + kLoadSlackSeconds)
            << "the first delivery follows the first write";
        // While the writes go on, deliveries never pause for long.
        double longestGap = 0.0;
        // Stops at the last value, so the pause before that one, which may reach past the end of
        // the writes, isn't measured.
        for (size_t i = 1; i < seen.size() && seen[i].second < last; ++i)
            longestGap = std::max(longestGap, Seconds(seen[i].first - seen[i - 1].first));
        EXPECT_LT(longestGap, 0.100 + kLoadSlackSeconds);
        // The bound is 0.5 + 0.02 + 1.0 = 1.52 seconds, and 0.1 + 0.02 + 1.0 = 1.12 for the
        // parameter receive. A receive that began its wait anew with each write would run on for
        // the 4 seconds of writing and fail both.
        EXPECT_LT(listeners.longestConfig.load(),
                  TimedListeners::kConfigTimeoutMs / 1000.0 + kSettleSeconds + kLoadSlackSeconds);
        EXPECT_LT(listeners.longestParam.load(),
                  TimedListeners::kParamTimeoutMs / 1000.0 + kSettleSeconds + kLoadSlackSeconds);
        std::printf("[ figures  ] %s: %u writes, %zu delivered, the first %.3f s after the first write, longest "
                    "pause %.3f s, longest configuration receive %.3f s, parameter receive %.3f s\n",
                    configurationFirst ? "configuration change first" : "no configuration change", last + 1,
                    seen.size(), Seconds(seen.front().first - start), longestGap, listeners.longestConfig.load(),
                    listeners.longestParam.load());
    }
}
