// Endpoints of Wine's two audio devices opened, freed and configured
// through the exports: handles and their API contexts, the built-in
// properties, the audio client, the APO type, and the product's APO module
// in hardware-only mode.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/EndpointContext.h"

#include "tests/controlapi/ApoDoubleRecorder.h"
#include "tests/controlapi/LiveContexts.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/ScopedPlatformSeams.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {
// The first endpoint of a flow (0 render, 1 capture), as the list gives it.
std::wstring FirstEndpointID(void* api, unsigned flow)
{
    // An empty string stands for both a failed call and an empty list; SetUp turns either into a
    // failure.
    unsigned count = 0;
    wchar_t** ids = nullptr;
    if (!ZVAPOCOMAPI_GetEndpointIDs(api, &count, &ids, flow, DEVICE_STATEMASK_ALL, nullptr) || count == 0)
        return {};
    // Copied before the list is freed, since the pointer dies with it.
    const std::wstring id = ids[0];
    ZVAPOCOMAPI_FreeEndpointIDs(api, static_cast<int>(count), ids);
    return id;
}

class WineEndpoints : public testing::Test {
protected:
    void SetUp() override
    {
        // When an ASSERT in SetUp fails, GoogleTest skips the test body but still runs TearDown.
        ASSERT_NE(api = ZVAPOCOMAPI_InitializeAPIEx(0), nullptr);
        render = FirstEndpointID(api, 0);
        capture = FirstEndpointID(api, 1);
        ASSERT_FALSE(render.empty());
        ASSERT_FALSE(capture.empty());
    }
    void TearDown() override { ZVAPOCOMAPI_FreeAPI(api); }

    void* api = nullptr;
    std::wstring render;
    std::wstring capture;
};
}  // namespace

TEST_F(WineEndpoints, BothEndpointsOpenAndFreeWhileTheirAPIContextStays)
{
    GUID instance{};
    void* out = ZVAPOCOMAPI_GetEndpointEx(api, render.c_str(), 0, &instance);
    void* in = ZVAPOCOMAPI_GetEndpoint(api, capture.c_str(), 0);
    ASSERT_TRUE(out && in);
    EXPECT_NE(out, in);
    // The instance GUID given out on opening is the endpoint's source id.
    EXPECT_TRUE(IsEqualGUID(instance, EndpointOf(out).GetSourceID()));
    // Each handle passes only the check for its own kind, so an endpoint cannot be used where an
    // API context is expected.
    for (void* endpoint : {out, in}) {
        EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(endpoint), 1);
        EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(endpoint), 0);
    }
    // An endpoint's errors are its API context's.
    ZVAPOCOMAPI_SetLastError(out, -3);
    // The -3 was stored through the render endpoint and is read here through the API handle, then
    // through the other endpoint: all three share one error slot.
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), -3);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(in), -3);

    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(out), 1);
    // A successful free writes 0 over the -3 stored above.
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), 0);
    EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(out), 0);
    // The handle is looked up, not trusted, so freeing it twice returns 0. The checks that follow
    // show that the API context and the other endpoint are unaffected.
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(out), 0);
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(api), 1);
    EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(in), 1);
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(in), 1);
}

TEST_F(WineEndpoints, FreeingTheAPIContextFreesItsOrphanEndpoints)
{
    // The fixture's own context is already counted, so the test compares with a starting number
    // and not with 0.
    const size_t before = LiveHandles();
    void* other = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_NE(other, nullptr);
    void* a = ZVAPOCOMAPI_GetEndpoint(other, render.c_str(), 0);
    void* b = ZVAPOCOMAPI_GetEndpoint2(other, capture.c_str(), 0, 0, nullptr);
    ASSERT_TRUE(a && b);
    // One API context and two endpoints.
    EXPECT_EQ(LiveHandles(), before + 3);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(other), 1);
    EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(a), 0);
    EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(b), 0);
    EXPECT_EQ(LiveHandles(), before);

    // ZVAPOCOMAPI_Free takes the API context with the endpoint.
    void* own = ZVAPOCOMAPI_InitializeAPIEx(0);
    void* endpoint = ZVAPOCOMAPI_GetEndpoint(own, render.c_str(), 0);
    ASSERT_NE(endpoint, nullptr);
    // The opposite of FreeEndpoint, which leaves the context alive. Since own dies here, it must
    // not be passed to FreeAPI afterwards.
    EXPECT_EQ(ZVAPOCOMAPI_Free(endpoint), 1);
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(own), 0);
    EXPECT_EQ(ZVAPOCOMAPI_Free(endpoint), 0);
    EXPECT_EQ(LiveHandles(), before);
}

