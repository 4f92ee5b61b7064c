// The endpoint lists over Wine's two endpoints, the change tag and the
// device events that move it.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/EndpointIDArray.h"
#include "controlapi/EndpointIDList.h"
#include "controlapi/EndpointPropertyKeys.h"
#include "dsphost/IOConfigPropertyKeys.h"

#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {
// Endpoint ids on Wine: "{0.0.<flow>.00000000}.{guid}".
constexpr wchar_t kRenderPrefix[] = L"{0.0.0.";
constexpr wchar_t kCapturePrefix[] = L"{0.0.1.";
constexpr uint64_t kNoTag = ~uint64_t{0};

// The opaque handle is the context's own address, so a plain cast is enough to look inside it. It
// holds only for handles that ZVAPOCOMAPI_InitializeAPI returned.
ZVAPOCOMAPI_APIContext* ContextOf(void* handle)
{
    return static_cast<ZVAPOCOMAPI_APIContext*>(handle);
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// One call of ZVAPOCOMAPI_GetEndpointIDs, its list copied and freed.
struct Listing {
    int result = 0;
    std::vector<std::wstring> ids;
};

// Asks for endpoints in every device state, so the result depends on the flow and the tag alone.
// The ids are copied into strings before the array is freed, so a Listing stays usable after the
// call. A null tag asks for the list without change tracking.
Listing List(void* api, unsigned flow, uint64_t* tag)
{
    Listing listing;
    unsigned count = 0;
    wchar_t** ids = nullptr;
    listing.result = ZVAPOCOMAPI_GetEndpointIDs(api, &count, &ids, flow, DEVICE_STATEMASK_ALL, tag);
    for (unsigned i = 0; i < count; ++i)
        listing.ids.push_back(ids[i]);
    // Also reached when nothing was listed: with a live context, freeing a count of 0 has to
    // succeed as well.
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpointIDs(api, static_cast<int>(count), ids), 1);
    return listing;
}

class EndpointList : public testing::Test {
protected:
    // The assignment sits inside the fatal assertion: if initialization fails, the test body is
    // skipped, while TearDown still runs with the null handle.
    void SetUp() override { ASSERT_NE(api = ZVAPOCOMAPI_InitializeAPI(), nullptr); }
    void TearDown() override { ZVAPOCOMAPI_FreeAPI(api); }
    ZVAPOCOMAPI_APIContext& Context() { return *ContextOf(api); }

    void* api = nullptr;
};
}

TEST_F(EndpointList, FlowsSelectWineRenderAndCaptureEndpoints)
{
    struct Case {
        unsigned flow;
        std::vector<const wchar_t*> prefixes;
    };
    // Flows 0, 1 and 2 are eRender, eCapture and eAll. 7 lies outside that enumeration and is
    // expected to list the same as 2 instead of failing.
    const Case cases[] = {
        {0, {kRenderPrefix}},
        {1, {kCapturePrefix}},
        {2, {kRenderPrefix, kCapturePrefix}},
        {7, {kRenderPrefix, kCapturePrefix}},
    };
    for (const Case& c : cases) {
        const Listing listing = List(api, c.flow, nullptr);
        EXPECT_EQ(listing.result, 1) << c.flow;
        // The exact size together with one match per prefix rules out duplicates and strangers:
        // flow 2 must give two ids, one for each prefix.
        ASSERT_EQ(listing.ids.size(), c.prefixes.size()) << c.flow;
        for (const wchar_t* prefix : c.prefixes) {
            size_t found = 0;
            for (const std::wstring& id : listing.ids)
                found += StartsWith(id, prefix) ? 1 : 0;
            EXPECT_EQ(found, 1u) << c.flow;
        }
    }
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), 0);
}

