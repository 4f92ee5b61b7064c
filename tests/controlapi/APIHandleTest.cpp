// The handle checks and the error values, over every export that takes a
// handle: a refused handle gives the failure value, traces nothing and
// changes no error value.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/ContentTypeExports.h"
#include "controlapi/EndpointContext.h"
#include "controlapi/LiveHandleSet.h"
#include "controlapi/UserParameterExports.h"
#include "controlapi/UserProfileExports.h"

#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {
// Passed together with refused handles only, so no endpoint of this name has to exist.
constexpr wchar_t kSomeEndpoint[] = L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}";
// The receive exports' outputs are pointed here beforehand. The tests compare the address and
// never read the bytes.
const unsigned char kSomeBytes[] = {1, 2, 3};
// Start value for GUID outputs. Since it is not zero, an export that merely clears its output is
// noticed as well as one that writes a real GUID.
constexpr GUID kUntouched = {0x5A5A5A5A, 0x5A5A, 0x5A5A, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}};

// A handle result as the table compares results: 0 for NULL.
int AsInt(void* handle)
{
    // Lets the exports that return a handle share the tables' single expectation, 0 for a refused
    // call.
    return handle ? 1 : 0;
}

// A name getter called with a refused handle: its buffer stays as it was.
template <class Char, class Getter>
int ExpectNoNameIn(Getter getter, void* handle)
{
    // The casts let one body serve char and wchar_t. Writing an empty string would already change
    // the first character, so that is the one compared. Four characters suffice because a refused
    // call must write nothing.
    Char name[4] = {Char('a'), Char('b'), Char('c'), Char(0)};
    const int result = getter(handle, name);
    EXPECT_EQ(name[0], Char('a'));
    return result;
}
int ExpectNoName(int (*getter)(void*, char*), void* handle)
{
    // The overloads pick the character type from the getter's own signature, so a table row just
    // names the export.
    return ExpectNoNameIn<char>(getter, handle);
}
int ExpectNoName(int (*getter)(void*, wchar_t*), void* handle)
{
    return ExpectNoNameIn<wchar_t>(getter, handle);
}
int ExpectNoName(BOOL (*getter)(const void*, wchar_t*), void* handle)
{
    // A function taking `const void*` has a different type from one taking `void*`, so these
    // exports need an overload of their own. BOOL is an int and makes no difference.
    return ExpectNoNameIn<wchar_t>(getter, handle);
}
// A list export called with a refused handle: its outputs stay as they were.
template <class Count, class Lister>
int ExpectNoListIn(Lister lister, void* handle)
{
    // The outputs start with values that no cleared or filled result would have: a count of 7, a
    // list pointing at a local variable and a tag of 5.
    Count count = 7;
    wchar_t* entry = nullptr;
    wchar_t** list = &entry;
    uint64_t tag = 5;
    int result;
    // Some list exports have a tag parameter and some do not. The signature is tested at compile
    // time, and since this is a template the branch that does not fit is dropped instead of
    // failing to compile. Without a tag parameter `tag` simply keeps its 5.
    if constexpr (std::is_invocable_v<Lister, void*, Count*, wchar_t***, uint64_t*>)
        result = lister(handle, &count, &list, &tag);
    else
        result = lister(handle, &count, &list);
    EXPECT_TRUE(count == 7 && list == &entry && tag == 5);
    return result;
}
int ExpectNoList(int (*lister)(void*, int*, wchar_t***, uint64_t*), void* handle)
{
    return ExpectNoListIn<int>(lister, handle);
}
int ExpectNoList(BOOL (*lister)(const void*, int*, wchar_t***, uint64_t*), void* handle)
{
    return ExpectNoListIn<int>(lister, handle);
}
int ExpectNoList(int (*lister)(void*, unsigned*, wchar_t***), void* handle)
{
    // This form counts in unsigned and has no tag, so it takes the second branch above.
    return ExpectNoListIn<unsigned>(lister, handle);
}

ZVAPOCOMAPI_APIContext* ContextOf(void* handle)
{
    // Nothing is checked here: the caller must know that the handle is an API context whose memory
    // is still held.
    return static_cast<ZVAPOCOMAPI_APIContext*>(handle);
}

// Enters a context into the set as the other kind of handle.
void AddAsEndpoint(ZVAPOCOMAPI_APIContext& context)
{
    // The set is shared with the exports on all threads, so it may be changed only under this
    // lock, which is held until the function returns.
    CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // The address and the consistency tag are genuine and the kind alone is wrong, so an API
    // handle check can refuse this entry only by looking at the kind. The entry holds plain
    // pointers: it must be erased before the context goes, as TearDown does.
    LiveHandleSet[&context] = {HandleKind::Endpoint, &context, &context.consistencyTag};
}

