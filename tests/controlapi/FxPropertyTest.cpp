// Effect (FX) properties: Wine's failure paths for real (it registers no
// policy-config class and its endpoints have no system-effects stores), and
// the success paths through doubles behind the library's platform seams.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"

#include "tests/support/EndpointSeed.h"
#include "tests/support/PolicyConfigDouble.h"
#include "tests/support/ScopedPlatformSeams.h"
#include "tests/support/SystemEffectsStoreDouble.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>
#include <oleauto.h>
#include <propvarutil.h>

#include <memory>
#include <string>

namespace {
// Calls the effect property exports on a seeded render endpoint and checks each outcome through
// the error values and the trace. The Ex forms go through the context's policy config, the Ex2
// forms through a system-effects store activated on the device. The fixtures decide what stands
// behind those two: Wine itself, doubles for both, or a double for the store alone. Doubles are
// installed before the context is opened, and the helpers that check a result put the error values
// back to a marker, so every checked call starts from a known state.
const GUID kFmtid = {0x5A9B8C7D, 0x1234, 0x4321, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}};
// The form in which the trace prints kFmtid; the two must change together.
const wchar_t kFmtidText[] = L"{5A9B8C7D-1234-4321-8081-828384858687}";
const GUID kEffect = {0x0D1E2F30, 0xAAAA, 0x4BBB, {0x9C, 0xCC, 0xDD, 0xDD, 0xEE, 0xEE, 0xFF, 0x01}};
// The expected trace text spells this number out as "property ID 5", so a new value has to be
// carried over there.
constexpr int kPid = 5;
constexpr PROPERTYKEY kKey = {kFmtid, kPid};
// Neither 0, which success records, nor -16, which a failure records, so a call that leaves the
// error values alone can be told from both.
constexpr int32_t kUntouched = 7;

ZVAPOCOMAPI_APIContext* ContextOf(void* handle)
{
    return static_cast<ZVAPOCOMAPI_APIContext*>(handle);
}

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// A VARIANT cleared on the way out.
struct Variant {
    // Pass this struct by reference: a member-wise copy would hold the same BSTR, and both
    // destructors would free it.
    VARIANT v;
    // VariantInit makes the value VT_EMPTY, which the destructor can clear even if nothing is ever
    // stored. The other constructors delegate here first for the same reason.
    Variant() { VariantInit(&v); }
    explicit Variant(ULONG value) : Variant()
    {
        v.vt = VT_UI4;
        v.ulVal = value;
    }
    explicit Variant(const wchar_t* text) : Variant()
    {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
    }
    ~Variant() { VariantClear(&v); }
    // Reads the union as a BSTR without looking at vt, so it makes sense only for VT_BSTR or a
    // value still empty; callers check vt beforehand.
    std::wstring Text() const { return v.bstrVal ? std::wstring(v.bstrVal) : std::wstring(); }
};

// An API context (without notifications) whose error values start at
// kUntouched, here and process-wide, and whose trace is caught.
class FxFixture : public testing::Test {
protected:
    // The context comes first because the capture attaches to its trace target. If it cannot be
    // created, the fatal failure ends SetUp and the test body is skipped, but TearDown still runs,
    // which is why that one checks api for null.
    void Open()
    {
        api = ZVAPOCOMAPI_InitializeAPIEx(0);
        ASSERT_NE(api, nullptr);
        trace = std::make_unique<TraceCapture>(ContextOf(api)->GetTraceTarget());
        ZVAPOCOMAPI_SetLastError(api, kUntouched);
    }
    void TearDown() override
    {
        // The capture goes before the context whose trace target it was attached to.
        trace.reset();
        if (api)
            ZVAPOCOMAPI_FreeAPI(api);
    }
    // The result was a failure recorded as -16 in the context and process-wide.
    void ExpectPropertyAccessFailure(int result)
    {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
        // Restores the marker so that the next call's effect shows; without it, a later failure
        // that recorded nothing would still find the -16 of this one.
        ZVAPOCOMAPI_SetLastError(api, kUntouched);
    }
    void ExpectSuccess(int result)
    {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), 0);
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), 0);
        ZVAPOCOMAPI_SetLastError(api, kUntouched);
    }

    EndpointSeed render;
    void* api = nullptr;
    std::unique_ptr<TraceCapture> trace;
};

class FxOnWine : public FxFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(render.Ok());
        Open();
    }
};

