// The change notification exports between real processes on Wine's render
// endpoint seeded as the product's: a parameter another process writes
// arrives in both record forms, a content type another process receives
// from its endpoint's property store arrives as a configuration change, a
// killed client is dropped; and within one process: Start, Cancel, polls,
// time-outs, and endpoints freed while a receive runs on them.
#include "ZVAPOCOMAPI.h"

#include "controlapi/EndpointContext.h"
#include "store/EndpointPropertyKeys.h"
#include "store/UpdateParamsFromRegistry.h"
#include "zvdsplib/GuidText.h"

#include "tests/controlapi/ChangeReceiveSupport.h"
#include "tests/controlapi/ProductEndpoint.h"
#include "tests/store/RegistryValues.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NamedMutexOpens.h"
#include "tests/support/TestRole.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
using Receiver = CUpdateParamsFromRegistry;

const PROPERTYKEY kEFXContentType = {ZVAPO_ContentTypePropertySet, 3};

}  // namespace

// args: device key, source file, opened, then one event per write.
ZV_TEST_ROLE(bass_writer)
{
    // Opens the parent's seeded device by its key. The return code names the step that failed: 1
    // the set-up, 2 an event that did not come, 3 a refused write.
    CProductEndpoint device(args.at(0));
    COpenEndpoint open(device.Id());
    if (!device.Ok() || !open.ok)
        return 1;
    // The file has to be complete before the event is set, since the parent reads it as soon as
    // the event wakes it.
    WriteText(args.at(1), CGuidText(open.source).get());
    NamedEvent(args.at(2)).Set();
    for (const float value : {0.5f, 0.25f}) {
        // Each write waits for an event of its own, 0.5 for argument 3 and 0.25 for argument 4, so
        // the parent can choose the receive form for each. Both values are exact in binary, so
        // comparing them with == holds.
        if (!NamedEvent(args.at(value == 0.5f ? 3 : 4)).Wait())
            return 2;
        if (ZVAPOCOMAPI_SetUserParameter(open.endpoint, USER_PARAM_ID_BASS_LEVEL, value) != 1)
            return 3;
    }
    return 0;
}

TEST(ChangeNotifications, AnotherProcesssBassArrivesInBothRecordForms)
{
    CProductEndpoint device;
    ASSERT_TRUE(device.Ok());
    COpenEndpoint reader(device.Id());
    ASSERT_TRUE(reader.ok);
    const std::wstring sourceFile = TempPath();
    const std::wstring opened = UniqueName(), first = UniqueName(), second = UniqueName();
    NamedEvent openedEvent(opened), firstEvent(first), secondEvent(second);
    ChildProcess writer;
    ASSERT_TRUE(writer.Start(L"bass_writer", {device.Key(), sourceFile, opened, first, second}));
    ASSERT_TRUE(openedEvent.Wait());
    GUID writerSource{};
    // The records carry the source as 16 raw bytes, so the text form from the file is parsed
    // before it can be compared.
    ASSERT_EQ(CLSIDFromString(ReadText(sourceFile).c_str(), &writerSource), S_OK);
    DeleteFileW(sourceFile.c_str());
    // Comes after the writer has opened, so that changes pending up to here are out of the way and
    // the receives below can insist on exactly one record.
    Drain(reader.endpoint);
    CConfigReceiveLoop config(reader.endpoint);

    // The extended form: the user parameter and its value with the record.
    ASSERT_TRUE(ReceiverWaits(reader.endpoint, Receiver::Event::ConfigReceiverWaiting));
    // Set before the receive is entered, so the write may land before or during its wait. It has
    // to be delivered either way, within ten seconds.
    firstEvent.Set();
    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveParamChangeEx(reader.endpoint, &records, &size, &count, 10000, 0), 1);
    ASSERT_EQ(count, 1u);
    // One header followed by the parameter's own data, here a 4-byte float.
    ASSERT_EQ(size, sizeof(_ZVAPOCOMAPI_ParamChangeRecordEx) + 4);
    _ZVAPOCOMAPI_ParamChangeRecordEx ex;
    std::memcpy(&ex, records, sizeof(ex));
    EXPECT_EQ(std::memcmp(ex.sourceId, &writerSource, 16), 0);
    EXPECT_EQ(ex.componentId, 3);
    EXPECT_EQ(ex.paramId, -12);
    EXPECT_EQ(ex.channel, -1);
    EXPECT_EQ(ex.dataSize, 4u);
    EXPECT_EQ(ex.clientValue, 0u);
    EXPECT_EQ(ex.userParamId, USER_PARAM_ID_BASS_LEVEL);
    EXPECT_FLOAT_EQ(ex.userValue, 0.5f);
    float gain;
    std::memcpy(&gain, records + sizeof(ex), sizeof(gain));
    // The data holds the converted gain, while `userValue` keeps the level as it was set: 0.5
    // stands for -10 dB, which is 10^-0.5 or about 0.316.
    EXPECT_NEAR(gain, std::pow(10.0f, -10.0f / 20.0f), 1e-6);

    // The plain form: 48 bytes before the value.
    ASSERT_TRUE(ReceiverWaits(reader.endpoint, Receiver::Event::ConfigReceiverWaiting));
    secondEvent.Set();
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveParamChange(reader.endpoint, &records, &size, &count, 10000, 0), 1);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(size, sizeof(_ZVAPOCOMAPI_ParamChangeRecord) + 4);
    _ZVAPOCOMAPI_ParamChangeRecord plain;
    std::memcpy(&plain, records, sizeof(plain));
    EXPECT_EQ(std::memcmp(plain.sourceId, &writerSource, 16), 0);
    EXPECT_EQ(plain.componentId, 3);
    EXPECT_EQ(plain.paramId, -12);
    EXPECT_EQ(plain.dataSize, 4u);
    std::memcpy(&gain, records + sizeof(plain), sizeof(gain));
    // Half the level is another 10 dB down: 0.25 gives -20 dB, a gain of 0.1.
    EXPECT_NEAR(gain, std::pow(10.0f, -20.0f / 20.0f), 1e-6);
    // A return of 0 also confirms that both writes were accepted.
    EXPECT_EQ(writer.Wait(), 0);
}

