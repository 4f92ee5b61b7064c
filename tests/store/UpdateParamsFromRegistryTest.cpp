// The change receiver of a store in one process, with a second store as the
// other writer: its own writes are recognised by their recorded times, the
// other store's are not. The notifications it waits on come from the real
// registry.
#include "store/ConfigurationValues.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryPrimitives.h"
#include "store/UpdateParamsFromRegistry.h"
#include "dsphost/IOConfigPropertyKeys.h"

#include "tests/store/ReceiverTestSupport.h"
#include "tests/store/RegistryValues.h"
#include "tests/support/PropertyStoreDouble.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <utility>

using Event = CUpdateParamsFromRegistry::Event;
using namespace std::chrono_literals;

// Reaches into the receiver for what the tests cannot bring about from outside: entries in the
// data queue, and a pass over a component's values in an order the test chooses.
struct UpdateParamsFromRegistryTestAccess {
    static void AddDataChange(CUpdateParamsFromRegistry& receiver, uint64_t key, const std::vector<uint8_t>& bytes)
    {
        // The queue entry shares ownership of this copy, so the caller's vector may go as soon as
        // the call returns. Adding the same key again replaces its entry.
        std::shared_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        receiver.dataChanges[key] = {static_cast<uint32_t>(bytes.size()), copy};
    }

    // One pass over a component's "Time" values in the order given, as a
    // check walks them in the registry's order; what it queued, as
    // (client-value flag, value) pairs, sorted.
    static std::vector<std::pair<uint32_t, uint32_t>> Pass(CUpdateParamsFromRegistry& receiver, HKEY root,
                                                           const std::wstring& componentKey, int32_t component,
                                                           const std::vector<std::wstring>& names)
    {
        // The pass below only borrows the raw handles, so the three holders have to stay in scope
        // until the marked values have been read.
        RegKeyHolder timeKey, dataKey, sourceKey;
        const REGSAM access = KEY_READ | KEY_SET_VALUE;
        // A missing subkey gives the same empty result as a pass that queues nothing. An expected
        // empty result therefore means something only after another pass over the same component
        // has returned a value.
        if (timeKey.Open(root, (componentKey + L"\\Time").c_str(), access) != ERROR_SUCCESS ||
            dataKey.Open(root, (componentKey + L"\\Data").c_str(), access) != ERROR_SUCCESS ||
            sourceKey.Open(root, (componentKey + L"\\Source").c_str(), access) != ERROR_SUCCESS)
            return {};
        CUpdateParamsFromRegistry::ComponentPass pass;
        pass.component = component;
        pass.timeKey = timeKey.get();
        pass.dataKey = dataKey.get();
        pass.sourceKey = sourceKey.get();
        // Leftovers of an earlier pass would otherwise be counted among what this one queued.
        receiver.pendingValues.clear();
        for (const std::wstring& name : names) {
            uint64_t time = 0;
            QueryTimeValue(timeKey.get(), name.c_str(), time);
            // All times are taken before any data is read. A client's value and the plain one for
            // the same parameter have both been seen by the time ReadMarkedValues queues anything,
            // whichever name came first.
            receiver.TakeValueTime(pass, name.c_str(), time);
        }
        receiver.ReadMarkedValues(pass);
        std::vector<std::pair<uint32_t, uint32_t>> queued;
        for (const auto& [priority, records] : receiver.pendingValues)
            for (const auto& record : records) {
                uint32_t value = 0;
                // At most 4 bytes are copied into a zeroed number, so a shorter record leaves the
                // high bytes zero and a longer one cannot write past it.
                std::memcpy(&value, record.data.get(), record.size < 4 ? record.size : 4);
                queued.emplace_back(record.clientValue, value);
            }
        std::sort(queued.begin(), queued.end());
        return queued;
    }
};