class FxThroughDoubles : public FxFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(render.Ok());
        // Both seams are filled before Open(), so the context is created with the doubles already
        // in place.
        seams.policyConfig = &policy;
        // From here on, an activation that asks for this interface receives the effects double
        // instead of the endpoint's own answer.
        seams.HandOut(__uuidof(IAudioSystemEffectsPropertyStore), &effects);
        Open();
    }
    int GetEx2(int store, Variant& out)
    {
        return ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2(api, render.Id().c_str(), &kEffect, store, &kFmtid, kPid,
                                                         &out.v);
    }
    int SetEx2(int store, const Variant& in)
    {
        return ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2(api, render.Id().c_str(), &kEffect, store, &kFmtid, kPid,
                                                         &in.v);
    }

    // TearDown frees the context before any member is destroyed, so the doubles outlive the
    // context that points to them.
    ScopedPlatformSeams seams;
    CPolicyConfigDouble policy;
    CSystemEffectsStoreDouble effects;
};
}  // namespace

TEST_F(FxOnWine, EveryPolicyFormFailsWithoutThePolicyConfigClass)
{
    // States the condition the test rests on: were the class registered, the calls below would
    // take another path.
    ASSERT_EQ(ContextOf(api)->PolicyConfig(), nullptr);
    Variant read;
    ExpectPropertyAccessFailure(
        ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &read.v));
    // A failed read leaves the caller's VARIANT empty.
    EXPECT_EQ(read.v.vt, VT_EMPTY);
    Variant written(3u);
    ExpectPropertyAccessFailure(
        ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &written.v));

    // Taken once after both calls, so these expectations hold for the read and the write together.
    const std::wstring text = trace->TakeText();
    EXPECT_TRUE(Contains(text, L"ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(apiHandle = 0x")) << text;
    EXPECT_TRUE(Contains(text, L", endpointID = " + render.Id())) << text;
    EXPECT_TRUE(Contains(text, std::wstring(L"Received fx property GUID ") + kFmtidText + L" and property ID 5.\n"))
        << text;
    EXPECT_TRUE(Contains(text, L"PolicyConfig == NULL.\n")) << text;
    EXPECT_TRUE(Contains(text, L"Error: -16\n")) << text;
}

TEST_F(FxOnWine, SystemEffectsStoresFailAtActivationDeviceOrEnumerator)
{
    // The three parts fail one step earlier each time: at activating the store, at finding the
    // device, and at the enumerator that would look for it.
    Variant read;
    ExpectPropertyAccessFailure(ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2(api, render.Id().c_str(), &kEffect, 0,
                                                                          &kFmtid, kPid, &read.v));
    // Wine's endpoints answer E_NOINTERFACE.
    EXPECT_TRUE(Contains(trace->TakeText(), L"Failed to activate IAudioSystemEffectsPropertyStore. Error code = "
                                            L"0x80004002 ("));

    // Shaped like an endpoint ID but naming no device, so the lookup fails before any activation
    // is tried.
    const std::wstring unknown = L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}";
    Variant written(3u);
    ExpectPropertyAccessFailure(
        ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2(api, unknown.c_str(), &kEffect, 1, &kFmtid, kPid, &written.v));
    EXPECT_TRUE(Contains(trace->TakeText(), L"Failed to get device for endpoint ID = " + unknown + L". Error code = "));

    // Frees the context's contents, not the handle: api stays live, so the next call passes the
    // handle check and gets as far as the missing enumerator. TearDown still frees the handle.
    ASSERT_TRUE(ContextOf(api)->Free());
    ExpectPropertyAccessFailure(ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2(api, render.Id().c_str(), &kEffect, 0,
                                                                          &kFmtid, kPid, &read.v));
    EXPECT_TRUE(Contains(trace->TakeText(), L"DeviceEnumerator == NULL.\n"));
}

TEST_F(FxOnWine, AValueThatDoesNotConvertFailsBeforeAnyInterfaceIsAsked)
{
    Variant unconvertible;
    // VT_DISPATCH is the 9 in the expected trace text. The null pointer leaves the destructor
    // nothing to release.
    unconvertible.v.vt = VT_DISPATCH;
    unconvertible.v.pdispVal = nullptr;
    ExpectPropertyAccessFailure(
        ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &unconvertible.v));
    ExpectPropertyAccessFailure(ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2(api, render.Id().c_str(), &kEffect, 0,
                                                                          &kFmtid, kPid, &unconvertible.v));
    const std::wstring text = trace->TakeText();
    EXPECT_TRUE(Contains(text, L"Failed to convert from VARIANT to PROPVARIANT. vt = 9.\n")) << text;
    // On Wine the policy config is missing, so this message would appear if the interface were
    // looked at before the value was converted. Its absence proves the order.
    EXPECT_FALSE(Contains(text, L"PolicyConfig == NULL.\n")) << text;
    EXPECT_FALSE(Contains(text, L"IAudioSystemEffectsPropertyStore")) << text;
}