// args: device key, opened, go, written.
ZV_TEST_ROLE(content_type_writer)
{
    // Return codes: 1 the set-up, 2 no go event, 3 the store refused the value, 4 the content type
    // did not reach the registry.
    CProductEndpoint device(args.at(0));
    COpenEndpoint open(device.Id(), 1);
    if (!device.Ok() || !open.ok)
        return 1;
    NamedEvent(args.at(1)).Set();
    if (!NamedEvent(args.at(2)).Wait())
        return 2;
    // As Windows reports a content type written into the endpoint's store.
    if (!device.Seed().SetString(kEFXContentType, L"Movie"))
        return 3;
    const std::wstring configKey = device.ConfigKey(L"EFX");
    // Success is judged by the registry: the predicate holds once ContentType under the EFX
    // configuration key reads Movie, the value the parent's receive is to report.
    const bool written = NotifyPropertyChange(open.api, device.Id(), kEFXContentType, [&] {
        const auto value = ReadRaw(HKEY_LOCAL_MACHINE, configKey, L"ContentType");
        return value && value->AsText() == L"Movie";
    });
    return written ? 0 : 4;
}

TEST(ChangeNotifications, AContentTypeAnotherProcessReceivedArrivesAndTheEndpointFollows)
{
    CProductEndpoint device;
    ASSERT_TRUE(device.Ok());
    COpenEndpoint reader(device.Id());
    ASSERT_TRUE(reader.ok);
    const std::wstring opened = UniqueName(), go = UniqueName();
    NamedEvent openedEvent(opened), goEvent(go);
    ChildProcess writer;
    ASSERT_TRUE(writer.Start(L"content_type_writer", {device.Key(), opened, go}));
    ASSERT_TRUE(openedEvent.Wait());
    // Done between the writer's opening and its go event, so that the new content type is the one
    // change left to report.
    Drain(reader.endpoint);
    goEvent.Set();

    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    unsigned size = 0;
    // The message is built only if the assertion fails. It then gives the writer a second to end,
    // so that its return code shows which step stopped it.
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(reader.endpoint, &names, &values, &size, 20000, 0), 1)
        << "writer: " << writer.Wait(1000);
    // Each name in the list ends with a newline, the last one too.
    EXPECT_STREQ(names, L"ContentType\n");
    const std::wstring text = L"Movie";
    // A value is a 4-byte length followed by its bytes, terminator included: "Movie" takes (5 + 1)
    // * 2 = 12 bytes, so the whole buffer is 16.
    const uint32_t bytes = static_cast<uint32_t>((text.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(size, 4 + bytes);
    uint32_t count;
    std::memcpy(&count, values, 4);
    EXPECT_EQ(count, bytes);
    EXPECT_EQ(std::memcmp(values + 4, text.c_str(), bytes), 0);
    // The receive does more than report: it moves the reader's own context to the new content
    // type, and its parameter key becomes the one for Movie.
    ZVAPOCOMAPI_EndpointContext& context = EndpointOf(reader.endpoint);
    EXPECT_EQ(context.ContentTypeName.value, L"Movie");
    EXPECT_EQ(context.ParamRegKeyName.value, device.ParamKey(L"EFX", L"ZVPLLS", L"Movie"));
    EXPECT_EQ(writer.Wait(), 0);
}

// args: device key, source file, opened. Holds a value of its own until killed.
ZV_TEST_ROLE(transient_client)
{
    CProductEndpoint device(args.at(0));
    COpenEndpoint open(device.Id());
    if (!device.Ok() || !open.ok)
        return 1;
    const uint8_t value = 3;
    // Component and parameter decide where the parent looks: the key 5\Data, under the value name
    // "143," followed by this client's source id.
    if (ZVAPOCOMAPI_SetUserParameterEx(open.endpoint, 5, 143, -1, &value, 1, 0, 1, nullptr, nullptr) != 1)
        return 2;
    WriteText(args.at(1), CGuidText(open.source).get());
    // Set only after the value and the file are written, because the parent checks both at once.
    NamedEvent(args.at(2)).Set();
    // Does not return, so no destructor gets to free the endpoint. The kill leaves the client's
    // entry and value behind, which is the state the parent wants to see cleared.
    Sleep(INFINITE);
    return 0;
}

// args: device key, opened. Waits in a parameter receive until killed.
ZV_TEST_ROLE(blocked_reader)
{
    CProductEndpoint device(args.at(0));
    COpenEndpoint open(device.Id());
    if (!device.Ok() || !open.ok)
        return 1;
    CConfigReceiveLoop config(open.endpoint);
    NamedEvent(args.at(1)).Set();
    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    // Whatever a receive returns, the next one follows, so the process ends only by being killed.
    for (;;)
        ZVAPOCOMAPI_ReceiveParamChange(open.endpoint, &records, &size, &count, INFINITE, 0);
}

TEST(ChangeNotifications, AKilledClientIsDroppedWithItsValuesAndAKilledReaderStopsNoWriter)
{
    CProductEndpoint device;
    ASSERT_TRUE(device.Ok());
    COpenEndpoint reader(device.Id());
    ASSERT_TRUE(reader.ok);
    // Clients are listed by source id in one key, while their own values lie under the component's
    // Data key. A dropped client has to vanish from both.
    const std::wstring clients = device.ConfigKey(L"EFX") + L"\\Clients";
    const std::wstring data = device.ParamKey(L"EFX", L"ZVPLLS", L"AnyContent") + L"\\5\\Data";

    // Two clients with a value of their own each; one is killed.
    std::wstring sources[2];
    ChildProcess children[2];
    for (int i = 0; i < 2; ++i) {
        const std::wstring file = TempPath(), opened = UniqueName();
        NamedEvent openedEvent(opened);
        ASSERT_TRUE(children[i].Start(L"transient_client", {device.Key(), file, opened}));
        ASSERT_TRUE(openedEvent.Wait());
        sources[i] = ReadText(file);
        DeleteFileW(file.c_str());
        // Checked while both clients live; without this the later checks for absence could pass on
        // entries that never existed.
        ASSERT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, clients, sources[i])) << i;
        ASSERT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, data, L"143," + sources[i])) << i;
    }
    children[0].Kill();
    // The role itself returns 0, 1 or 2, so 97 tells the kill apart from an ordinary end.
    ASSERT_EQ(children[0].Wait(), 97);
    // A client's mutex carries its source id as its name. Windows closes the handles of a dead
    // process, and the name goes with the last handle, so it opens only while the client lives.
    EXPECT_FALSE(NamedMutexOpens(L"Global\\" + sources[0]));
    EXPECT_TRUE(NamedMutexOpens(L"Global\\" + sources[1]));

    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    // The reader, a third client, polls once with the force flag set. After it the dead client's
    // entry and value must be gone and those of the living one untouched.
    ZVAPOCOMAPI_ReceiveParamChange(reader.endpoint, &records, &size, &count, 0, 1);
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, clients, sources[0]));
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, data, L"143," + sources[0]));
    EXPECT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, clients, sources[1]));
    EXPECT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, data, L"143," + sources[1]));
    children[1].Kill();

    // A reader killed while it waits leaves the tree to the writers.
    const std::wstring opened = UniqueName();
    NamedEvent openedEvent(opened);
    ChildProcess blocked;
    ASSERT_TRUE(blocked.Start(L"blocked_reader", {device.Key(), opened}));
    ASSERT_TRUE(openedEvent.Wait());
    blocked.Kill();
    ASSERT_EQ(blocked.Wait(), 97);
    // If the reader's death left the tree locked, this write from another process would hang or
    // fail. The value is read back to show that it arrived.
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameter(reader.endpoint, USER_PARAM_ID_BASS_LEVEL, 0.75f), 1);
    EXPECT_FLOAT_EQ(ZVAPOCOMAPI_GetUserParameter(reader.endpoint, USER_PARAM_ID_BASS_LEVEL), 0.75f);
}