// Every way a handle can fail the check, with the contexts behind them
// traced, so that a call that traced would show it.
class RefusedHandles : public testing::Test {
protected:
    void SetUp() override
    {
        live = ZVAPOCOMAPI_InitializeAPIEx(0);
        ASSERT_NE(live, nullptr);
        // The captures are optionals because each needs a trace target, which exists only once its
        // context has been made.
        liveTrace.emplace(ContextOf(live)->GetTraceTarget());

        // Freed through the export; the test's own reference keeps the
        // context in memory, as a device event in flight would.
        void* freedHandle = ZVAPOCOMAPI_InitializeAPIEx(0);
        // The reference must be taken before FreeAPI, which may release the last one; afterwards
        // the pointer could already dangle.
        freedContext = CRefPtr<ZVAPOCOMAPI_APIContext>::AddRefFrom(ContextOf(freedHandle));
        ASSERT_EQ(ZVAPOCOMAPI_FreeAPI(freedHandle), 1);
        // Captured after the free, so the lines of the free itself are not in it. Whatever turns
        // up later was traced by a call that reached the freed context.
        freedTrace.emplace(freedContext->GetTraceTarget());

        // An endpoint freed through the export and kept in memory the same way.
        unsigned count = 0;
        wchar_t** ids = nullptr;
        ASSERT_EQ(ZVAPOCOMAPI_GetEndpointIDs(live, &count, &ids, 0, DEVICE_STATEMASK_ALL, nullptr), 1);
        // The fixture needs one endpoint of whatever state on the machine; without one SetUp stops
        // here and the tests do not run.
        ASSERT_GT(count, 0u);
        void* endpointHandle = ZVAPOCOMAPI_GetEndpoint(live, ids[0], 0);
        ZVAPOCOMAPI_FreeEndpointIDs(live, static_cast<int>(count), ids);
        ASSERT_NE(endpointHandle, nullptr);
        // As with the context, the reference comes before the free so that the object outlives its
        // handle.
        freedEndpoint = CRefPtr<ZVAPOCOMAPI_EndpointContext>::AddRefFrom(
            static_cast<ZVAPOCOMAPI_EndpointContext*>(endpointHandle));
        ASSERT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpointHandle), 1);

        // Made directly and not through the export, so the entry added on the next line is the one
        // that describes it as an endpoint.
        otherKind = MakeRef<ZVAPOCOMAPI_APIContext>();
        AddAsEndpoint(*otherKind);
        otherTrace.emplace(otherKind->GetTraceTarget());

        // In the set and of the right kind, but its tag overwritten.
        tampered = ZVAPOCOMAPI_InitializeAPIEx(0);
        ASSERT_NE(tampered, nullptr);
        // The address and the kind still match, which leaves the tag as the sole reason for
        // refusal. TearDown has to put the value back before this context can be freed.
        ContextOf(tampered)->consistencyTag.value = 0;

        // A block that holds the consistency tag wherever a context could:
        // only a check that reads memory outside the set would accept it.
        for (uint32_t& word : outside)
            word = HandleConsistencyTag::kValue;

        // The order of these three calls matters. Recording a Windows error sets the last error as
        // well, so the wanted last error is set after it; setting that through `live` also writes
        // the process-wide copy, so 77 is stored there last. ERROR_ACCESS_DENIED remains the
        // Windows error in both places, since SetLastError does not touch it.
        ContextOf(live)->RecordWindowsError(ERROR_ACCESS_DENIED);
        ZVAPOCOMAPI_SetLastError(live, ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
        ZVAPOCOMAPI_SetLastError(nullptr, 77);
        // Recording an error is traced, so the capture is emptied to let ExpectUntouched start
        // from nothing.
        liveTrace->Take();
    }

    void TearDown() override
    {
        // The set refers to the context by plain pointer, so the entry goes while the fixture
        // still holds its reference.
        EraseLiveHandle(otherKind.get());
        if (tampered) {
            // With the tag still overwritten FreeAPI would refuse the handle and the context would
            // be left behind.
            ContextOf(tampered)->consistencyTag.value = HandleConsistencyTag::kValue;
            ZVAPOCOMAPI_FreeAPI(tampered);
        }
        // The capture is ended before the context it listens to is freed, and the endpoint
        // reference is dropped before its API context goes.
        liveTrace.reset();
        freedEndpoint = nullptr;
        ZVAPOCOMAPI_FreeAPI(live);
    }

    struct Refused {
        // Completes the failure message, as in "ZVAPOCOMAPI_FreeAPI with a freed handle".
        const char* what;
        void* handle;
    };
    std::vector<Refused> RefusedAPIHandles()
    {
        // Each entry fails for a different reason: no handle, no longer in the set, wrong kind,
        // wrong tag, never in the set. A check that leaves out one of these steps is caught by the
        // matching entry.
        return {{"null", nullptr},
                {"freed", freedContext.get()},
                {"other kind", otherKind.get()},
                {"tag overwritten", tampered},
                {"outside", outside}};
    }
    // For an endpoint export a live API handle is the other kind.
    std::vector<Refused> RefusedEndpointHandles()
    {
        // `live` is in order in every respect but its kind, so an endpoint export that skipped the
        // kind would go on to treat an API context as an endpoint.
        return {{"null", nullptr}, {"freed", freedEndpoint.get()}, {"other kind", live}, {"outside", outside}};
    }

    // Nothing traced and the error values as SetUp left them.
    void ExpectUntouched(const std::string& what)
    {
        // Take also empties the captures, so the lines of one call are not charged to the next.
        EXPECT_TRUE(liveTrace->Take().empty()) << what;
        EXPECT_TRUE(freedTrace->Take().empty()) << what;
        EXPECT_TRUE(otherTrace->Take().empty()) << what;
        // Null reads the process-wide values and `live` those of its context. They hold different
        // last errors, 77 and the APO type error, so a write to either place shows.
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), 77) << what;
        // The Windows constant is a long; the braces give it the type the getter returns and would
        // not compile if the value did not fit.
        EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(nullptr), int32_t{ERROR_ACCESS_DENIED}) << what;
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(live), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET) << what;
        EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(live), int32_t{ERROR_ACCESS_DENIED}) << what;
    }

    // The declaration order counts: members are destroyed in reverse, so `freedTrace` and
    // `otherTrace`, declared after their contexts, end before the references that keep those
    // contexts in memory.
    void* live = nullptr;
    std::optional<TraceCapture> liveTrace;
    CRefPtr<ZVAPOCOMAPI_APIContext> freedContext;
    std::optional<TraceCapture> freedTrace;
    CRefPtr<ZVAPOCOMAPI_EndpointContext> freedEndpoint;
    CRefPtr<ZVAPOCOMAPI_APIContext> otherKind;
    std::optional<TraceCapture> otherTrace;
    void* tampered = nullptr;
    uint32_t outside[64];
};
}