TEST_F(FxThroughDoubles, ThePolicyConfigReadsAndWritesByEndpointSelectorAndKey)
{
    ASSERT_EQ(ContextOf(api)->PolicyConfig(), &policy);
    PROPVARIANT stored;
    ASSERT_EQ(InitPropVariantFromString(L"Loud", &stored), S_OK);
    policy.SetReadValue(stored);
    // Cleared before the read: the test relies on the double still giving out "Loud" afterwards.
    PropVariantClear(&stored);

    Variant read;
    ExpectSuccess(ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &read.v));
    // String types change on the way: the store side holds VT_LPWSTR, while the caller reads and
    // writes VT_BSTR. The write below checks the opposite direction.
    EXPECT_EQ(read.v.vt, VT_BSTR);
    EXPECT_EQ(read.Text(), L"Loud");
    EXPECT_EQ(policy.endpointID, render.Id());
    // The property ID travels twice, once as the selector and once inside the key.
    EXPECT_EQ(policy.selector, kPid);
    EXPECT_TRUE(IsEqualPropertyKey(policy.key, kKey));
    std::wstring text = trace->TakeText();
    EXPECT_TRUE(Contains(text, L"Reading fx property via IPolicyConfig ...\n")) << text;
    EXPECT_TRUE(Contains(text, L"Value = Loud\n")) << text;

    Variant written(L"Soft");
    ExpectSuccess(ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &written.v));
    ASSERT_EQ(policy.written.vt, VT_LPWSTR);
    EXPECT_STREQ(policy.written.pwszVal, L"Soft");
    EXPECT_EQ(policy.selector, kPid);
    text = trace->TakeText();
    EXPECT_TRUE(Contains(text, L"Writing fx property via IPolicyConfig ...\n")) << text;
    EXPECT_TRUE(Contains(text, L"Done.\n")) << text;
}

TEST_F(FxThroughDoubles, APolicyConfigFailureIsAPropertyAccessFailure)
{
    // 0x80070005, which these messages print as a signed decimal: 0x80070005 - 0x100000000 =
    // -2147024891. The store's opening failure prints the same code in hexadecimal.
    policy.getFailure = E_ACCESSDENIED;
    policy.setFailure = E_ACCESSDENIED;
    Variant read;
    ExpectPropertyAccessFailure(
        ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &read.v));
    EXPECT_EQ(read.v.vt, VT_EMPTY);
    Variant written(1u);
    ExpectPropertyAccessFailure(
        ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &written.v));
    const std::wstring text = trace->TakeText();
    EXPECT_TRUE(Contains(text, L"Failed to read fx property via IPolicyConfig with error code -2147024891.\n"))
        << text;
    EXPECT_TRUE(Contains(text, L"Failed to write fx property via IPolicyConfig with error code -2147024891.\n"))
        << text;
}