namespace {
class OneProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.Ok());
        ASSERT_TRUE(open.ok);
        // Takes in what is pending, so that an unforced receive in a test really waits instead of
        // returning at once.
        Drain(open.endpoint);
    }

    // A waiting receive of parameters, on a thread of its own; its result
    // once it returns.
    std::thread WaitingReceive(std::atomic<int>& result, unsigned timeoutMs)
    {
        // -1 stands for a receive that is still running, since the receive itself returns 0 or 1
        // here. It is set before the thread starts so that it cannot overwrite the result.
        result = -1;
        // The thread refers to `result` and to the fixture, so the caller has to join it before
        // either goes away.
        return std::thread([this, &result, timeoutMs] {
            const unsigned char* records = nullptr;
            unsigned size = 0, count = 0;
            result = ZVAPOCOMAPI_ReceiveParamChange(open.endpoint, &records, &size, &count, timeoutMs, 0);
        });
    }

    // Must stay before `open`, which is initialised from its id and is closed before the device
    // goes.
    CProductEndpoint device;
    COpenEndpoint open{device.Id()};
};
}  // namespace

TEST_F(OneProcess, CancelEndsAWaitAndHoldsUntilStartWhilePollsStillCheck)
{
    void* endpoint = open.endpoint;
    std::atomic<int> result{-1};
    std::thread waiting = WaitingReceive(result, INFINITE);
    // The cancel has to meet a receive that is already waiting; the case where the cancel comes
    // first is checked further down.
    ASSERT_TRUE(ReceiverWaits(endpoint, Receiver::Event::ParamReceiverWaiting));
    EXPECT_EQ(ZVAPOCOMAPI_CancelReceiveParamChange(endpoint), 1);
    // Polled with a limit before the join: with an infinite time-out, joining a receive that
    // missed the cancel would never return.
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }, 10s));
    waiting.join();
    EXPECT_EQ(result, 0);

    // Cancelled, a waiting receive returns at once; a poll still checks.
    waiting = WaitingReceive(result, INFINITE);
    // No new cancel was sent. The earlier one still holds, so even an infinite time-out ends at
    // once with 0.
    EXPECT_TRUE(WaitUntil([&] { return result != -1; }, 10s));
    waiting.join();
    EXPECT_EQ(result, 0);
    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    // A time-out of 0 makes this a poll, and the last argument forces it to report values that
    // have not changed. The standing cancel stops neither.
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 0, 1), 1);
    EXPECT_GT(count, 0u) << "a forced poll reads every value";

    // After Start it waits again, here until its time-out.
    EXPECT_EQ(ZVAPOCOMAPI_StartReceiveParamChange(endpoint), 1);
    // The out values still hold the results of the forced poll, so the null and 0 below show that
    // a time-out clears them.
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 50, 0), 0);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);

    // The configuration receive the same way.
    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 50, 0), 0);
    EXPECT_EQ(ZVAPOCOMAPI_CancelReceiveConfigChange(endpoint), 1);
    // Here the cancel precedes the receive. It has to be remembered, or this call would wait for
    // ever.
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, INFINITE, 0), 0);
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 0, 1), 1);
    EXPECT_NE(std::wstring(names).find(L"IOConfig\n"), std::wstring::npos) << "a forced poll reports every value";
    EXPECT_EQ(ZVAPOCOMAPI_StartReceiveStateChange(endpoint), 1);
    EXPECT_EQ(ZVAPOCOMAPI_CancelReceiveStateChange(endpoint), 1);
    EXPECT_EQ(ZVAPOCOMAPI_StartReceiveStateChange(endpoint), 1);
}