TEST_F(WineEndpoints, AnEndpointHeldPastItsAPIContextsFreeKeepsThatContext)
{
    void* other = ZVAPOCOMAPI_InitializeAPIEx(0);
    void* endpoint = ZVAPOCOMAPI_GetEndpoint(other, render.c_str(), 0);
    ASSERT_NE(endpoint, nullptr);
    // As a device event in flight holds it.
    CRefPtr<ZVAPOCOMAPI_EndpointContext> held =
        CRefPtr<ZVAPOCOMAPI_EndpointContext>::AddRefFrom(&EndpointOf(endpoint));
    // A weak reference lets the test see whether the context still exists without keeping it
    // alive.
    CRefPtr<IWeakRefCtrlBlock> weakAPI = GetWeakRef(static_cast<ZVAPOCOMAPI_APIContext*>(other));
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(other), 1);
    // The handle becomes invalid at once, although the object behind it lives on: validity ends
    // with the free, lifetime with the last reference.
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(other), 0);
    // The endpoint's errors still have their context.
    EXPECT_TRUE(LockWeak<ZVAPOCOMAPI_APIContext>(weakAPI));
    // Goes through the endpoint's own link to its context, because the API handle is no longer
    // accepted.
    held->ErrorContext().RecordError(-3);
    EXPECT_EQ(held->ErrorContext().LastError(), -3);
    // Drops the last reference to the endpoint, and the endpoint in turn drops the last one to its
    // API context. The earlier LockWeak result was a temporary, so it no longer holds anything.
    held = nullptr;
    EXPECT_FALSE(LockWeak<ZVAPOCOMAPI_APIContext>(weakAPI));
}

TEST_F(WineEndpoints, AnEndpointThatCannotBeOpenedFailsWithUnavailable)
{
    const size_t before = LiveHandles();
    // A well-formed id that no device has, an empty one and a null pointer all end in the same
    // error.
    const wchar_t* ids[] = {L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", L"", nullptr};
    for (const wchar_t* id : ids) {
        // Cleared on each pass, so the error read below belongs to this id and not to the one
        // before.
        ZVAPOCOMAPI_SetLastError(api, 0);
        EXPECT_EQ(ZVAPOCOMAPI_GetEndpoint(api, id, 0), nullptr);
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), ZVAPOCOMAPI_ERROR_ENDPOINT_UNAVAILABLE);
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), ZVAPOCOMAPI_ERROR_ENDPOINT_UNAVAILABLE);
    }
    EXPECT_EQ(LiveHandles(), before);
}