TEST_F(RefusedHandles, EveryAPIHandleExportFailsWithoutTraceOrErrorChange)
{
    struct Export {
        const char* name;
        // Takes the handle and returns 0 for a refused call, whatever the export itself returns.
        // std::function is needed because the rows hold lambdas of different types.
        std::function<int(void*)> call;
    };
    // The endpoint lists also clear their outputs first.
    const auto listed = [](bool ex) {
        // The flag is captured by value, since the inner lambda lives on in the table after
        // `listed` has returned.
        return [ex](void* handle) {
            unsigned count = 99;
            // Any non-null pointer would do: it is never followed and serves to show that the
            // export sets the list to null.
            wchar_t** ids = reinterpret_cast<wchar_t**>(&count);
            uint64_t tag = 0;
            const int result = ex ? ZVAPOCOMAPI_GetEndpointIDsEx(handle, &count, &ids, 2, DEVICE_STATEMASK_ALL, 0, &tag)
                                  : ZVAPOCOMAPI_GetEndpointIDs(handle, &count, &ids, 2, DEVICE_STATEMASK_ALL, &tag);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(ids, nullptr);
            EXPECT_EQ(tag, 0u);
            return result;
        };
    };
    const Export exports[] = {
        {"ZVAPOCOMAPI_FreeAPI", [](void* h) { return ZVAPOCOMAPI_FreeAPI(h); }},
        {"ZVAPOCOMAPI_CheckAPIHandleForConsistency", [](void* h) { return ZVAPOCOMAPI_CheckAPIHandleForConsistency(h); }},
        {"ZVAPOCOMAPI_GetEndpointIDs", listed(false)},
        {"ZVAPOCOMAPI_GetEndpointIDsEx", listed(true)},
        {"ZVAPOCOMAPI_FreeEndpointIDs", [](void* h) { return ZVAPOCOMAPI_FreeEndpointIDs(h, 0, nullptr); }},
        {"ZVAPOCOMAPI_GetEndpointHasPreset",
         [](void* h) {
             // -1 is neither of the answers 0 and 1, so a written answer cannot pass for an
             // untouched one.
             int hasPreset = -1;
             const int result = ZVAPOCOMAPI_GetEndpointHasPreset(h, L"{0.0.0.00000000}.{x}", &hasPreset);
             EXPECT_EQ(hasPreset, -1);
             return result;
         }},
        {"ZVAPOCOMAPI_GetEndpoint", [](void* h) { return AsInt(ZVAPOCOMAPI_GetEndpoint(h, kSomeEndpoint, 0)); }},
        {"ZVAPOCOMAPI_GetEndpointEx",
         [](void* h) {
             // The instance GUID must survive unchanged when no endpoint is handed out, not even
             // cleared.
             GUID instance = kUntouched;
             const int result = AsInt(ZVAPOCOMAPI_GetEndpointEx(h, kSomeEndpoint, 0, &instance));
             EXPECT_TRUE(IsEqualGUID(instance, kUntouched));
             return result;
         }},
        {"ZVAPOCOMAPI_GetEndpoint2",
         [](void* h) {
             GUID source = kUntouched;
             const int result = AsInt(ZVAPOCOMAPI_GetEndpoint2(h, kSomeEndpoint, 1, 1, &source));
             EXPECT_TRUE(IsEqualGUID(source, kUntouched));
             return result;
         }},
    };
    // Nine exports with five handles each make 45 calls. The state is checked after every single
    // call, so a failure names the export and the handle that caused it.
    for (const Export& e : exports)
        for (const Refused& refused : RefusedAPIHandles()) {
            const std::string what = std::string(e.name) + " with a " + refused.what + " handle";
            EXPECT_EQ(e.call(refused.handle), 0) << what;
            ExpectUntouched(what);
        }
    // The captures do see a call that passes the check.
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpointIDs(live, 0, nullptr), 1);
    EXPECT_FALSE(liveTrace->Take().empty());
}