TEST_F(OneProcess, AChangeFoundBeforeTheWaitIsDeliveredWhenTheKeyNamesChangedToo)
{
    void* endpoint = open.endpoint;
    // Another process's content type, as its store writes it.
    const std::wstring configKey = device.ConfigKey(L"EFX");
    // The size is in bytes and includes the terminator: 6 characters of 2 bytes, 12 in all.
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, configKey.c_str(), L"ContentType", REG_SZ, L"Voice", sizeof(L"Voice")),
        ERROR_SUCCESS);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Follows the value it belongs to. The performance counter is common to all processes, so its
    // ticks can be compared between writer and reader.
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, configKey.c_str(), L"WriteTime", REG_QWORD, &now.QuadPart, 8),
              ERROR_SUCCESS);
    // The store's key names changed meanwhile, as they do when it applies
    // a configuration.
    CRefPtr<Receiver> receiver;
    EndpointOf(endpoint).GetUpdateParamsFromRegistry(receiver);
    // The receive now starts with two things outstanding, a changed value and changed key names.
    // Handling the second must not swallow the first; a lost change would show as a ten-second
    // wait and a result of 0.
    receiver->OnKeyNamesChanged();
    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    unsigned size = 0;
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 10000, 0), 1);
    EXPECT_STREQ(names, L"ContentType\n");
    EXPECT_EQ(EndpointOf(endpoint).ContentTypeName.value, L"Voice");
}