TEST_F(EndpointList, TheTagSuppressesAnUnchangedListUntilADeviceEvent)
{
    // A new context's tag is 1, so a caller starting from 0 differs from it, gets the full list
    // and has 1 written back.
    uint64_t tag = 0;
    EXPECT_EQ(List(api, 2, &tag).ids.size(), 2u);
    EXPECT_EQ(tag, 1u);
    // The returned tag: nothing changed, nothing returned, still success.
    Listing unchanged = List(api, 2, &tag);
    EXPECT_EQ(unchanged.result, 1);
    EXPECT_TRUE(unchanged.ids.empty());
    EXPECT_EQ(tag, 1u);

    // ~0 always lists and is left alone.
    uint64_t noTag = kNoTag;
    EXPECT_EQ(List(api, 2, &noTag).ids.size(), 2u);
    EXPECT_EQ(noTag, kNoTag);

    // A state change reaches the context through its notification client on
    // the dispatcher thread, as Windows would deliver it.
    const Listing render = List(api, 0, nullptr);
    // The id is used just below, so a missing endpoint has to end the test here.
    ASSERT_EQ(render.ids.size(), 1u);
    Context().NotificationClient()->OnDeviceStateChanged(render.ids[0].c_str(), DEVICE_STATE_ACTIVE);
    // The tag moves on another thread, so it is polled; a read straight after the call could still
    // see 1.
    ASSERT_TRUE(WaitUntil([&] { return Context().EndpointListTag() == 2; }, 10s));
    // The caller's tag is still 1 while the context is at 2, so the list comes back in full and
    // the tag catches up.
    EXPECT_EQ(List(api, 2, &tag).ids.size(), 2u);
    EXPECT_EQ(tag, 2u);
}

TEST_F(EndpointList, DeviceEventsMoveTheTagForTheListAndTheConfigurationKeys)
{
    // The same property set as the form factor under another pid: comparing the fmtid alone would
    // move the tag for it.
    const PROPERTYKEY otherFormFactorPid = {PKEY_AudioEndpoint_FormFactor.fmtid, 1};
    const PROPERTYKEY otherDriverPid = {PKEY_ZDDRV_Headphone_Mode.fmtid, 2};
    struct Case {
        const char* what;
        // A plain function pointer, so the handlers in the table must be lambdas without captures;
        // what they need arrives through the parameters.
        void (*event)(ZVAPOCOMAPI_APIContext&, const PROPERTYKEY&);
        PROPERTYKEY key;
        uint64_t moves;
    };
    // Shared by all property cases, with the key taken from the case. The id names no real
    // endpoint, and the tag is expected to move all the same.
    const auto property = [](ZVAPOCOMAPI_APIContext& c, const PROPERTYKEY& key) {
        c.OnPropertyValueChanged(L"{0.0.0.00000000}.{some}", key);
    };
    const Case cases[] = {
        {"added", [](ZVAPOCOMAPI_APIContext& c, const PROPERTYKEY&) { c.OnDeviceAdded(L"x"); }, {}, 1},
        {"removed", [](ZVAPOCOMAPI_APIContext& c, const PROPERTYKEY&) { c.OnDeviceRemoved(L"x"); }, {}, 1},
        {"state", [](ZVAPOCOMAPI_APIContext& c, const PROPERTYKEY&) { c.OnDeviceStateChanged(L"x", 4); }, {}, 1},
        {"default device",
         [](ZVAPOCOMAPI_APIContext& c, const PROPERTYKEY&) { c.OnDefaultDeviceChanged(eRender, eConsole, L"x"); },
         {},
         0},
        {"form factor", property, PKEY_AudioEndpoint_FormFactor, 1},
        {"driver pid 1", property, PKEY_ZDDRV_RedirectHeadphone_Enable, 1},
        {"driver pid 4", property, PKEY_ZDDRV_Headphone_Mode, 1},
        {"driver pid 6", property, PKEY_ZDDRV_Internal_Speaker_Mode, 1},
        {"driver pid 2", property, otherDriverPid, 0},
        {"form factor set, pid 1", property, otherFormFactorPid, 0},
        {"info line", property, PKEY_AudioEndpoint_InfoLine, 0},
    };
    for (const Case& c : cases) {
        // The handlers are called directly on the context and not through its notification client,
        // so the tag can be compared at once. It keeps growing from case to case, hence the
        // difference and not a fixed value.
        const uint64_t before = Context().EndpointListTag();
        c.event(Context(), c.key);
        EXPECT_EQ(Context().EndpointListTag() - before, c.moves) << c.what;
    }
}