TEST_F(RefusedHandles, EveryEndpointHandleExportFailsWithoutTraceOrErrorChange)
{
    struct Export {
        const char* name;
        std::function<int(void*)> call;
    };
    const Export exports[] = {
        {"ZVAPOCOMAPI_CheckEPHandleForConsistency", [](void* h) { return ZVAPOCOMAPI_CheckEPHandleForConsistency(h); }},
        {"ZVAPOCOMAPI_FreeEndpoint", [](void* h) { return ZVAPOCOMAPI_FreeEndpoint(h); }},
        {"ZVAPOCOMAPI_Free", [](void* h) { return ZVAPOCOMAPI_Free(h); }},
        {"ZVAPOCOMAPI_SetAPOType", [](void* h) { return ZVAPOCOMAPI_SetAPOType(h, "EFX"); }},
        {"ZVAPOCOMAPI_ActivateEndpoint", [](void* h) { return ZVAPOCOMAPI_ActivateEndpoint(h); }},
        {"ZVAPOCOMAPI_DeactivateEndpoint", [](void* h) { return ZVAPOCOMAPI_DeactivateEndpoint(h); }},
        {"ZVAPOCOMAPI_GetEndpointPropertyValue",
         [](void* h) {
             VARIANT value;
             // Set by hand as a marker, where the usual VariantInit would leave VT_EMPTY and hide
             // an export that clears its output. The other fields are not set and must not be
             // read.
             value.vt = VT_ERROR;
             const int result = ZVAPOCOMAPI_GetEndpointPropertyValue(h, nullptr, 0, &value);
             EXPECT_EQ(value.vt, VT_ERROR);
             return result;
         }},
        // The user-value getters fail with -1.0 and -1, the internal one with 0.0.
        {"ZVAPOCOMAPI_GetUserParameter", [](void* h) { return ZVAPOCOMAPI_GetUserParameter(h, 1) == -1.0f ? 0 : 1; }},
        {"_ZVAPOCOMAPI_GetUserParameter",
         [](void* h) { return _ZVAPOCOMAPI_GetUserParameter(h, 1, nullptr, 0) == 0.0f ? 0 : 1; }},
        {"ZVAPOCOMAPI_GetUserParameterI32", [](void* h) { return ZVAPOCOMAPI_GetUserParameterI32(h, 1) == -1 ? 0 : 1; }},
        {"ZVAPOCOMAPI_GetUserParameterEx",
         [](void* h) {
             unsigned char data[4];
             // Goes in as the buffer's size, 4, and must come back the same; the buffer itself is
             // not looked at.
             unsigned size = sizeof(data);
             const int result = ZVAPOCOMAPI_GetUserParameterEx(h, 3, -12, -1, data, &size, nullptr, nullptr);
             EXPECT_EQ(size, sizeof(data));
             return result;
         }},
        {"ZVAPOCOMAPI_SetUserParameter", [](void* h) { return ZVAPOCOMAPI_SetUserParameter(h, 1, 0.5f); }},
        {"_ZVAPOCOMAPI_SetUserParameter", [](void* h) { return _ZVAPOCOMAPI_SetUserParameter(h, 1, 0.5f); }},
        {"ZVAPOCOMAPI_SetUserParameterI32", [](void* h) { return ZVAPOCOMAPI_SetUserParameterI32(h, 1, 1); }},
        {"ZVAPOCOMAPI_SetUserParameterEx",
         [](void* h) {
             const unsigned char data = 1;
             // Other than the data, which is input, this is the export's one output here, and a
             // refused handle must leave it as it was.
             GUID source = kUntouched;
             const int result = ZVAPOCOMAPI_SetUserParameterEx(h, 5, 115, -1, &data, 1, 0, 0, &source, nullptr);
             EXPECT_TRUE(IsEqualGUID(source, kUntouched));
             return result;
         }},
        {"ZVAPOCOMAPI_SetParameter",
         [](void* h) {
             const unsigned char data = 1;
             return ZVAPOCOMAPI_SetParameter(h, 5, 115, -1, &data, 1, 0);
         }},
        {"ZVAPOCOMAPI_SetParameterEx",
         [](void* h) {
             const unsigned char data = 1;
             return ZVAPOCOMAPI_SetParameterEx(h, 5, 115, -1, &data, 1, 0, 0, nullptr, nullptr);
         }},
        {"ZVAPOCOMAPI_ResetUserParameter", [](void* h) { return ZVAPOCOMAPI_ResetUserParameter(h, -1, -35, 0); }},
        {"ZVAPOCOMAPI_ResetUserParameters", [](void* h) { return ZVAPOCOMAPI_ResetUserParameters(h); }},
        {"ZVAPOCOMAPI_ResetUserParametersEx", [](void* h) { return ZVAPOCOMAPI_ResetUserParametersEx(h, 1); }},
        // The configuration exports leave their outputs alone.
        {"ZVAPOCOMAPI_GetUserProfileW", [](void* h) { return ExpectNoName(ZVAPOCOMAPI_GetUserProfileW, h); }},
        {"_ZVAPOCOMAPI_GetUserProfileW", [](void* h) { return ExpectNoName(_ZVAPOCOMAPI_GetUserProfileW, h); }},
        {"ZVAPOCOMAPI_GetUserProfile", [](void* h) { return ExpectNoName(ZVAPOCOMAPI_GetUserProfile, h); }},
        {"ZVAPOCOMAPI_SetUserProfileW", [](void* h) { return ZVAPOCOMAPI_SetUserProfileW(h, L"Night"); }},
        {"_ZVAPOCOMAPI_SetUserProfileW", [](void* h) { return _ZVAPOCOMAPI_SetUserProfileW(h, L"Night"); }},
        {"ZVAPOCOMAPI_SetUserProfile", [](void* h) { return ZVAPOCOMAPI_SetUserProfile(h, "Night"); }},
        {"ZVAPOCOMAPI_GetUserProfiles", [](void* h) { return ExpectNoList(ZVAPOCOMAPI_GetUserProfiles, h); }},
        {"_ZVAPOCOMAPI_GetUserProfiles", [](void* h) { return ExpectNoList(_ZVAPOCOMAPI_GetUserProfiles, h); }},
        {"ZVAPOCOMAPI_FreeProfileNames", [](void* h) { return ZVAPOCOMAPI_FreeProfileNames(h, 0, nullptr); }},
        {"_ZVAPOCOMAPI_FreeProfileNames", [](void* h) { return _ZVAPOCOMAPI_FreeProfileNames(h, 0, nullptr); }},
        {"ZVAPOCOMAPI_CopyUserProfile",
         [](void* h) { return ZVAPOCOMAPI_CopyUserProfile(h, L"GlobalProfile", L"Night"); }},
        {"ZVAPOCOMAPI_DeleteUserProfile", [](void* h) { return ZVAPOCOMAPI_DeleteUserProfile(h, L"Night"); }},
        {"ZVAPOCOMAPI_GetUserProfileAlias",
         [](void* h) {
             // The alias getter takes a profile name between handle and buffer. The lambda
             // supplies it and, having no captures, converts to the plain function pointer that
             // ExpectNoName expects.
             return ExpectNoName([](void* e, wchar_t* out) { return ZVAPOCOMAPI_GetUserProfileAlias(e, L"A", out); },
                                 h);
         }},
        {"ZVAPOCOMAPI_SetUserProfileAlias",
         [](void* h) { return ZVAPOCOMAPI_SetUserProfileAlias(h, L"GlobalProfile", L"x"); }},
        {"ZVAPOCOMAPI_GetContentType", [](void* h) { return ExpectNoName(ZVAPOCOMAPI_GetContentType, h); }},
        {"ZVAPOCOMAPI_GetDetectedContentType",
         [](void* h) { return ExpectNoName(ZVAPOCOMAPI_GetDetectedContentType, h); }},
        {"ZVAPOCOMAPI_SetContentType", [](void* h) { return ZVAPOCOMAPI_SetContentType(h, "Movie"); }},
        {"ZVAPOCOMAPI_SetDetectedContentType", [](void* h) { return ZVAPOCOMAPI_SetDetectedContentType(h, "Movie"); }},
        {"ZVAPOCOMAPI_GetContentTypes", [](void* h) { return ExpectNoList(ZVAPOCOMAPI_GetContentTypes, h); }},
        {"ZVAPOCOMAPI_FreeContentTypes", [](void* h) { return ZVAPOCOMAPI_FreeContentTypes(h, 0, nullptr); }},
        {"ZVAPOCOMAPI_RegGetContentTypes", [](void* h) { return ExpectNoList(ZVAPOCOMAPI_RegGetContentTypes, h); }},
        {"_ZVAPOCOMAPI_RegGetContentTypes", [](void* h) { return ExpectNoList(_ZVAPOCOMAPI_RegGetContentTypes, h); }},
        {"ZVAPOCOMAPI_RegFreeContentTypes", [](void* h) { return ZVAPOCOMAPI_RegFreeContentTypes(h, 0, nullptr); }},
        {"_ZVAPOCOMAPI_RegFreeContentTypes", [](void* h) { return _ZVAPOCOMAPI_RegFreeContentTypes(h, 0, nullptr); }},
        {"ZVAPOCOMAPI_RegGetContentTypeAlias",
         [](void* h) {
             // Adapted in the same way, with the content type fixed.
             return ExpectNoName(
                 [](void* e, wchar_t* out) { return ZVAPOCOMAPI_RegGetContentTypeAlias(e, L"AnyContent", out); }, h);
         }},
        {"ZVAPOCOMAPI_GetEngine", [](void* h) { return ExpectNoName(ZVAPOCOMAPI_GetEngine, h); }},
        {"ZVAPOCOMAPI_GetIOConfig", [](void* h) { return ExpectNoName(ZVAPOCOMAPI_GetIOConfig, h); }},
        {"ZVAPOCOMAPI_SetEngine",
         [](void* h) { return ZVAPOCOMAPI_SetEngine(h, "ZVCRV", ZVAPOCOMAPI_GetEngineDefaultConfig("ZVCRV")); }},
        {"ZVAPOCOMAPI_SetIOConfig", [](void* h) { return ZVAPOCOMAPI_SetIOConfig(h, "Speakers"); }},
        {"ZVAPOCOMAPI_GetIOConfigs", [](void* h) { return ExpectNoList(ZVAPOCOMAPI_GetIOConfigs, h); }},
        {"ZVAPOCOMAPI_FreeIOConfigs", [](void* h) { return ZVAPOCOMAPI_FreeIOConfigs(h, 0, nullptr); }},
        {"ZVAPOCOMAPI_StartReceiveConfigChange", [](void* h) { return ZVAPOCOMAPI_StartReceiveConfigChange(h); }},
        {"ZVAPOCOMAPI_CancelReceiveConfigChange", [](void* h) { return ZVAPOCOMAPI_CancelReceiveConfigChange(h); }},
        {"ZVAPOCOMAPI_StartReceiveParamChange", [](void* h) { return ZVAPOCOMAPI_StartReceiveParamChange(h); }},
        {"ZVAPOCOMAPI_CancelReceiveParamChange", [](void* h) { return ZVAPOCOMAPI_CancelReceiveParamChange(h); }},
        {"ZVAPOCOMAPI_StartReceiveDataChange", [](void* h) { return ZVAPOCOMAPI_StartReceiveDataChange(h); }},
        {"ZVAPOCOMAPI_CancelReceiveDataChange", [](void* h) { return ZVAPOCOMAPI_CancelReceiveDataChange(h); }},
        {"ZVAPOCOMAPI_StartReceiveStateChange", [](void* h) { return ZVAPOCOMAPI_StartReceiveStateChange(h); }},
        {"ZVAPOCOMAPI_CancelReceiveStateChange", [](void* h) { return ZVAPOCOMAPI_CancelReceiveStateChange(h); }},
        // The configuration and the plain parameter receive clear their
        // outputs first; the others leave them.
        {"ZVAPOCOMAPI_ReceiveConfigChange",
         [](void* h) {
             // All three outputs start set, so the check below proves that the export cleared them
             // before it turned the handle away.
             const wchar_t* names = L"x";
             const unsigned char* values = kSomeBytes;
             unsigned size = 7;
             const int result = ZVAPOCOMAPI_ReceiveConfigChange(h, &names, &values, &size, 0, 1);
             EXPECT_TRUE(!names && !values && size == 0);
             return result;
         }},
        {"ZVAPOCOMAPI_ReceiveParamChange",
         [](void* h) {
             const unsigned char* records = kSomeBytes;
             unsigned size = 7, count = 7;
             const int result = ZVAPOCOMAPI_ReceiveParamChange(h, &records, &size, &count, 0, 1);
             EXPECT_TRUE(!records && size == 0 && count == 0);
             return result;
         }},
        {"ZVAPOCOMAPI_ReceiveParamChangeEx",
         [](void* h) {
             // Same start values as for the plain form above, but the opposite expectation: this
             // form checks the handle first and leaves its outputs alone. A host must therefore
             // not read them after a failure as if they were empty.
             const unsigned char* records = kSomeBytes;
             unsigned size = 7, count = 7;
             const int result = ZVAPOCOMAPI_ReceiveParamChangeEx(h, &records, &size, &count, 0, 1);
             EXPECT_TRUE(records == kSomeBytes && size == 7 && count == 7);
             return result;
         }},
        {"ZVAPOCOMAPI_ReceiveDataChange",
         [](void* h) {
             const unsigned char* data = kSomeBytes;
             unsigned size = 7, count = 7;
             const int result = ZVAPOCOMAPI_ReceiveDataChange(h, &data, &size, &count, 0, 1);
             // The address is compared, not the bytes, so a pointer to some other block with equal
             // contents would fail too.
             EXPECT_TRUE(data == kSomeBytes && size == 7 && count == 7);
             return result;
         }},
        {"ZVAPOCOMAPI_ReceiveStateChange",
         [](void* h) {
             const wchar_t* names = nullptr;
             const unsigned char* values = nullptr;
             const unsigned char* records = nullptr;
             unsigned valuesSize = 0, recordsSize = 0, count = 0;
             // For this export the return value is all that is checked, along with the traces and
             // error values after the call.
             return ZVAPOCOMAPI_ReceiveStateChange(h, &names, &values, &valuesSize, &records, &recordsSize, &count, 0,
                                                   1);
         }},
    };
    // Four handles per export, among them the live API handle. Were it freed by one of the calls,
    // the next ExpectUntouched would read -1 from it instead of the stored errors.
    for (const Export& e : exports)
        for (const Refused& refused : RefusedEndpointHandles()) {
            const std::string what = std::string(e.name) + " with a " + refused.what + " handle";
            EXPECT_EQ(e.call(refused.handle), 0) << what;
            ExpectUntouched(what);
        }
    // The API context the refused calls would have freed is still there.
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(live), 1);
}