TEST_F(OneProcess, APollWhileAnotherParameterReceiveRunsReturnsAtOnce)
{
    void* endpoint = open.endpoint;
    TestEvent release;
    std::atomic<bool> holding{false};
    std::thread other([&] {
        // Stands in for a running parameter receive by holding the same lock, so that the test
        // decides how long it is held.
        CCriticalSectionLock lock(EndpointOf(endpoint).ReceiveLock(ZVAPOCOMAPI_EndpointContext::kParamReceive), false,
                                  ZV_CS_FILE, ZV_CS_LINE);
        holding = true;
        // The limit lets the thread end even if the event is never set.
        release.Wait(10000);
    });
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }, 10s));
    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    // Even a forced poll, which otherwise reports every value, gives 0 while the lock is taken,
    // and does not wait for it.
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 0, 1), 0);
    release.Set();
    other.join();
    // The join has ended the thread's lock scope. The same call now succeeds, so the 0 above came
    // from the lock alone.
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 0, 1), 1);
}

TEST_F(OneProcess, NoDataArrivesAndTheStateReceiveReportsParametersAlone)
{
    void* endpoint = open.endpoint;
    EXPECT_EQ(ZVAPOCOMAPI_StartReceiveDataChange(endpoint), 1);
    // Set to its own address, and the counts to 7, so that the checks below can tell untouched
    // outputs from cleared ones. The parameter receive, by contrast, clears its outputs on a
    // time-out.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(&data);
    unsigned size = 7, blocks = 7;
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveDataChange(endpoint, &data, &size, &blocks, 0, 1), 0);
    EXPECT_EQ(data, reinterpret_cast<const unsigned char*>(&data));
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(ZVAPOCOMAPI_CancelReceiveDataChange(endpoint), 1);

    // A value of a raw parameter that stands for no user parameter.
    const uint8_t value = 9;
    ASSERT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 7, 3, -1, &value, 1, 0, 0, nullptr, nullptr), 1);
    CRefPtr<Receiver> receiver;
    EndpointOf(endpoint).GetUpdateParamsFromRegistry(receiver);
    // Not this endpoint's own write: a receiver forgets its write times.
    receiver->ResetLastParamTime();
    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    unsigned valuesSize = 0;
    const unsigned char* records = nullptr;
    unsigned recordsSize = 0, count = 0;
    // Unforced and without waiting: the value is found because the receiver has forgotten the
    // write times. One call covers both kinds of change, and the half with nothing to report comes
    // back as null and size 0.
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveStateChange(endpoint, &names, &values, &valuesSize, &records, &recordsSize, &count, 0,
                                             0),
              1);
    EXPECT_EQ(names, nullptr) << "no configuration change";
    EXPECT_EQ(valuesSize, 0u);
    EXPECT_GT(count, 0u);
    // Forced, since the state receive has just taken in the change and an unforced poll could miss
    // it.
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveParamChangeEx(endpoint, &records, &recordsSize, &count, 0, 1), 1);
    bool found = false;
    for (size_t at = 0; at < recordsSize;) {
        // Records follow each other without padding. The value above is a single byte, so a record
        // after it starts at an unaligned offset; the header is therefore copied out and not read
        // in place.
        _ZVAPOCOMAPI_ParamChangeRecordEx ex;
        std::memcpy(&ex, records + at, sizeof(ex));
        if (ex.componentId == 7 && ex.paramId == 3) {
            found = true;
            // A parameter without a user counterpart carries -1 in both user fields.
            EXPECT_EQ(ex.userParamId, -1);
            EXPECT_EQ(ex.userValue, -1.0f);
        }
        // The step depends on each record's own data size, so records of different lengths can
        // share the buffer.
        at += sizeof(ex) + ex.dataSize;
    }
    EXPECT_TRUE(found);
}