TEST_F(EndpointList, NullOutputsFailWithoutTouchingTheOthers)
{
    unsigned count = 5;
    // A non-null start value, so that the null expected below can only come from the export
    // clearing the output it was given. The 5 in count serves the same purpose for the second
    // call.
    wchar_t** ids = reinterpret_cast<wchar_t**>(&count);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointIDs(api, nullptr, &ids, 2, DEVICE_STATEMASK_ALL, nullptr), 0);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointIDsEx(api, &count, nullptr, 2, DEVICE_STATEMASK_ALL, 0, nullptr), 0);
    EXPECT_EQ(count, 0u);
    // With a live context a null array is nothing to free and counts as success, even with a count
    // of 3.
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpointIDs(api, 3, nullptr), 1);
}

TEST(EndpointIDArray, GrowsByHalfKeepingItsEntries)
{
    CEndpointIDArray list;
    ASSERT_TRUE(list.Allocate());
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 10; ++i) {
        // The order matters: MakeRoom grows the array when it is full, NextSlot gives the address
        // of the first unused entry, and Keep counts that entry once it is filled.
        ASSERT_TRUE(list.MakeRoom());
        capacities.push_back(list.Capacity());
        const std::wstring text = L"id" + std::to_wstring(i);
        // One character more than the text, for the terminator that wcscpy writes. The list takes
        // the string over, so the test does not free it on its own.
        auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
        wcscpy(copy, text.c_str());
        *list.NextSlot() = copy;
        list.Keep();
    }
    // Half is added when the array is full, rounded up: 4 + 2 = 6 at the fifth entry, 6 + 3 = 9 at
    // the seventh, and 9 + 4.5 gives 14 at the tenth.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 4, 4, 4, 6, 6, 9, 9, 9, 14}));
    UINT count = 0;
    wchar_t** ids = nullptr;
    // From here the caller owns the array and its strings, and releases both through
    // FreeEndpointIDArray.
    list.HandOut(&count, &ids);
    ASSERT_EQ(count, 10u);
    for (UINT i = 0; i < count; ++i)
        EXPECT_EQ(std::wstring(ids[i]), L"id" + std::to_wstring(i));
    FreeEndpointIDArray(static_cast<int>(count), ids);
}

TEST(InfoLineMarkers, FindTheMakersUSBDriversExactly)
{
    struct Case {
        const wchar_t* infoLine;
        bool usb, usb2;
    };
    // A marker may stand anywhere in the text and both may occur together, but the case must match
    // and the ending must be the whole ".sysfx". Null and empty texts have neither.
    const Case cases[] = {
        {nullptr, false, false},
        {L"", false, false},
        {L"Speakers (High Definition Audio)", false, false},
        {L"@%SystemRoot%\\system32\\drivers\\ktusbaudio.sysfx,#1", true, false},
        {L"ktusb2audio.sysfx", false, true},
        {L"ktusbaudio.sysfx;ktusb2audio.sysfx", true, true},
        {L"KTUSBAUDIO.SYSFX", false, false},
        {L"ktusbaudio.sys", false, false},
    };
    for (const Case& c : cases) {
        const InfoLineMarkers markers = FindInfoLineMarkers(c.infoLine);
        EXPECT_EQ(markers.isKTUSBAudio, c.usb) << (c.infoLine ? c.infoLine : L"(null)");
        EXPECT_EQ(markers.isKTUSB2Audio, c.usb2) << (c.infoLine ? c.infoLine : L"(null)");
    }
}

// A list handed out stays the caller's to free after its API context has gone.
TEST(EndpointIDs, AListStaysFreeableAfterItsContextIsFreed)
{
    void* api = ZVAPOCOMAPI_InitializeAPI();
    ASSERT_NE(api, nullptr);
    unsigned count = 0;
    wchar_t** ids = nullptr;
    ASSERT_EQ(ZVAPOCOMAPI_GetEndpointIDs(api, &count, &ids, eAll, DEVICE_STATEMASK_ALL, nullptr), 1);
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ZVAPOCOMAPI_FreeAPI(api), 1);
    // The context is gone, yet a list given with its old handle is still released and reported as
    // success. Without a list the handle alone decides, which is why the next call gives 0.
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpointIDs(api, static_cast<int>(count), ids), 1);
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpointIDs(api, 0, nullptr), 0) << "without a list, the handle is refused";
}