TEST_F(RefusedHandles, EndpointCheckRefusesAPIHandlesAndEntriesOfAnotherType)
{
    // Establishes that `live` passes as an API handle, so that its refusal just below is due to
    // its kind.
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(live), 1);
    // An API handle is not an endpoint handle, and an endpoint entry whose
    // object says it is an API context is not one either.
    for (void* handle : {live, static_cast<void*>(otherKind.get()), static_cast<void*>(freedContext.get()),
                         static_cast<void*>(outside), static_cast<void*>(nullptr)})
        EXPECT_EQ(ZVAPOCOMAPI_CheckEPHandleForConsistency(handle), 0);
    // A mere check must be as silent as the failing exports: no trace and no changed error value.
    ExpectUntouched("CheckEPHandleForConsistency");
}

TEST_F(RefusedHandles, ErrorExportsAnswerMinusOneAndSetOnlyTheProcessWideValue)
{
    for (const Refused& refused : RefusedAPIHandles()) {
        // Null is no refused handle for the error exports: it stands for the process-wide values.
        if (!refused.handle)
            continue;
        // -1 keeps a refused handle apart from a context that has recorded nothing, which reports
        // 0.
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(refused.handle), -1) << refused.what;
        EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(refused.handle), -1) << refused.what;
        // 77 is what the process-wide copy already holds, so ExpectUntouched still applies and
        // shows that no context was changed by the call. That the value does arrive process-wide
        // is shown after the loop, with -3.
        ZVAPOCOMAPI_SetLastError(refused.handle, 77);
        ExpectUntouched(refused.what);
    }
    // Setting through a refused handle still reaches the process-wide copy.
    ZVAPOCOMAPI_SetLastError(outside, -3);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), -3);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(live), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    // Asked of the objects directly, because the exports would answer -1 for these two handles.
    // Both still have the 0 they started with, so setting through their handles did not reach
    // them.
    EXPECT_EQ(freedContext->LastError(), 0);
    EXPECT_EQ(otherKind->LastError(), 0);
}