namespace {

using Ids = std::vector<std::pair<int32_t, int32_t>>;

// Keeps the order of delivery, which is what the tests of priority compare.
Ids IdsOf(const std::vector<Delivery>& deliveries)
{
    Ids ids;
    for (const Delivery& d : deliveries)
        ids.emplace_back(d.component, d.param);
    return ids;
}

// For values of one priority, whose order is the registry's enumeration order.
Ids SortedIdsOf(const std::vector<Delivery>& deliveries)
{
    Ids ids = IdsOf(deliveries);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The zero time-out makes this a look at the event's present state that doesn't block the test.
bool Signalled(CUpdateParamsFromRegistry& receiver, Event event)
{
    return WaitForSingleObject(receiver.GetEvent(event), 0) == WAIT_OBJECT_0;
}

// Runs a receive on a thread of its own, as a controlling process does.
template <class Fn>
std::future<bool> OnThread(Fn fn)
{
    // The launch policy forces a real thread; a deferred call would run only inside get(). The
    // destructor of such a future waits for its thread, so a test that ends early still sits out
    // the receive's own time-out.
    return std::async(std::launch::async, fn);
}

// Says only that the receive has returned, not with what: its result is still there for get().
// With a limit of 0ms it asks whether the receive is still waiting at this moment.
bool Finished(std::future<bool>& pending, std::chrono::milliseconds limit = 20s)
{
    return pending.wait_for(limit) == std::future_status::ready;
}

// Two stores work on the same root and the same key names, and the receiver belongs to the reader.
// Whatever the writer stores is therefore a foreign change to the receiver, and whatever the
// reader stores is its own. The members build on one another from top to bottom, and the temporary
// key is the last to be destroyed.
class Receiver : public ::testing::Test {
protected:
    // Runs while the receiver and both stores still exist, before any member is destroyed.
    void TearDown() override
    {
        receiver->CancelReceiveConfigChange();
        receiver->CancelReceiveParamChange();
    }

    // The values handed to the reader by one immediate check.
    std::vector<Delivery> Check(bool force = false)
    {
        // A time-out of 0 makes it one check without waiting. The return value is not needed here,
        // since an empty list from Take says that nothing was delivered.
        receiver->ReceiveParamChange(0, force);
        return reader->Take();
    }
    std::wstring Path(const std::wstring& below) { return keys.param + L"\\" + below; }

    TempRegistryKey temp;
    EndpointKeys keys = EndpointKeys::Unique();
    CRefPtr<ReceiverStore> reader = MakeReceiverStore(temp.Key(), keys);
    CRefPtr<ReceiverStore> writer = MakeReceiverStore(temp.Key(), keys);
    CRefPtr<CUpdateParamsFromRegistry> receiver = reader->Receiver();
};

}  // namespace

TEST_F(Receiver, DeliversAnotherWritersValuesInPriorityOrderAndNeverItsOwn)
{
    // Written in an order that matches neither the ids nor the priorities. Each value is its
    // parameter id plus 1000, so -32 carries 968 and 144 carries 1144, and data delivered under
    // the wrong id would show.
    const Ids written = {{5, 100}, {5, 13}, {-1, -32}, {5, 144}, {3, -26}, {5, 9}, {7, -6}, {5, 142}, {5, 130}};
    for (const auto& [component, param] : written)
        ASSERT_TRUE(writer->Write(component, param, U32Bytes(static_cast<uint32_t>(param + 1000))));
    // The reader's own write lies in the same component as most of the others, so it can only be
    // told apart by its recorded time, not by where it is stored.
    ASSERT_TRUE(reader->Write(5, 200, U32Bytes(1)));

    const std::vector<Delivery> first = Check();
    const Ids byPriority = {{-1, -32}, {3, -26}, {7, -6}, {5, 9}, {5, 13}, {5, 144}, {5, 142}, {5, 130}, {5, 100}};
    EXPECT_EQ(IdsOf(first), byPriority) << "highest priority first; the reader's own write is not among them";
    // The writer's receiver holds the time of each of the writer's writes. Comparing with it shows
    // that the delivered time is the stored one and not the moment of the check.
    CRefPtr<CUpdateParamsFromRegistry> writersReceiver = writer->Receiver();
    for (const Delivery& d : first) {
        EXPECT_EQ(AsU32(d.bytes), static_cast<uint32_t>(d.param + 1000));
        EXPECT_EQ(std::memcmp(&d.source, &writer->GetSourceID(), sizeof(GUID)), 0) << "the writer's source";
        EXPECT_EQ(d.time, writersReceiver->GetParamWriteTime(d.component, d.param)) << "the write's own time";
        EXPECT_EQ(d.clientValue, 0u);
    }

    EXPECT_FALSE(receiver->ReceiveParamChange(0, false)) << "nothing new";
    ASSERT_TRUE(writer->Write(5, 13, U32Bytes(7)));
    // The value at 5,100 was the writer's in the first check and is now overwritten by the reader.
    // The last writer decides, so it must not come back in the second check.
    ASSERT_TRUE(reader->Write(5, 100, U32Bytes(8)));
    const std::vector<Delivery> second = Check();
    ASSERT_EQ(IdsOf(second), (Ids{{5, 13}})) << "only what another writer changed";
    EXPECT_EQ(AsU32(second[0].bytes), 7u);
}

TEST_F(Receiver, ValuesOfEverySizeUpToTheLimitArriveWholeAndLargerOnesNot)
{
    // Around the size read in one registry call, and the 64 KiB limit (an
    // empty value is never written).
    const std::vector<size_t> sizes = {1, 255, 256, 257, 4096, 65536, 65537};
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<uint8_t> bytes(sizes[i]);
        // Each byte depends on its position and on the round, so missing, repeated or leftover
        // data shows up in the comparison.
        for (size_t at = 0; at < bytes.size(); ++at)
            bytes[at] = static_cast<uint8_t>(at * 7 + i);
        ASSERT_TRUE(writer->Write(6, static_cast<int32_t>(i), bytes));
        const std::vector<Delivery> delivered = Check();
        // The write of 65537 bytes itself succeeds; it is the receiving side that leaves out a
        // value one byte over the limit.
        if (sizes[i] > 65536) {
            EXPECT_TRUE(delivered.empty()) << sizes[i] << " bytes exceed what a reader takes";
            continue;
        }
        ASSERT_EQ(delivered.size(), 1u) << sizes[i] << " bytes";
        EXPECT_EQ(delivered[0].bytes, bytes) << sizes[i] << " bytes";
    }
}

TEST_F(Receiver, AForcedCheckDeliversEveryValueOfTheTree)
{
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(1)));
    ASSERT_TRUE(reader->Write(6, 2, U32Bytes(2)));
    // The first check records the time of every write, and the next one proves that nothing is
    // pending. What the forced check then delivers can only come from the force flag.
    Check();
    EXPECT_TRUE(Check().empty());
    EXPECT_EQ(IdsOf(Check(true)), (Ids{{5, 1}, {6, 2}})) << "own values too, though no write time moved";
}

TEST_F(Receiver, IdsOutsideTheTableAreTracedAndSkipped)
{
    // Parameter ids -64 and 256 are the outermost ones still taken, -65 and 257 the first ones
    // refused on either side. Among the components, -1 passes while -2 and 32 do not.
    for (const auto& [component, param] : Ids{{32, 1}, {-2, 1}, {5, 257}, {5, -65}, {5, 256}, {-1, -64}})
        ASSERT_TRUE(writer->Write(component, param, U32Bytes(1)));
    // A subkey whose name is not a number. Its 8 bytes, low byte first, make a write time of 1,
    // and it must add nothing to the delivery.
    ASSERT_TRUE(WriteRaw(temp.Key(), Path(L"abc"), L"WriteTime", REG_QWORD, "\1\0\0\0\0\0\0\0", 8));
    TraceCapture capture(reader->GetTraceTarget());
    EXPECT_EQ(SortedIdsOf(Check()), (Ids{{-1, -64}, {5, 256}}));
    for (const wchar_t* message : {L"Component id is out of range (32)!\n", L"Component id is out of range (-2)!\n",
                                   L"Parameter id is out of range (257)!\n", L"Parameter id is out of range (-65)!\n"})
        EXPECT_TRUE(capture.Saw(message)) << message;
}

TEST_F(Receiver, TheOneShotValueIsDeliveredOnceAndRemoved)
{
    // The neighbour -34 is written the same way, as a control: it must survive the removal and
    // come again in the forced check, while -33 must not.
    ASSERT_TRUE(writer->Write(-1, -33, U32Bytes(5)));
    ASSERT_TRUE(writer->Write(-1, -34, U32Bytes(6)));
    EXPECT_EQ(IdsOf(Check()), (Ids{{-1, -33}, {-1, -34}}));
    // A value consists of its data, time and source under three subkeys, and all three entries
    // have to go together.
    for (const wchar_t* subkey : {L"-1\\Data", L"-1\\Time", L"-1\\Source"}) {
        EXPECT_FALSE(ReadRaw(temp.Key(), Path(subkey), L"-33")) << subkey;
        EXPECT_TRUE(ReadRaw(temp.Key(), Path(subkey), L"-34")) << subkey;
    }
    EXPECT_EQ(IdsOf(Check(true)), (Ids{{-1, -34}}));
}