TEST_F(FxThroughDoubles, TheStoreSelectorPicksDefaultUserOrVolatileAndNothingIsCommitted)
{
    // 7 stands for a selector that is neither 0 nor 1: it is accepted and leads to the volatile
    // store.
    const struct {
        int selector;
        CSystemEffectsStoreDouble::Kind kind;
    } cases[] = {{0, CSystemEffectsStoreDouble::Default},
                 {1, CSystemEffectsStoreDouble::User},
                 {7, CSystemEffectsStoreDouble::Volatile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        // The records are emptied each round, so the expected count of two means one read and one
        // write through this selector.
        effects.opens.clear();
        seams.activations.clear();
        // The number depends on the store: 40 plus its kind before the write, 90 plus its kind
        // after it. A call that reached another store would therefore show up as a wrong value.
        effects.stores[c.kind].SetUInt32(kKey, 40u + c.kind);

        Variant read;
        ExpectSuccess(GetEx2(c.selector, read));
        EXPECT_EQ(read.v.vt, VT_UI4);
        EXPECT_EQ(read.v.ulVal, 40u + c.kind);
        Variant written(90u + c.kind);
        ExpectSuccess(SetEx2(c.selector, written));

        ASSERT_EQ(effects.opens.size(), 2u);
        EXPECT_EQ(effects.opens[0].kind, c.kind);
        // Each call opens the store with just the access it needs: the read comes first with
        // STGM_READ, the write second with STGM_WRITE.
        EXPECT_EQ(effects.opens[0].access, DWORD{STGM_READ});
        EXPECT_EQ(effects.opens[1].kind, c.kind);
        EXPECT_EQ(effects.opens[1].access, DWORD{STGM_WRITE});
        // One activation per call, with the effect's class id as its parameter.
        ASSERT_EQ(seams.activations.size(), 2u);
        for (const auto& activation : seams.activations) {
            EXPECT_TRUE(IsEqualIID(activation.iid, __uuidof(IAudioSystemEffectsPropertyStore)));
            EXPECT_EQ(activation.classContext, DWORD{CLSCTX_ALL});
            EXPECT_EQ(activation.parameterType, VT_CLSID);
            EXPECT_TRUE(IsEqualGUID(activation.parameterClsid, kEffect));
        }
        PROPVARIANT now;
        // Asks the double directly, so the written value is confirmed without relying on the
        // export that reads it.
        ASSERT_EQ(effects.stores[c.kind].GetValue(kKey, &now), S_OK);
        EXPECT_EQ(now.vt, VT_UI4);
        EXPECT_EQ(now.ulVal, 90u + c.kind);
        // The value has arrived although Commit was not called, so a write is complete without it.
        EXPECT_EQ(effects.stores[c.kind].commits, 0);
    }
    const std::wstring text = trace->TakeText();
    EXPECT_TRUE(Contains(text, L"Reading fx property via IAudioSystemEffectsPropertyStore ...\n")) << text;
    EXPECT_TRUE(Contains(text, L"Writing fx property via IAudioSystemEffectsPropertyStore ...\n")) << text;
    // No policy config was asked.
    EXPECT_EQ(policy.calls, 0);
}

TEST_F(FxThroughDoubles, OnlyTheDefaultStoreNamesItsOpeningFailure)
{
    // All three stores refuse to open, so the selector is the only difference between the rounds.
    for (int kind = 0; kind < 3; ++kind)
        effects.openFailure[kind] = E_ACCESSDENIED;
    for (int selector : {0, 1, 2}) {
        Variant read;
        ExpectPropertyAccessFailure(GetEx2(selector, read));
        // Taking the text empties the capture; otherwise the message of selector 0 would still be
        // found in the rounds for 1 and 2.
        const std::wstring text = trace->TakeText();
        // Comparing with selector == 0 demands the message for the default store and forbids it
        // for the others. The -16 is traced for all of them.
        EXPECT_EQ(Contains(text, L"Failed to access Default property store of IAudioSystemEffectsPropertyStore. "
                                 L"Error code = 0x80070005 ("),
                  selector == 0)
            << text;
        EXPECT_TRUE(Contains(text, L"Error: -16\n")) << text;
    }
}

TEST_F(FxThroughDoubles, ReadAndWriteFailuresOfTheStoreAreTraced)
{
    // The store itself still opens, so the calls get past that step and fail at the value. E_FAIL
    // is 0x80004005, or -2147467259 as a signed decimal.
    effects.stores[CSystemEffectsStoreDouble::User].SetFailure(kKey, E_FAIL);
    effects.stores[CSystemEffectsStoreDouble::User].SetWriteFailure(E_FAIL);
    Variant read;
    ExpectPropertyAccessFailure(GetEx2(1, read));
    Variant written(1u);
    ExpectPropertyAccessFailure(SetEx2(1, written));
    const std::wstring text = trace->TakeText();
    EXPECT_TRUE(Contains(
        text, L"Failed to read fx property via IAudioSystemEffectsPropertyStore with error code -2147467259.\n"))
        << text;
    EXPECT_TRUE(Contains(
        text, L"Failed to write fx property via IAudioSystemEffectsPropertyStore with error code -2147467259.\n"))
        << text;
}

// A context that got no policy config: the policy forms fail, the
// system-effects forms work.
class FxWithoutPolicyConfig : public FxThroughDoubles {
protected:
    // Replaces the base SetUp instead of calling it, because that one would install the policy
    // double. The store double is still handed out, so only the policy path is cut off.
    void SetUp() override
    {
        ASSERT_TRUE(render.Ok());
        seams.HandOut(__uuidof(IAudioSystemEffectsPropertyStore), &effects);
        Open();
    }
};

TEST_F(FxWithoutPolicyConfig, TheSystemEffectsFormsStillWork)
{
    ASSERT_EQ(ContextOf(api)->PolicyConfig(), nullptr);
    Variant read;
    ExpectPropertyAccessFailure(
        ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(api, render.Id().c_str(), &kFmtid, kPid, &read.v));
    EXPECT_TRUE(Contains(trace->TakeText(), L"PolicyConfig == NULL.\n"));
    effects.stores[CSystemEffectsStoreDouble::Volatile].SetUInt32(kKey, 12);
    // The failed read above left this VARIANT empty, so it can be used again, now through the
    // volatile store.
    ExpectSuccess(GetEx2(7, read));
    EXPECT_EQ(read.v.ulVal, 12u);
    Variant written(L"Quiet");
    ExpectSuccess(SetEx2(7, written));
}

TEST_F(FxOnWine, BadHandlesAndMissingArgumentsAreRefused)
{
    const std::wstring id = render.Id();
    // One valid value serves reads and writes alike, so a refused write cannot be blamed on its
    // conversion.
    Variant value(1u);
    using Call = int (*)(void* handle, const wchar_t* id, const GUID* clsid, const GUID* fmtid, VARIANT* value);
    // Small lambdas give the four exports one signature, so a single loop can test them. The Ex
    // forms ignore the class ID, and takesClsid marks those for which a null one must fail.
    const struct {
        const char* name;
        Call call;
        bool takesClsid;
    } exports[] = {
        {"GetEx",
         [](void* h, const wchar_t* i, const GUID*, const GUID* f, VARIANT* v) {
             return ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(h, i, f, kPid, v);
         },
         false},
        {"SetEx",
         [](void* h, const wchar_t* i, const GUID*, const GUID* f, VARIANT* v) {
             return ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(h, i, f, kPid, v);
         },
         false},
        {"GetEx2",
         [](void* h, const wchar_t* i, const GUID* c, const GUID* f, VARIANT* v) {
             return ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2(h, i, c, 0, f, kPid, v);
         },
         true},
        {"SetEx2",
         [](void* h, const wchar_t* i, const GUID* c, const GUID* f, VARIANT* v) {
             return ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2(h, i, c, 0, f, kPid, v);
         },
         true},
    };
    // Created and freed at once to get a pointer that was a handle but is no longer live.
    void* freed = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(ZVAPOCOMAPI_FreeAPI(freed), 1);
    // Its address is readable memory that was never a handle, so a check for null alone would let
    // it through.
    int notAHandle = 0;
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        // Empties the capture first, so the check for no text covers only the three refusals that
        // follow.
        trace->Take();
        // Refused before anything is traced or recorded.
        for (void* handle : {static_cast<void*>(nullptr), freed, static_cast<void*>(&notAHandle)}) {
            EXPECT_EQ(e.call(handle, id.c_str(), &kEffect, &kFmtid, &value.v), 0);
            // The marker survives because an unknown handle records nothing, not even
            // process-wide.
            EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), kUntouched);
        }
        EXPECT_TRUE(trace->TakeText().empty());
        // With a live handle there is a context to record in, so a missing argument ends as an
        // ordinary property access failure.
        ExpectPropertyAccessFailure(e.call(api, nullptr, &kEffect, &kFmtid, &value.v));
        ExpectPropertyAccessFailure(e.call(api, id.c_str(), &kEffect, nullptr, &value.v));
        ExpectPropertyAccessFailure(e.call(api, id.c_str(), &kEffect, &kFmtid, nullptr));
        if (e.takesClsid)
            ExpectPropertyAccessFailure(e.call(api, id.c_str(), nullptr, &kFmtid, &value.v));
    }
}