TEST_F(WineEndpoints, BuiltInPropertiesByNumber)
{
    void* endpoint = ZVAPOCOMAPI_GetEndpoint(api, render.c_str(), 0);
    ASSERT_NE(endpoint, nullptr);
    struct Case {
        uint32_t pid;
        VARTYPE vt;
    };
    // Numbers 0 to 7 are known; 8 is the first unknown one and has to fail with an empty variant.
    const Case cases[] = {{0, VT_BSTR}, {1, VT_BSTR}, {2, VT_BSTR}, {3, VT_BSTR}, {4, VT_I4},
                          {5, VT_I4},   {6, VT_BSTR}, {7, VT_BSTR}, {8, VT_EMPTY}};
    const GUID zero{};
    for (const Case& c : cases) {
        // A null GUID and an all-zero GUID both select the built-in numbers. The cast gives both
        // list elements the same type, which the braced list needs.
        for (const GUID* guid : {static_cast<const GUID*>(nullptr), &zero}) {
            VARIANT value;
            // None of the expected types is VT_ERROR, so finding the right type proves that the
            // call wrote it, even when it failed.
            value.vt = VT_ERROR;
            const int result = ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, guid, c.pid, &value);
            EXPECT_EQ(result, c.pid < 8 ? 1 : 0) << c.pid;
            EXPECT_EQ(value.vt, c.vt) << c.pid;
            EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), c.pid < 8 ? 0 : ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED) << c.pid;
            // Number 5 is the device state; its value is compared as well as its type.
            if (c.pid == 5) {
                EXPECT_EQ(value.lVal, DEVICE_STATE_ACTIVE);
            }
            VariantClear(&value);
        }
    }
    // The friendly name by key, as the built-in number reads it.
    const GUID friendlyName = {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
    VARIANT byKey, byNumber;
    // Pid 14 of this format id is the standard PKEY_Device_FriendlyName, read here as an ordinary
    // property and next through the built-in number.
    ASSERT_EQ(ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, &friendlyName, 14, &byKey), 1);
    ASSERT_EQ(ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, nullptr, ZVAPOCOMAPI_EndpointPropID_FriendlyName,
                                                   &byNumber),
              1);
    ASSERT_EQ(byKey.vt, VT_BSTR);
    // Compares the texts, since each call returns a string of its own. The length check after it
    // keeps two empty names from passing as equal.
    EXPECT_STREQ(byKey.bstrVal, byNumber.bstrVal);
    EXPECT_GT(SysStringLen(byKey.bstrVal), 0u);
    VariantClear(&byKey);
    VariantClear(&byNumber);

    TraceCapture trace(static_cast<ZVAPOCOMAPI_APIContext*>(api)->GetTraceTarget());
    VARIANT unknown;
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, nullptr, 8, &unknown), 0);
    EXPECT_TRUE(trace.Saw(L"Property ID is unknown.\n"));
    // Number 0 is valid, so the null output alone is the cause of this failure.
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, nullptr, 0, nullptr), 0);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
    ZVAPOCOMAPI_FreeEndpoint(endpoint);
}

TEST_F(WineEndpoints, AnAudioClientRunsBetweenActivateAndDeactivate)
{
    for (const std::wstring& id : {render, capture}) {
        void* endpoint = ZVAPOCOMAPI_GetEndpoint(api, id.c_str(), 0);
        ASSERT_NE(endpoint, nullptr);
        ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
        // Deactivating is no error when nothing is active, so callers need not keep track of it.
        EXPECT_EQ(ZVAPOCOMAPI_DeactivateEndpoint(endpoint), 1) << "without a client";
        ASSERT_EQ(ZVAPOCOMAPI_ActivateEndpoint(endpoint), 1);
        // Kept only to compare addresses. It holds no reference, so it must not be dereferenced
        // once the second activation has replaced the client.
        IAudioClient* first = context.AudioClient.value.get();
        ASSERT_NE(first, nullptr);
        // A second activation replaces the client.
        ASSERT_EQ(ZVAPOCOMAPI_ActivateEndpoint(endpoint), 1);
        EXPECT_NE(context.AudioClient.value.get(), nullptr);
        EXPECT_NE(context.AudioClient.value.get(), first);
        EXPECT_EQ(ZVAPOCOMAPI_DeactivateEndpoint(endpoint), 1);
        EXPECT_EQ(context.AudioClient.value.get(), nullptr);
        // Freed while active, the client stops with it.
        EXPECT_EQ(ZVAPOCOMAPI_ActivateEndpoint(endpoint), 1);
        EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    }
}