TEST_F(Receiver, AGoneClientsRegistrationAndValuesGoAndThePlainValuesApplyAgain)
{
    CRefPtr<ReceiverStore> client = MakeReceiverStore(temp.Key(), keys);
    const std::wstring clientID = client->GetSourceIDText();
    // The registration is a value under Clients that is named after the client's id. The cleanup
    // further down is expected to remove it.
    ASSERT_TRUE(temp.SetString(keys.config + L"\\Clients", clientID, L""));
    ASSERT_TRUE(writer->Write(5, 50, U32Bytes(1)));
    // The last argument marks the value as the client's own. It is stored under the name "50,"
    // followed by the client's id, next to the plain value "50", so neither overwrites the other.
    ASSERT_TRUE(client->Write(5, 50, U32Bytes(2), true));

    std::vector<Delivery> delivered = Check();
    ASSERT_EQ(IdsOf(delivered), (Ids{{5, 50}})) << "a running client's value stands in for the plain one";
    EXPECT_EQ(AsU32(delivered[0].bytes), 2u);
    EXPECT_EQ(delivered[0].clientValue, 1u);
    EXPECT_EQ(std::memcmp(&delivered[0].source, &client->GetSourceID(), sizeof(GUID)), 0);
    EXPECT_TRUE(Check().empty());

    // Dropping the last reference to the store is what makes the client count as gone. Its
    // registration and its values are still in the registry at this point.
    client = nullptr;
    TraceCapture capture(reader->GetTraceTarget());
    // Nobody has written since the previous check, and yet a value must arrive: with the client's
    // value removed, the plain one has to be applied again although its time hasn't moved.
    delivered = Check();
    ASSERT_EQ(IdsOf(delivered), (Ids{{5, 50}})) << "the plain value again";
    EXPECT_EQ(AsU32(delivered[0].bytes), 1u);
    EXPECT_EQ(delivered[0].clientValue, 0u);
    EXPECT_FALSE(ReadRaw(temp.Key(), keys.config + L"\\Clients", clientID));
    const std::wstring clientName = L"50," + clientID;
    for (const wchar_t* subkey : {L"5\\Data", L"5\\Time", L"5\\Source"})
        EXPECT_FALSE(ReadRaw(temp.Key(), Path(subkey), clientName)) << subkey;
    EXPECT_TRUE(capture.Saw(L"Client with id " + clientID + L" is not running, disposing registry entry HKLM\\" +
                            keys.config + L"\\Clients ...\n"));
}

TEST_F(Receiver, AClientsValueAndThePlainOneKeepTheirOwnTimesInEitherOrder)
{
    CRefPtr<ReceiverStore> client = MakeReceiverStore(temp.Key(), keys);
    const std::wstring plainName = L"50", clientName = L"50," + client->GetSourceIDText();
    using Queued = std::vector<std::pair<uint32_t, uint32_t>>;
    // Windows enumerates a key's values in creation order, Wine by name:
    // both orders, fed to the comparison directly.
    for (const bool clientFirst : {true, false}) {
        SCOPED_TRACE(clientFirst ? "the client's value first" : "the plain value first");
        const std::vector<std::wstring> order =
            clientFirst ? std::vector<std::wstring>{clientName, plainName} : std::vector<std::wstring>{plainName, clientName};
        const auto pass = [&] {
            return UpdateParamsFromRegistryTestAccess::Pass(*receiver, temp.Key(), Path(L"5"), 5, order);
        };
        // The registry still holds the values of the round before. Forgetting the recorded times
        // lets both orders start from the same state.
        receiver->ResetLastParamTime();
        ASSERT_TRUE(client->Write(5, 50, U32Bytes(2), true));
        // The plain value is written after the client's and so has the later time. The client's
        // must win nevertheless, because it stands above the plain one and not because it is
        // newer.
        ASSERT_TRUE(writer->Write(5, 50, U32Bytes(1)));
        EXPECT_EQ(pass(), (Queued{{1, 2}})) << "the running client's value stands in for the plain one";
        // This is where a single time shared by both names would fail: compared with it in turn,
        // one of the two values could look new in every pass. With a time for each, the second
        // pass finds nothing.
        EXPECT_EQ(pass(), Queued{}) << "nothing was written since";
        ASSERT_TRUE(client->Write(5, 50, U32Bytes(3), true));
        EXPECT_EQ(pass(), (Queued{{1, 3}})) << "the client's newer value, and no older plain one after it";
        // The plain value's new time is noted without delivering the value. After the client has
        // gone, the check at the end must bring this 4 and not the earlier 1.
        ASSERT_TRUE(writer->Write(5, 50, U32Bytes(4)));
        EXPECT_EQ(pass(), Queued{}) << "still the client's";
    }
    // Once the client is gone, the plain value as it was last written.
    client = nullptr;
    const std::vector<Delivery> delivered = Check();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].clientValue, 0u);
    EXPECT_EQ(AsU32(delivered[0].bytes), 4u);
}

TEST_F(Receiver, AMillisecondRecordRewrittenInTheTickOfTheLastCheckIsDeliveredAgain)
{
    // An older APO module's record: millisecond times, no "Source".
    const auto writeRecord = [&](uint32_t value, DWORD tick) {
        // The data goes in before its time, and the times follow from the inside out: the value's,
        // the component's, then that of the whole tree. The times are REG_DWORD here, unlike the
        // REG_QWORD stamps of the current writer.
        return WriteRaw(temp.Key(), Path(L"5\\Data"), L"9", REG_BINARY, &value, sizeof(value)) &&
               WriteRaw(temp.Key(), Path(L"5\\Time"), L"9", REG_DWORD, &tick, sizeof(tick)) &&
               WriteRaw(temp.Key(), Path(L"5"), L"WriteTime", REG_DWORD, &tick, sizeof(tick)) &&
               WriteRaw(temp.Key(), keys.param, L"WriteTime", REG_DWORD, &tick, sizeof(tick));
    };
    const auto values = [](const std::vector<Delivery>& delivered) {
        std::vector<uint32_t> out;
        for (const Delivery& d : delivered)
            out.push_back(AsU32(d.bytes));
        return out;
    };
    // The clock ticks every 5 ms or more on Windows, every millisecond under
    // Wine: a tick still to come stands for the tick in which a check read.
    const DWORD now = timeGetTime();
    struct Case {
        const char* what;
        DWORD tick;
        bool rewrite;
        std::vector<uint32_t> second;
    };
    // In the first case value 2 carries the very tick already recorded for value 1, so a strict
    // "newer than" test would miss it. In the second the tick lies 600000 ms, ten minutes, before
    // the check, and the value must not be delivered twice.
    for (const Case& c : {Case{"rewritten in the tick of the check", now + 600000, true, {2}},
                          Case{"a tick before the check, nothing written", now - 600000, false, {}}}) {
        SCOPED_TRACE(c.what);
        // The second case's tick is 1200000 ms earlier than the first's, so the times recorded in
        // the first round must be gone before it can count as new.
        receiver->ResetLastParamTime();
        ASSERT_TRUE(writeRecord(1, c.tick));
        EXPECT_EQ(values(Check()), std::vector<uint32_t>{1});
        if (c.rewrite) {
            ASSERT_TRUE(writeRecord(2, c.tick));
        }
        EXPECT_EQ(values(Check()), c.second);
    }
}