TEST(APIErrors, EachHandleReportsItsContextAndNullTheLatestRecording)
{
    void* a = ZVAPOCOMAPI_InitializeAPIEx(0);
    void* b = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_TRUE(a && b);
    {
        TraceCapture traceA(ContextOf(a)->GetTraceTarget());
        // The recorder returns FALSE, so a failing function can return its result directly.
        EXPECT_EQ(ContextOf(a)->RecordWindowsError(ERROR_FILE_NOT_FOUND), FALSE);
        const std::vector<std::wstring> lines = traceA.Take();
        ASSERT_EQ(lines.size(), 1u);
        // The prefix holds the last error, -256, and the Windows code, 2 for ERROR_FILE_NOT_FOUND.
        // The system's message after it depends on the language of the installation, so it is not
        // compared.
        EXPECT_EQ(lines[0].rfind(L"Error: -256. Windows error: (2) ", 0), 0u) << lines[0];
        // A line longer than the prefix with its line break must contain some message text.
        EXPECT_GT(lines[0].size(), std::wstring(L"Error: -256. Windows error: (2) \n").size()) << "no system text";
    }
    {
        TraceCapture traceB(ContextOf(b)->GetTraceTarget());
        ContextOf(b)->RecordError(ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND);
        // No Windows error is involved, so the line can be compared whole. Comparing the vector
        // also shows that exactly one line was traced.
        EXPECT_EQ(traceB.Take(), std::vector<std::wstring>{L"Error: -11\n"});
    }

    struct Expected {
        const char* what;
        void* handle;
        int32_t lastError, windowsError;
    };
    // The null row mixes both recordings: the last error is from `b`, which recorded later, while
    // the Windows error is still the 2 from `a`, because RecordError leaves that value alone. `b`
    // itself never recorded a Windows error and reports 0.
    const Expected read[] = {
        {"null: the latest recording of any context", nullptr, ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND, 2},
        {"a", a, ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE, 2},
        {"b", b, ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND, 0},
    };
    for (const Expected& e : read) {
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(e.handle), e.lastError) << e.what;
        EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(e.handle), e.windowsError) << e.what;
    }

    // Setting reaches the context and the process-wide copy, never a
    // Windows error.
    ZVAPOCOMAPI_SetLastError(a, -3);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(a), -3);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), -3);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(b), ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(a), 2);
    // Through null the process-wide copy alone is set: it becomes -10 while `a` stays at -3.
    ZVAPOCOMAPI_SetLastError(nullptr, -10);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), -10);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(a), -3);

    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(a), 1);
    // The -3 stored in `a` can no longer be read: the handle is refused from the moment it is
    // freed.
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(a), -1);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(b), 1);
}