// Freeing an endpoint, or its API context, ends every receive that waits on
// it without a time-out: each returns 0 at once, and with the last of them
// the endpoint goes, its client registration with it.
TEST(ChangeNotifications, FreeingAnEndpointEndsTheReceivesWaitingOnIt)
{
    CProductEndpoint device;
    ASSERT_TRUE(device.Ok());
    const std::wstring clients = device.ConfigKey(L"EFX") + L"\\Clients";
    for (const bool freeTheAPI : {false, true}) {
        COpenEndpoint open(device.Id());
        ASSERT_TRUE(open.ok);
        const std::wstring source = EndpointOf(open.endpoint).GetSourceIDText();
        ASSERT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, clients, source));
        Drain(open.endpoint);
        std::atomic<int> results{0};
        std::atomic<int> returned{0};
        TestEvent allReturned;
        const auto receive = [&](auto&& call) {
            return std::thread([&, call] {
                results += call(open.endpoint);
                if (++returned == 3)
                    allReturned.Set();
            });
        };
        std::thread config = receive([](void* endpoint) {
            const wchar_t* names = nullptr;
            const unsigned char* values = nullptr;
            unsigned size = 0;
            return ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, INFINITE, 0);
        });
        std::thread params = receive([](void* endpoint) {
            const unsigned char* records = nullptr;
            unsigned size = 0, count = 0;
            return ZVAPOCOMAPI_ReceiveParamChangeEx(endpoint, &records, &size, &count, INFINITE, 0);
        });
        ASSERT_TRUE(ReceiverWaits(open.endpoint, Receiver::Event::ConfigReceiverWaiting));
        ASSERT_TRUE(ReceiverWaits(open.endpoint, Receiver::Event::ParamReceiverWaiting));
        // Behind the two: it waits for their receive locks.
        std::thread state = receive([](void* endpoint) {
            const wchar_t* names = nullptr;
            const unsigned char *values = nullptr, *records = nullptr;
            unsigned valuesSize = 0, recordsSize = 0, count = 0;
            return ZVAPOCOMAPI_ReceiveStateChange(endpoint, &names, &values, &valuesSize, &records, &recordsSize,
                                                  &count, INFINITE, 0);
        });
        Sleep(50);
        if (freeTheAPI)
            EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(std::exchange(open.api, nullptr)), 1);
        else
            EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(open.endpoint), 1);
        if (!allReturned.Wait(1000)) {
            ADD_FAILURE() << "receives outlive their endpoint (API freed: " << freeTheAPI << ")";
            TerminateProcess(GetCurrentProcess(), 1);
        }
        config.join();
        params.join();
        state.join();
        EXPECT_EQ(results, 0);
        EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, clients, source)) << "registration, API freed: " << freeTheAPI;
    }
}