TEST_F(Receiver, AChecksRootStaysOpenWhileItReads)
{
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(1)));
    CSharedCSPtr storeLock;
    reader->GetCSLock(storeLock);
    // An identity change of the store on another thread, as soon as the
    // check has copied the root: a new root, the old one closed, all under
    // the store's lock, which the check must hold from before its copy.
    const auto identityChange = [&] {
        // The change needs a thread of its own because a critical section lets the thread that
        // holds it enter again: on the check's own thread the lock would not keep the change out.
        std::thread([&] {
            CCriticalSectionLock change(storeLock.get(), true, ZV_CS_FILE, ZV_CS_LINE);
            // The lock is tried, not waited for. The check stands in join until this thread ends,
            // so waiting for a lock that the check holds would block both for good. Failing to get
            // it is the expected outcome.
            if (!change.IsLocked())
                return;
            // Had the change got the lock, the check would go on with a copy of a closed handle
            // and its reads would fail. The true expected from both checks below rules that out.
            const HKEY old = reader->RootRegKeyHandle.value;
            reader->UseRoot(temp.Key());
            RegCloseKey(old);
        }).join();
    };
    const struct {
        const char* what;
        std::function<bool()> check;
    } checks[] = {
        {"parameter check", [&] { return receiver->ReceiveParamChange(0, false); }},
        {"configuration check", [&] { return receiver->ReceiveConfigChange(0, false); }},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.what);
        reader->afterKeyNames = identityChange;
        EXPECT_TRUE(c.check()) << "read under a root that stayed open";
    }
}

TEST_F(Receiver, OnlyNotFoundMeansAClientIsGone)
{
    // Wine grants what an access list would refuse, so another refusal
    // stands in for access denied: the client's name held by an event.
    const std::wstring refusedID = UniqueName();
    // Opening an existing name as another kind of object fails with an error other than "not
    // found". The receiver must not take that for a client that has gone.
    const UniqueHandleNull refused(CreateEventW(nullptr, TRUE, FALSE, (L"Global\\" + refusedID).c_str()));
    ASSERT_TRUE(refused);
    ASSERT_TRUE(temp.SetString(keys.config + L"\\Clients", refusedID, L""));
    // A running client whose registration is not (yet) there.
    CRefPtr<ReceiverStore> unregistered = MakeReceiverStore(temp.Key(), keys);
    ASSERT_TRUE(writer->Write(5, 60, U32Bytes(1)));
    // The client's value has no entry under Clients. It must still be kept while its store exists,
    // because it is the running client that counts and not its registration.
    ASSERT_TRUE(unregistered->Write(5, 60, U32Bytes(3), true));

    // Checked twice with force, so that a first check that wrongly cleaned up, or noted the client
    // as gone, would show in the second at the latest.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Delivery> delivered = Check(true);
        EXPECT_EQ(delivered.size(), 1u);
        EXPECT_TRUE(ReadRaw(temp.Key(), keys.config + L"\\Clients", refusedID)) << pass;
        EXPECT_TRUE(ReadRaw(temp.Key(), Path(L"5\\Data"), L"60," + unregistered->GetSourceIDText())) << pass;
    }
}

TEST_F(Receiver, AResetTreeIsReadAgainWholeAndRunningClientsKeepTheirValues)
{
    CRefPtr<ReceiverStore> client = MakeReceiverStore(temp.Key(), keys);
    ASSERT_TRUE(temp.SetString(keys.config + L"\\Clients", client->GetSourceIDText(), L""));
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(1)));
    ASSERT_TRUE(writer->Write(6, 2, U32Bytes(2)));
    ASSERT_TRUE(client->Write(6, 3, U32Bytes(3), true));
    EXPECT_EQ(Check().size(), 3u);

    receiver->SetParametersReset();
    // Only this one value is written after the reset. The other two must arrive as well, which
    // they can only do if their recorded times have been dropped.
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(4)));
    EXPECT_EQ(SortedIdsOf(Check()), (Ids{{5, 1}, {6, 2}, {6, 3}})) << "every write time forgotten";
    EXPECT_TRUE(ReadRaw(temp.Key(), Path(L"6\\Data"), L"3," + client->GetSourceIDText()));
    EXPECT_TRUE(Check().empty()) << "the flag is used up";
}

TEST_F(Receiver, AMissingParameterKeyAsksTheStoreToReconcile)
{
    TraceCapture capture(reader->GetTraceTarget());
    // Neither store has written a parameter yet, so the key does not exist. The check fails and
    // calls on the store exactly once.
    EXPECT_FALSE(receiver->ReceiveParamChange(0, false));
    EXPECT_EQ(reader->ensureCalls.load(), 1);
    EXPECT_TRUE(capture.Saw(L"Failed to open registry key HKLM\\" + keys.param + L" to check for new parameters\n"));
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(1)));
    EXPECT_EQ(Check().size(), 1u);
    // The writer has created the key in the meantime. The count stays at 1 because a check that
    // can open the key has no reason to call on the store.
    EXPECT_EQ(reader->ensureCalls.load(), 1);
}