TEST(APIHandles, FreeingMakesTheHandleInvalidAtOnceAndASecondFreeFails)
{
    void* handle = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(handle), 1);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(handle), 1);
    // The old address is looked up again, so no context may be created between the two frees: the
    // allocator could give it the same address, and the stale value would then name a valid
    // handle.
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(handle), 0);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(handle), 0);
}

TEST(APIHandles, FreeRacingExportsOnOtherThreadsLeavesOneSuccessfulFreePerHandle)
{
    // Null until the first round publishes a handle, so the user threads may start with calls on
    // null, which the exports must bear.
    std::atomic<void*> current{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> frees{0};
    const auto useHandle = [&] {
        while (!done) {
            // Loaded once per pass, so that a list is given back through the handle it came from.
            // The main thread may free the handle between any two of the calls below, and each of
            // them must then refuse it without touching freed memory.
            void* handle = current.load();
            unsigned count = 0;
            wchar_t** ids = nullptr;
            if (ZVAPOCOMAPI_GetEndpointIDs(handle, &count, &ids, 2, DEVICE_STATEMASK_ALL, nullptr))
                ZVAPOCOMAPI_FreeEndpointIDs(handle, static_cast<int>(count), ids);
            ZVAPOCOMAPI_SetLastError(handle, 1);
            // The results are ignored, since either outcome is right depending on the timing; what
            // counts is that the calls are made while frees are under way.
            ZVAPOCOMAPI_GetLastError(handle);
            ZVAPOCOMAPI_GetWindowsLastError(handle);
            ZVAPOCOMAPI_CheckAPIHandleForConsistency(handle);
        }
    };
    std::thread user1(useHandle), user2(useHandle);
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        void* handle = ZVAPOCOMAPI_InitializeAPIEx(0);
        ASSERT_NE(handle, nullptr);
        // Published before either free begins, so that the user threads can be inside an export
        // when the handle goes.
        current = handle;
        // Two threads free the same handle and add up their results. Exactly one may get 1 and the
        // other must get 0.
        std::thread secondFree([&] { frees += ZVAPOCOMAPI_FreeAPI(handle); });
        frees += ZVAPOCOMAPI_FreeAPI(handle);
        // The join belongs to the round. If the second free were still pending when the next
        // context is created at the same address, it could free that new context. It also keeps
        // `handle`, captured by reference, alive for the thread.
        secondFree.join();
    }
    done = true;
    // Both threads use this function's local variables by reference, so they must have ended
    // before it returns.
    user1.join();
    user2.join();
    // The 100 calls must give 50 successes. A higher sum means that some handle was freed twice, a
    // lower one that both frees of a handle failed.
    EXPECT_EQ(frees, kRounds);
}