TEST_F(WineEndpoints, TheAPOTypeTakesOnlyItsFiveTexts)
{
    void* endpoint = ZVAPOCOMAPI_GetEndpoint(api, render.c_str(), 0);
    ASSERT_NE(endpoint, nullptr);
    ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
    struct Case {
        const char* text;
        int result;
        ZVAPOCOMAPI_APOType type;
    };
    // The rows depend on their order: a refused text has to leave the type of the row before it,
    // so "efx" still expects EFX and the empty text still expects MFX. The refused ones cover
    // lower case, empty, a backslash, null and bytes that are not valid UTF-8.
    const Case cases[] = {
        {"EFX", 1, ZVAPOCOMAPI_APOType_EFX}, {"efx", 0, ZVAPOCOMAPI_APOType_EFX},
        {"MFX", 1, ZVAPOCOMAPI_APOType_MFX}, {"", 0, ZVAPOCOMAPI_APOType_MFX},
        {"SFX", 1, ZVAPOCOMAPI_APOType_SFX}, {"E\\FX", 0, ZVAPOCOMAPI_APOType_SFX},
        {"GFX", 1, ZVAPOCOMAPI_APOType_GFX}, {nullptr, 0, ZVAPOCOMAPI_APOType_GFX},
        {"LFX", 1, ZVAPOCOMAPI_APOType_LFX}, {"\xC3(", 0, ZVAPOCOMAPI_APOType_LFX},
        {"LFX", 1, ZVAPOCOMAPI_APOType_LFX},
    };
    // Carries the last accepted text from row to row, as the endpoint itself should.
    std::wstring stored;
    for (const Case& c : cases) {
        const std::string what = c.text ? c.text : "(null)";
        EXPECT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, c.text), c.result) << what;
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), c.result ? 0 : ZVAPOCOMAPI_ERROR_INVALID_APO_TYPE) << what;
        EXPECT_EQ(context.APOType.value, c.type) << what;
        // A refused text is not stored, so it names no keys.
        if (c.result)
            stored = std::wstring(c.text, c.text + 3);
        // Checked for refused rows too, where it must still be the text of the last accepted row.
        EXPECT_EQ(context.APOTypeStr.value, stored) << what;
    }
    ZVAPOCOMAPI_FreeEndpoint(endpoint);
}

namespace {
// The endpoint in hardware-only mode with the APO module hosted, its root
// key set (as the store sets it for a device) so that the APO type's
// handlers are registered.
class HostedApoModule : public WineEndpoints {
protected:
    // The recorder is one object for the whole process, so calls left by an earlier test would be
    // counted here unless it is reset.
    void SetUp() override
    {
        WineEndpoints::SetUp();
        CApoDoubleRecorder::Instance().Reset();
    }
    void* Open(int hardwareOnly, int hostAPO)
    {
        void* endpoint = ZVAPOCOMAPI_GetEndpoint2(api, render.c_str(), hardwareOnly, hostAPO, nullptr);
        if (endpoint) {
            ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
            // The root key is changed under the export lock. The lock ends with the enclosing
            // block, before the handle is returned and used.
            CCriticalSectionLock lock(context.ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
            if (!context.RootRegKeyHandle.value)
                context.RootRegKeyHandle.set(HKEY_LOCAL_MACHINE);
        }
        return endpoint;
    }
    // Returns a snapshot, so a list taken earlier does not grow when more calls are recorded.
    static std::vector<ApoDoubleCall> Calls() { return CApoDoubleRecorder::Instance().Calls(); }
};
}  // namespace

TEST_F(HostedApoModule, EachAPOTypeGetsAnInstanceOfItsKindAndTheLastIsFreed)
{
    void* endpoint = Open(1, 1);
    ASSERT_NE(endpoint, nullptr);
    ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
    // Setting MFX a second time must not create another instance. The four calls therefore give
    // five entries: initialise for MFX, nothing, free and initialise for SFX, free and initialise
    // for EFX.
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "MFX"), 1);
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "MFX"), 1);
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "SFX"), 1);
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
    const std::vector<ApoDoubleCall> calls = Calls();
    ASSERT_EQ(calls.size(), 5u);
    const ApoDoubleEntry I = ApoDoubleEntry::Initialize, F = ApoDoubleEntry::Free;
    // The second number is the kind passed to the module: 2 for MFX, 1 for SFX, 3 for EFX. For
    // Free it is a filler that is not compared. Each old instance is freed before the new one is
    // made.
    const std::vector<std::pair<ApoDoubleEntry, int>> expected = {{I, 2}, {F, 0}, {I, 1}, {F, 0}, {I, 3}};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].entry, expected[i].first) << i;
        if (calls[i].entry == I) {
            EXPECT_EQ(calls[i].kind, expected[i].second) << i;
            EXPECT_EQ(calls[i].hardwareOnly, 1);
            EXPECT_TRUE(calls[i].hasEndpointGuid);
            EXPECT_TRUE(IsEqualGUID(calls[i].endpointGuid, context.EndpointGUID.value));
            EXPECT_STREQ(calls[i].endpointGuidText, context.EndpointGUIDStr.value.c_str());
            EXPECT_TRUE(calls[i].hasDeviceProperties);
        } else {
            // The instance the previous initialisation handed out.
            EXPECT_EQ(calls[i].instance, calls[i - 1].instance) << i;
        }
    }
    // The module is the APO's, from its own folder.
    wchar_t system32[MAX_PATH];
    GetSystemDirectoryW(system32, MAX_PATH);
    // Windows paths ignore case, so the comparison does too.
    EXPECT_EQ(_wcsicmp(calls[0].module, (std::wstring(system32) + L"\\ZVAPO64.dll").c_str()), 0) << calls[0].module;

    // The EFX instance is still alive at this point, and freeing the endpoint has to free it:
    // entry 5 releases what entry 4 handed out.
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    const std::vector<ApoDoubleCall> after = Calls();
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after[5].entry, F);
    EXPECT_EQ(after[5].instance, after[4].instance);
}