TEST_F(Receiver, ConfigurationChecksReportTheValuesThatChanged)
{
    writer->EngineShortName.set(L"ZVPLLS");
    // One pair, type 3 with id 0, which gives a record with a Count of 1 and a Size of 12 + 8 =
    // 20.
    const _ZVAPOCOMAPI_EngineConfig engine = EngineRecord(1, 3);
    writer->EngineConfig.set(engine);
    writer->IOConfigName.set(L"Headphones");
    writer->UserProfileName.set(L"Gaming");
    writer->ContentTypeName.set(L"Movie");
    writer->DetectedContentTypeName.set(L"Voice");
    // The results are combined with OR, so the sum is zero only if all five writes succeeded.
    ASSERT_EQ(writer->WriteEngineToReg(nullptr) | writer->WriteIOConfigToReg(nullptr) |
                  writer->WriteUserProfileToReg(nullptr) | writer->WriteContentTypeToReg(nullptr) |
                  writer->WriteDetectedContentTypeToReg(nullptr),
              0u);
    // Each profile and content type is a subkey with an alias. The receiver is expected to turn
    // them into one text, the name and then the alias, each ended by a line break:
    // "GlobalProfile\nEveryday\n".
    ASSERT_TRUE(temp.SetString(keys.ioConfig + L"GlobalProfile", L"ProfileAlias", L"Everyday"));
    ASSERT_TRUE(temp.SetString(keys.userProfile + L"AnyContent", L"ContentTypeAlias", L"Music"));

    CUpdateParamsFromRegistry::ConfigValues values;
    CUpdateParamsFromRegistry::ConfigChanges changes;
    ASSERT_TRUE(receiver->ReceiveConfigChange(0, false));
    receiver->TakeConfigChanges(values, changes);
    EXPECT_TRUE(changes.any && changes.engineName && changes.engineConfig && changes.ioConfig && changes.userProfiles &&
                changes.userProfile && changes.contentTypes && changes.contentType && changes.detectedContentType);
    EXPECT_EQ(values.engineName, L"ZVPLLS");
    EXPECT_TRUE(values.engineConfig == engine);
    EXPECT_EQ(values.ioConfig, L"Headphones");
    EXPECT_EQ(values.userProfiles, L"GlobalProfile\nEveryday\n");
    EXPECT_EQ(values.userProfile, L"Gaming");
    EXPECT_EQ(values.contentTypes, L"AnyContent\nMusic\n");
    EXPECT_EQ(values.contentType, L"Movie");
    EXPECT_EQ(values.detectedContentType, L"Voice");
    receiver->TakeConfigChanges(values, changes);
    EXPECT_FALSE(changes.any) << "taking clears the flags";

    EXPECT_FALSE(receiver->ReceiveConfigChange(0, false)) << "nothing new";
    // One value changes, and exactly one flag besides the general one may be set. A receiver that
    // reported everything at each change would fail on the flags that must stay clear.
    writer->ContentTypeName.set(L"Game");
    ASSERT_EQ(writer->WriteContentTypeToReg(nullptr), 0u);
    ASSERT_TRUE(receiver->ReceiveConfigChange(0, false));
    receiver->TakeConfigChanges(values, changes);
    EXPECT_TRUE(changes.any && changes.contentType);
    EXPECT_FALSE(changes.engineName || changes.engineConfig || changes.ioConfig || changes.userProfiles ||
                 changes.userProfile || changes.contentTypes || changes.detectedContentType);
    EXPECT_EQ(values.contentType, L"Game");

    // Nothing has been written since the last check. With force the receive must still succeed and
    // flag every value, whatever the recorded times say.
    ASSERT_TRUE(receiver->ReceiveConfigChange(1000, true)) << "a poll is forced";
    receiver->TakeConfigChanges(values, changes);
    EXPECT_TRUE(changes.engineName && changes.engineConfig && changes.ioConfig && changes.userProfiles &&
                changes.userProfile && changes.contentTypes && changes.contentType && changes.detectedContentType);
}

TEST_F(Receiver, TheStoreWritesConfigurationValuesThatAreMissing)
{
    reader->IOConfigName.set(L"Speakers");
    reader->UserProfileName.set(L"Night");
    reader->ContentTypeName.set(L"Voice");
    // There is no configuration key yet, so the check has nothing to read. The reader's own names
    // are written there instead, and the receive reports success.
    ASSERT_TRUE(receiver->ReceiveConfigChange(0, false)) << "the key did not exist";
    EXPECT_EQ(ReadRaw(temp.Key(), keys.config, L"IOConfig")->AsText(), L"Speakers");
    EXPECT_EQ(ReadRaw(temp.Key(), keys.config, L"ContentType")->AsText(), L"Voice");

    ASSERT_EQ(RegDeleteKeyValueW(temp.Key(), keys.config.c_str(), L"UserProfile"), ERROR_SUCCESS);
    // Deleting a value does not move the recorded write time, and a check that sees no new time
    // stops early. The writer's change makes the check go through the values and notice that
    // UserProfile is missing.
    writer->IOConfigName.set(L"LineOut");
    ASSERT_EQ(writer->WriteIOConfigToReg(nullptr), 0u);
    ASSERT_TRUE(receiver->ReceiveConfigChange(0, false));
    CUpdateParamsFromRegistry::ConfigValues values;
    CUpdateParamsFromRegistry::ConfigChanges changes;
    receiver->TakeConfigChanges(values, changes);
    EXPECT_EQ(values.ioConfig, L"LineOut");
    // The missing value is filled from the store's own property: it is reported to the caller and
    // written back to the registry as well.
    EXPECT_EQ(values.userProfile, L"Night");
    EXPECT_EQ(ReadRaw(temp.Key(), keys.config, L"UserProfile")->AsText(), L"Night");
}

TEST_F(Receiver, AWaitingConfigurationReceiveLetsParameterWritesThroughAndGatesThemAfterAChange)
{
    ASSERT_TRUE(writer->Write(5, 1, U32Bytes(1)));
    // Both kinds of change are read up to date first, so that the waits below end because of the
    // writes in this test and not because of earlier ones.
    receiver->ReceiveConfigChange(0, false);
    Check();

    std::future<bool> config = OnThread([&] { return receiver->ReceiveConfigChange(20000, false); });
    // The parameter write must not come before the configuration receive is really waiting; until
    // then the test would depend on how fast the thread starts.
    ASSERT_TRUE(WaitUntil([&] { return Signalled(*receiver, Event::ConfigReceiverWaiting); }, 20s));
    ASSERT_TRUE(writer->Write(5, 2, U32Bytes(2)));
    ASSERT_TRUE(receiver->ReceiveParamChange(20000, false));
    EXPECT_EQ(IdsOf(reader->Take()), (Ids{{5, 2}}));
    EXPECT_FALSE(Finished(config, 0ms)) << "a parameter write is no configuration change";

    writer->ContentTypeName.set(L"Movie");
    ASSERT_EQ(writer->WriteContentTypeToReg(nullptr), 0u);
    ASSERT_TRUE(Finished(config));
    EXPECT_TRUE(config.get());
    EXPECT_FALSE(Signalled(*receiver, Event::ParamGate)) << "parameters wait for the next configuration receive";
    ASSERT_TRUE(writer->Write(5, 3, U32Bytes(3)));
    // The value 5,3 is already in the registry, but the gate is closed, so this receive runs out
    // its 300 ms and returns without it.
    EXPECT_FALSE(receiver->ReceiveParamChange(300, false));

    // Starting the next configuration receive opens the gate again. The parameter receive then
    // delivers 5,1 and 5,2 once more along with the held-back 5,3, since a new configuration needs
    // the whole set.
    config = OnThread([&] { return receiver->ReceiveConfigChange(20000, false); });
    ASSERT_TRUE(receiver->ReceiveParamChange(20000, false));
    EXPECT_EQ(IdsOf(reader->Take()), (Ids{{5, 1}, {5, 2}, {5, 3}})) << "everything is read again";
    // Ends the configuration thread, which would otherwise keep waiting for up to 20 seconds.
    receiver->CancelReceiveConfigChange();
    ASSERT_TRUE(Finished(config));
    EXPECT_FALSE(config.get());
}