TEST(FxVariants, AllocatedVariantsStartEmptyAndFreeOnlyWhenTheyClear)
{
    EXPECT_EQ(ZVAPOCOMAPI_AllocateVARIANT(nullptr), 0);
    EXPECT_EQ(ZVAPOCOMAPI_FreeVARIANT(nullptr), 0);

    VARIANT* value = nullptr;
    ASSERT_EQ(ZVAPOCOMAPI_AllocateVARIANT(&value), 1);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->vt, VT_EMPTY);
    value->vt = VT_BSTR;
    // The string belongs to the VARIANT from here on; FreeVARIANT has to clear the contents as
    // well as release the VARIANT.
    value->bstrVal = SysAllocString(L"owned");
    EXPECT_EQ(ZVAPOCOMAPI_FreeVARIANT(value), 1);

    ASSERT_EQ(ZVAPOCOMAPI_AllocateVARIANT(&value), 1);
    // Not a valid variant type, so clearing fails. FreeVARIANT then returns 0 and leaves the
    // allocation with the caller.
    value->vt = 0x7FFF;
    EXPECT_EQ(ZVAPOCOMAPI_FreeVARIANT(value), 0);
    // Kept: it can still be mended and freed.
    value->vt = VT_EMPTY;
    EXPECT_EQ(ZVAPOCOMAPI_FreeVARIANT(value), 1);
}