TEST_F(HostedApoModule, OnlyBothFlagsHostTheModuleAndAFailingModuleChangesNothingElse)
{
    // The three combinations in which at least one flag is off. None of them may reach the module,
    // neither on opening nor on setting the type.
    for (const auto& [hardwareOnly, hostAPO] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{0, 0}}) {
        void* endpoint = Open(hardwareOnly, hostAPO);
        ASSERT_NE(endpoint, nullptr);
        EXPECT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "MFX"), 1);
        EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    }
    EXPECT_TRUE(Calls().empty());

    // The module is found and called but reports failure, which tests a different path from a
    // module that is absent.
    CApoDoubleRecorder::Instance().SetInitializeResult(E_FAIL);
    TraceCapture trace(static_cast<ZVAPOCOMAPI_APIContext*>(api)->GetTraceTarget());
    void* endpoint = Open(1, 1);
    ASSERT_NE(endpoint, nullptr);
    // The type is still set and the last error stays 0, so the trace text below is the only sign
    // of the failed initialisation.
    EXPECT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "SFX"), 1);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), 0);
    EXPECT_EQ(EndpointOf(endpoint).APOType.value, ZVAPOCOMAPI_APOType_SFX);
    const std::wstring text = trace.TakeText();
    EXPECT_NE(text.find(L"Failed to initialize ZVAPOAPI for endpoint: {"), std::wstring::npos) << text;
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    // Nothing was handed out, so nothing is freed.
    const std::vector<ApoDoubleCall> calls = Calls();
    // Just the failed Initialize. A Free here would be handed an instance that was never given
    // out.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result, E_FAIL);
}

TEST_F(HostedApoModule, WithoutTheModuleInItsFolderTheEndpointStillWorks)
{
    // On the restricted product types the APO's folder is this library's,
    // where no APO module lies.
    TraceCapture trace(static_cast<ZVAPOCOMAPI_APIContext*>(api)->GetTraceTarget());
    void* endpoint = nullptr;
    {
        // The changed product type lasts only for the opening, so the folder must be chosen there.
        // SetAPOType runs after the type has been put back and still must not load the module.
        const ScopedProductType restricted(0xBD);
        endpoint = Open(1, 1);
    }
    ASSERT_NE(endpoint, nullptr);
    const std::wstring text = trace.TakeText();
    EXPECT_NE(text.find(L"to directly communicate with hardware\n"), std::wstring::npos) << text;
    EXPECT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "MFX"), 1);
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    EXPECT_TRUE(Calls().empty());
}