TEST_F(Receiver, CancelStaysUntilStartAndAQuietWaitEndsWithNothing)
{
    receiver->ReceiveConfigChange(0, false);
    // The 60 second time-outs are far above the 20 seconds that Finished allows, so a receive that
    // ends in time was ended by the cancel.
    std::future<bool> config = OnThread([&] { return receiver->ReceiveConfigChange(60000, false); });
    std::future<bool> params = OnThread([&] { return receiver->ReceiveParamChange(60000, false); });
    ASSERT_TRUE(WaitUntil([&] { return Signalled(*receiver, Event::ConfigReceiverWaiting); }, 20s));
    EXPECT_TRUE(receiver->CancelReceiveConfigChange());
    EXPECT_TRUE(receiver->CancelReceiveParamChange());
    ASSERT_TRUE(Finished(config));
    ASSERT_TRUE(Finished(params));
    EXPECT_FALSE(config.get());
    EXPECT_FALSE(params.get());
    // No thread is needed here: with the cancel still in force, the call returns at once despite
    // its long time-out.
    EXPECT_FALSE(receiver->ReceiveConfigChange(60000, false)) << "still cancelled";
    EXPECT_FALSE(receiver->ReceiveParamChange(60000, false));

    writer->IOConfigName.set(L"Speakers");
    ASSERT_EQ(writer->WriteIOConfigToReg(nullptr), 0u);
    // A time-out of 0 doesn't wait, so the cancel has nothing to end and the check reads the new
    // value all the same.
    EXPECT_TRUE(receiver->ReceiveConfigChange(0, false)) << "a poll still checks";

    EXPECT_TRUE(receiver->StartReceiveConfigChange());
    EXPECT_TRUE(receiver->StartReceiveParamChange());
    // After the start calls the receives wait again, and the false now comes from the time-out of
    // 100 ms. The change written before has already been taken by the poll above.
    EXPECT_FALSE(receiver->ReceiveConfigChange(100, false)) << "no change within the time-out";
    EXPECT_FALSE(receiver->ReceiveParamChange(100, false));
}

TEST_F(Receiver, AReceiveWithoutKeyNamesWaitsUntilTheStoreNamesThem)
{
    const CRefPtr<ReceiverStore> unnamed = MakeRef<ReceiverStore>();
    const CRefPtr<CUpdateParamsFromRegistry> waiting = unnamed->Receiver();
    // The event is set by hand beforehand, and the test goes on once it is no longer signalled,
    // which it takes as the sign that the receive has begun.
    SetEvent(waiting->GetEvent(Event::KeyNamesChangedA));
    std::future<bool> config = OnThread([&] { return waiting->ReceiveConfigChange(20000, false); });
    ASSERT_TRUE(WaitUntil([&] { return !Signalled(*waiting, Event::KeyNamesChangedA); }, 20s));
    writer->IOConfigName.set(L"Speakers");
    ASSERT_EQ(writer->WriteIOConfigToReg(nullptr), 0u);
    // The change lies under keys that this store has not been told about, so the receive must
    // still be waiting.
    EXPECT_FALSE(Finished(config, 200ms));

    {
        // The root and the key names are replaced under the store's lock, so that a receive on the
        // other thread cannot pick up half of the change. The block releases the lock before the
        // receive is woken and needs the store itself.
        CSharedCSPtr storeLock;
        unnamed->GetCSLock(storeLock);
        CCriticalSectionLock guard(storeLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        unnamed->UseKeys(temp.Key(), keys);
    }
    // Announced only after the names are in place; a receive woken earlier would find the store
    // still without them.
    waiting->OnKeyNamesChanged();
    ASSERT_TRUE(Finished(config));
    EXPECT_TRUE(config.get()) << "the values found under the new keys";
}

TEST_F(Receiver, AStateReceiveWaitsForEitherKindOfChange)
{
    receiver->StartReceiveStateChange();
    // Anything still pending would end the state receive at once, so both kinds are read up to
    // date beforehand.
    receiver->ReceiveConfigChange(0, false);
    Check();
    std::future<bool> state = OnThread([&] { return receiver->ReceiveStateChange(20000); });
    EXPECT_FALSE(Finished(state, 100ms));
    ASSERT_TRUE(writer->Write(5, 4, U32Bytes(4)));
    ASSERT_TRUE(Finished(state));
    EXPECT_TRUE(state.get());
    EXPECT_EQ(IdsOf(reader->Take()), (Ids{{5, 4}}));

    state = OnThread([&] { return receiver->ReceiveStateChange(20000); });
    // The cancel may come before the thread has started to wait. The test relies on it staying in
    // force until the next start, so the receive ends in either case.
    receiver->CancelReceiveStateChange();
    ASSERT_TRUE(Finished(state));
    EXPECT_FALSE(state.get());
}

TEST_F(Receiver, TheDataQueueIsHandedOutInOneBuffer)
{
    EXPECT_FALSE(receiver->ReceiveDataChange()) << "nothing of the library fills it";
    // The larger key is added first, although the result must be in order of key. Its 8 different
    // bytes also show the byte order in the buffer, low byte first.
    UpdateParamsFromRegistryTestAccess::AddDataChange(*receiver, 0x0102030405060708ull, {9, 8, 7});
    UpdateParamsFromRegistryTestAccess::AddDataChange(*receiver, 1, {6});
    ASSERT_TRUE(receiver->ReceiveDataChange());
    const uint8_t* data = nullptr;
    uint32_t size = 0, count = 0;
    receiver->GetDataChange(&data, &size, &count);
    EXPECT_EQ(count, 2u);
    // The first entry takes 8 + 4 + 1 = 13 bytes and the second 8 + 4 + 3 = 15, which makes 28.
    // Entries follow one another without padding.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6,
                                           8, 7, 6, 5, 4, 3, 2, 1, 3, 0, 0, 0, 9, 8, 7};
    // Has to stop the test when it fails, because the next line reads as many bytes as the size
    // says.
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), expected) << "by key: 8-byte key, u32 size, bytes";
    EXPECT_FALSE(receiver->ReceiveDataChange()) << "the queue was emptied";
}