TEST(ChangeNotifications, EndpointsFreedWhileReceivesAndExportsRunOnThem)
{
    CProductEndpoint device;
    ASSERT_TRUE(device.Ok());
    // The count to return to at the end; the product device stays open throughout, so it does not
    // disturb the comparison.
    const size_t handles = LiveHandles();
    // Two frees race while a third thread waits in a receive on the endpoint.
    for (int round = 0; round < 3; ++round) {
        COpenEndpoint open(device.Id());
        ASSERT_TRUE(open.ok);
        std::atomic<int> received{-1};
        std::thread receive([&] {
            const unsigned char* records = nullptr;
            unsigned size = 0, count = 0;
            // The time-out of 300 ms ends the receive even if the free does not wake it. Its
            // result is 0 in both cases.
            received = ZVAPOCOMAPI_ReceiveParamChange(open.endpoint, &records, &size, &count, 300, 0);
        });
        // The frees start only once the receive is known to wait, so that they hit an endpoint in
        // use.
        ASSERT_TRUE(ReceiverWaits(open.endpoint, Receiver::Event::ParamReceiverWaiting));
        std::atomic<int> frees{0};
        std::thread secondFree([&] { frees += ZVAPOCOMAPI_FreeEndpoint(open.endpoint); });
        frees += ZVAPOCOMAPI_FreeEndpoint(open.endpoint);
        secondFree.join();
        receive.join();
        // Each free adds its result, so a sum of 1 means that exactly one of the two succeeded and
        // the other was turned away.
        EXPECT_EQ(frees, 1);
        EXPECT_EQ(received, 0);
        EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(open.endpoint), 0);
    }

    // The API context freed while other threads use its endpoint.
    std::atomic<void*> current{nullptr};
    std::atomic<bool> done{false};
    const auto useEndpoint = [&] {
        while (!done) {
            // Read once per pass, so a whole pass may work on a handle freed in the meantime;
            // before the first round it is null. Results go unchecked because calls may fail at
            // any point. What counts is that they return.
            void* endpoint = current.load();
            VARIANT value;
            // The VARIANT is not initialised here, so it may be cleared only after a call that
            // reports having filled it.
            if (ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, nullptr, 0, &value))
                VariantClear(&value);
            ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL);
            ZVAPOCOMAPI_SetUserParameter(endpoint, USER_PARAM_ID_POWER_ON, 1.0f);
            const unsigned char* records = nullptr;
            unsigned size = 0, count = 0;
            // A poll without waiting, so that the loop soon sees `done`.
            ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 0, 0);
            ZVAPOCOMAPI_GetLastError(endpoint);
        }
    };
    std::thread user1(useEndpoint), user2(useEndpoint);
    for (int round = 0; round < 10; ++round) {
        void* api = ZVAPOCOMAPI_InitializeAPIEx(0);
        void* endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0);
        ASSERT_NE(endpoint, nullptr);
        ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
        // Published only after the APO type is set, so the other threads do not meet a
        // half-prepared endpoint.
        current = endpoint;
        // Gives the other threads time to be inside calls on this endpoint when its context is
        // freed.
        Sleep(10);
        EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(api), 1);
        // The endpoint was not freed by itself: it went with its API context, and its handle no
        // longer passes the check.
        EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(endpoint), 0);
    }
    done = true;
    user1.join();
    user2.join();
    // Compared only after both threads have ended, since their calls could still hold handles. A
    // handle left over by any round of either loop would raise the count.
    EXPECT_EQ(LiveHandles(), handles);
}