TEST(EndpointByIndex, AFailedOpenLeavesNoContextOrThread)
{
    {
        // One context is made and freed before anything is counted, so that whatever the process
        // starts only once is already part of the baseline.
        void* warmUp = ZVAPOCOMAPI_InitializeAPI();
        ZVAPOCOMAPI_FreeAPI(warmUp);
    }
    const int threads = SettledThreadCount();
    const size_t handles = LiveHandles();
    struct Case {
        const char* what;
        void* (*open)();
        int32_t error;
    };
    // 77 is a proper index with no endpoint behind it, given as a number and as text. 99999999999
    // exceeds the 32-bit limit of 4294967295 and has to be refused in the same way.
    const Case cases[] = {
        {"an index no endpoint has", [] { return ZVAPOCOMAPI_Initialize(77); }, ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND},
        {"the same in digits", [] { return ZVAPOCOMAPI_InitializeEx("77", nullptr, 0); },
         ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND},
        {"an index beyond 32 bits", [] { return ZVAPOCOMAPI_InitializeEx("99999999999", "{x}", 1); },
         ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // A failed open returns no handle to ask, so the error can be read only with the null
        // handle. Clearing it first keeps rows with the same code from hiding one another.
        ZVAPOCOMAPI_SetLastError(nullptr, 0);
        EXPECT_EQ(c.open(), nullptr) << c.what;
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), c.error) << c.what;
        EXPECT_EQ(LiveHandles(), handles) << c.what;
    }
    // Texts that name nothing fail before any context is made.
    ZVAPOCOMAPI_SetLastError(nullptr, 0);
    EXPECT_EQ(ZVAPOCOMAPI_InitializeEx(nullptr, nullptr, 0), nullptr);
    // 0xFF cannot occur in UTF-8, so this text fails in conversion. Like the null text, it leaves
    // the error at 0, unlike an index that was not found.
    EXPECT_EQ(ZVAPOCOMAPI_InitializeEx("\xFF", nullptr, 0), nullptr);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), 0);
    EXPECT_EQ(LiveHandles(), handles);
    // Threads may still be ending after the call has returned, so the count is polled. Fewer
    // threads than before is fine as well.
    EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= threads; }, 10s)) << ThreadsOfThisProcess();
}

TEST_F(WineEndpoints, NullOutputsAndTextsFailWithoutACrash)
{
    void* endpoint = ZVAPOCOMAPI_GetEndpoint(api, render.c_str(), 0);
    ASSERT_NE(endpoint, nullptr);
    const wchar_t* names = nullptr;
    const unsigned char* bytes = nullptr;
    unsigned size = 0, count = 0;
    // Each of these calls leaves out one output pointer while the rest are valid, so every pointer
    // has to be checked by itself.
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, nullptr, &bytes, &size, 0, 1), 0);
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, nullptr, &size, 0, 1), 0);
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &bytes, nullptr, 0, 1), 0);
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveParamChange(endpoint, nullptr, &size, &count, 0, 1), 0);
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveParamChangeEx(endpoint, &bytes, nullptr, &count, 0, 1), 0);
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveDataChange(endpoint, &bytes, &size, nullptr, 0, 1), 0);
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveStateChange(endpoint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1), 0);
    // The parameter is named, but there is nowhere to put its value, and the call returns 0.
    EXPECT_EQ(ZVAPOCOMAPI_GetUserParameterEx(endpoint, 3, -12, -1, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ZVAPOCOMAPI_LoadPreset(nullptr, nullptr, nullptr, nullptr, 3, nullptr, nullptr, nullptr, 0, nullptr), 0);
    // Freeing still succeeds, so the refused calls have left the endpoint handle valid.
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
}