TEST_F(Receiver, EventsFollowStartCancelAndTheStoresKeyNames)
{
    // Each call is paired with the event it acts on and the state it must leave. For
    // configuration, parameter and state, cancelling sets the event and starting clears it; for
    // data it is the other way round. In every pair the call that sets comes first, so the one
    // that clears has something to clear.
    const struct {
        bool (CUpdateParamsFromRegistry::*call)();
        Event event;
        bool signalled;
    } cases[] = {
        {&CUpdateParamsFromRegistry::CancelReceiveConfigChange, Event::ConfigCancel, true},
        {&CUpdateParamsFromRegistry::StartReceiveConfigChange, Event::ConfigCancel, false},
        {&CUpdateParamsFromRegistry::CancelReceiveParamChange, Event::ParamCancel, true},
        {&CUpdateParamsFromRegistry::StartReceiveParamChange, Event::ParamCancel, false},
        {&CUpdateParamsFromRegistry::CancelReceiveStateChange, Event::StateCancel, true},
        {&CUpdateParamsFromRegistry::StartReceiveStateChange, Event::StateCancel, false},
        {&CUpdateParamsFromRegistry::StartReceiveDataChange, Event::DataEnable, true},
        {&CUpdateParamsFromRegistry::CancelReceiveDataChange, Event::DataEnable, false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(((*receiver).*c.call)());
        EXPECT_EQ(Signalled(*receiver, c.event), c.signalled) << static_cast<int>(c.event);
    }

    // The gate must be open from the start, or parameters could not be received before the first
    // configuration change.
    EXPECT_TRUE(Signalled(*receiver, Event::ParamGate)) << "created signalled";
    receiver->OnKeyNamesChanged();
    for (const Event e : {Event::KeyNamesChanged, Event::KeyNamesChangedA, Event::KeyNamesChangedB,
                          Event::KeyNamesChangedC})
        EXPECT_TRUE(Signalled(*receiver, e)) << static_cast<int>(e);
    EXPECT_TRUE(receiver->RefreshKeyNames());
    // Without a client there is no store to ask for names: the refresh fails, and both immediate
    // receives return false even with force.
    receiver->SetClient(nullptr);
    EXPECT_FALSE(receiver->RefreshKeyNames());
    EXPECT_FALSE(Signalled(*receiver, Event::KeyNamesChangedA));
    EXPECT_FALSE(Signalled(*receiver, Event::KeyNamesChangedC));
    EXPECT_TRUE(Signalled(*receiver, Event::KeyNamesChangedB));
    EXPECT_FALSE(receiver->ReceiveParamChange(0, true)) << "a detached receiver reads nothing";
    EXPECT_FALSE(receiver->ReceiveConfigChange(0, true));

    CRefPtr<CUpdateParamsFromRegistry> made;
    CUpdateParamsFromRegistry::Create(reader.get(), made);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetClient(), static_cast<IUpdateParamsFromRegistryClient*>(reader.get()));
    // AddRef returns the new count, so 2 means that Create left exactly one reference, the one now
    // held by made. The Release below gives back the extra one, without which the object would not
    // be freed.
    EXPECT_EQ(made->AddRef(), 2u) << "handed out with the one reference it starts with";
    made->Release();

    {
        CEventResetGuard guard(receiver->GetEvent(Event::Reserved1));
        SetEvent(receiver->GetEvent(Event::Reserved1));
        // The event is cleared inside the block, so the signal seen after it can only come from
        // the guard's destructor.
        ResetEvent(receiver->GetEvent(Event::Reserved1));
    }
    EXPECT_TRUE(Signalled(*receiver, Event::Reserved1)) << "set when the guard goes";
}

namespace {

// A store whose gradual-mute hook counts its calls.
class MutingStore : public ReceiverStore {
public:
    void GraduallyMute() override { ++mutes; }
    int mutes = 0;
};

}  // namespace

TEST_F(Receiver, TheEngineGetterFollowsAForcedEngineWhileItsEnforcerLives)
{
    reader->EngineShortName.set(L"ZVPLLS");
    reader->EngineConfig.set(EngineRecord(2, 0));
    CRefPtr<ReceiverStore> enforcer = MakeReceiverStore(temp.Key(), keys);
    enforcer->EngineShortName.set(L"ZVCRV");
    // The forced record has one pair and the reader's own has two, so the count alone tells which
    // engine's configuration is in place at each step.
    const _ZVAPOCOMAPI_EngineConfig forced = EngineRecord(1, 1);
    enforcer->EngineConfig.set(forced);
    ASSERT_EQ(enforcer->WriteForcedEngineToReg(nullptr), 0u);

    std::vector<std::wstring> seen;
    struct Recorder {
        // Runs on the changing notification, while the property still has its old value. Each
        // entry is therefore the state just before a step, as name and pair count.
        static void Call(void* context, void* owner, CallbackCallReason)
        {
            auto* store = static_cast<CAPOPresetFileBase*>(owner);
            static_cast<std::vector<std::wstring>*>(context)->push_back(
                store->EngineShortName.value + L"/" + std::to_wstring(store->EngineConfig.value.Count));
        }
    };
    const property_callback recorder{&seen, nullptr, &Recorder::Call};
    add_changing_callback(reader->EngineShortName.changing, recorder);
    add_changing_callback(reader->EngineConfig.changing, recorder);
    TraceCapture capture(reader->GetTraceTarget());
    receiver->UpdateEngine(reader.get());
    EXPECT_EQ(reader->EngineShortName.value, L"ZVCRV");
    EXPECT_TRUE(reader->EngineConfig.value == forced);
    // The order matters to whoever reads both properties: the old configuration is cleared before
    // the name changes, and the new one is set last. At no step does a name stand beside the pairs
    // of the other engine.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"ZVPLLS/2", L"ZVPLLS/0", L"/0", L"ZVCRV/0"}))
        << "config cleared, name cleared, name forced, config forced";
    EXPECT_TRUE(capture.Saw(L"Forced EngineName = ZVCRV\n"));

    // Once the enforcer is gone, a store that followed it goes back to the
    // engine of its preset; this one has none.
    enforcer = nullptr;
    // With its last reference released, the enforcer's forced engine no longer counts, even if its
    // entry remains. The reader has no preset engine to return to, so it ends with an empty name
    // and no pairs.
    receiver->UpdateEngine(reader.get());
    EXPECT_EQ(reader->EngineShortName.value, L"");
    EXPECT_EQ(reader->EngineConfig.value.Count, 0);
    EXPECT_TRUE(capture.Saw(L"The engine's enforcer is gone, back to the engine of the preset\n"));
    // Only once: an engine the store took afterwards stays.
    reader->EngineShortName.set(L"ZVPLLS");
    // Setting the name just above was itself recorded, so the list is emptied to show only what
    // the next update does.
    seen.clear();
    receiver->UpdateEngine(reader.get());
    EXPECT_EQ(reader->EngineShortName.value, L"ZVPLLS") << "a gone enforcer's engine is not followed";
    EXPECT_TRUE(seen.empty());
    // The reader belongs to the fixture and outlives this test body, while the list and the
    // recorder do not. The callbacks must go before the function ends.
    remove_changing_callback(reader->EngineShortName.changing, recorder);
    remove_changing_callback(reader->EngineConfig.changing, recorder);
}

TEST_F(Receiver, TheIOConfigGetterTakesTheForcedOrTheDevicesConfigurationAndWritesIt)
{
    CRefPtr<MutingStore> store = MakeRef<MutingStore>();
    store->UseKeys(temp.Key(), keys);
    CPropertyStoreDouble device;
    // The device's form factor decides the name when nothing is forced: 3 becomes "Headphones"
    // here, and 2 becomes "LineOut" further down.
    device.SetUInt32(PKEY_AudioEndpoint_FormFactor, 3);
    store->DevicePropertyStore.set(CRefPtr<IPropertyStore>::AddRefFrom(&device));
    store->IOConfigName.set(L"AnyOutput");
    CRefPtr<CUpdateParamsFromRegistry> getter = store->Receiver();

    TraceCapture capture(store->GetTraceTarget());
    getter->UpdateIOConfig(store.get(), false);
    EXPECT_EQ(store->IOConfigName.value, L"Headphones");
    EXPECT_EQ(store->mutes, 0);
    EXPECT_EQ(ReadRaw(temp.Key(), keys.config, L"IOConfig")->AsText(), L"Headphones");
    // The name is stored without moving the key's write time, by which receivers notice changes,
    // so the store's own finding does not look like a change to them.
    EXPECT_FALSE(ReadRaw(temp.Key(), keys.config, L"WriteTime")) << "written without announcing it";
    EXPECT_TRUE(capture.Saw(L"Retrieved IOConfigName = Headphones, GraduallyMute = 0\n"));
    EXPECT_TRUE(capture.Saw(L"Resulting I/O config name = Headphones\n"));

    device.SetUInt32(PKEY_AudioEndpoint_FormFactor, 2);
    // The second argument asks for the mute, but it takes a name that really changes: the same
    // call repeated with the same device leaves the count at 1.
    getter->UpdateIOConfig(store.get(), true);
    EXPECT_EQ(store->IOConfigName.value, L"LineOut");
    EXPECT_EQ(store->mutes, 1) << "muted before the new configuration";
    getter->UpdateIOConfig(store.get(), true);
    EXPECT_EQ(store->mutes, 1) << "nothing to mute for when it stays";

    CRefPtr<ReceiverStore> enforcer = MakeReceiverStore(temp.Key(), keys);
    enforcer->IOConfigName.set(L"Speakers");
    ASSERT_EQ(enforcer->WriteForcedIOConfigToReg(nullptr), 0u);
    // The device still reports 2, which would give "LineOut". The forced name must win over it,
    // and it is also what gets written to the registry.
    getter->UpdateIOConfig(store.get(), false);
    EXPECT_EQ(store->IOConfigName.value, L"Speakers");
    EXPECT_EQ(ReadRaw(temp.Key(), keys.config, L"IOConfig")->AsText(), L"Speakers");
    EXPECT_TRUE(capture.Saw(L"Forced IOConfigName = Speakers\n"));

    enforcer = nullptr;
    // With the enforcer gone, the device would be asked again and give "LineOut". Its failure
    // leaves no source at all, and the store must then keep the name it has instead of clearing
    // it.
    device.SetFailure(PKEY_AudioEndpoint_FormFactor, E_FAIL);
    getter->UpdateIOConfig(store.get(), false);
    EXPECT_TRUE(capture.Saw(L"Couldn't retrieve I/O Config\n"));
    EXPECT_EQ(store->IOConfigName.value, L"Speakers") << "without a configuration the store keeps its own";
}

TEST_F(Receiver, TheNamedGettersSetAValueThatDiffers)
{
    using Property = CAPOPresetFileBase::property<std::wstring>;
    // One row for each getter: the registry value it reads, the property it sets, the method and
    // the trace. Member pointers let one loop run the same steps for all three.
    const struct {
        const wchar_t* valueName;
        Property CAPOPresetFileBase::*property;
        void (CUpdateParamsFromRegistry::*update)(CAPOPresetFileBase*);
        const wchar_t* message;
    } cases[] = {
        {L"UserProfile", &CAPOPresetFileBase::UserProfileName, &CUpdateParamsFromRegistry::UpdateUserProfile,
         L"Forced UserProfileName = Read\n"},
        {L"ContentType", &CAPOPresetFileBase::ContentTypeName, &CUpdateParamsFromRegistry::UpdateContentType,
         L"Forced ContentTypeName = Read\n"},
        {L"DetectedContentType", &CAPOPresetFileBase::DetectedContentTypeName,
         &CUpdateParamsFromRegistry::UpdateDetectedContentType, L"Forced DetectedContentTypeName = Read\n"},
    };
    for (const auto& c : cases) {
        Property& property = (*reader).*c.property;
        property.set(L"Own");
        // An empty value is present but says nothing, so it must not erase the name that the store
        // already has.
        ASSERT_TRUE(temp.SetString(keys.config, c.valueName, L""));
        ((*receiver).*c.update)(reader.get());
        EXPECT_EQ(property.value, L"Own") << c.valueName << ": an empty value is not taken";
        ASSERT_TRUE(temp.SetString(keys.config, c.valueName, L"Read"));
        // Begun after the update with the empty value, so the message it finds belongs to the
        // update that takes "Read".
        TraceCapture capture(reader->GetTraceTarget());
        ((*receiver).*c.update)(reader.get());
        EXPECT_EQ(property.value, L"Read") << c.valueName;
        EXPECT_TRUE(capture.Saw(c.message)) << c.valueName;
    }
}
