// The effect-property, device-property and volume exports of an open
// endpoint, and the volume that the content-type export carries across a
// switch: Wine's render endpoint seeded as one of the product's, with Wine's
// own endpoint volume (which cannot be set) or a double of it handed out
// through the activation seam.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/ContentTypeExports.h"
#include "controlapi/EndpointContext.h"
#include "store/MirroredEndpointParams.h"
#include "zvdsplib/WideToUTF8.h"

#include "tests/controlapi/LiveContexts.h"
#include "tests/controlapi/ProductEndpoint.h"
#include "tests/store/RegistryValues.h"
#include "tests/support/EndpointVolumeDouble.h"
#include "tests/support/PolicyConfigDouble.h"
#include "tests/support/ScopedPlatformSeams.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>
#include <oleauto.h>
#include <propvarutil.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {
// Written into the last error before a call. Since 7 is neither 0 nor an error the tests expect, a
// test can tell an export that left the error alone from one that reset it to 0.
constexpr int32_t kUntouched = 7;
const GUID kFmtid = {0x5A9B8C7D, 0x1234, 0x4321, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}};

// Returns nullopt for a missing value, a wrong registry type or a wrong size, so comparing the
// result with a float fails the test instead of reading garbage.
std::optional<float> SavedVolume(const std::wstring& paramKey)
{
    const std::optional<RawValue> raw = ReadRaw(HKEY_LOCAL_MACHINE, paramKey, L"SavedEndpointVolume");
    if (!raw || raw->type != REG_DWORD || raw->bytes.size() != sizeof(float))
        return std::nullopt;
    // The DWORD holds the float's bit pattern, not a number to convert: 0.5f is stored as
    // 0x3F000000, which a numeric cast would turn into 1056964608. Hence the memcpy.
    float level = 0;
    std::memcpy(&level, raw->bytes.data(), sizeof(level));
    return level;
}

// The product's "EFX" endpoint, opened with the seams in place: a volume
// double when a test hands one out, a policy-config double when it names one.
class OpenEndpoint : public testing::Test {
protected:
    // Call this after the seams are set, because the endpoint picks up its volume during opening.
    // A failed ASSERT returns from this helper only, not from the test that called it; the handles
    // got so far stay in the members for TearDown.
    void Open(const wchar_t* apoType = L"EFX")
    {
        ASSERT_TRUE(device.Ok());
        ASSERT_NE(api = ZVAPOCOMAPI_InitializeAPIEx(0), nullptr);
        ASSERT_NE(endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0), nullptr);
        ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, WideToUTF8String(apoType).c_str()), 1);
        // Comes last, so whatever the opening calls left in the error is overwritten and each test
        // starts from 7.
        ZVAPOCOMAPI_SetLastError(api, kUntouched);
    }
    void UseVolumeDouble() { seams.HandOut(__uuidof(IAudioEndpointVolume), &volume); }
    void TearDown() override
    {
        // The endpoint came from the API handle, so it goes first. Either pointer is still null if
        // Open stopped early. TearDown runs before the fixture's members are destroyed, so the
        // doubles and seams still exist while the handles are released.
        if (endpoint)
            ZVAPOCOMAPI_FreeEndpoint(endpoint);
        if (api)
            ZVAPOCOMAPI_FreeAPI(api);
    }

    int32_t LastError() { return ZVAPOCOMAPI_GetLastError(api); }
    int SetContentType(const char* name)
    {
        // The underscore form is called with the endpoint's export lock already held, and the lock
        // lasts until the call has returned.
        CCriticalSectionLock lock(EndpointOf(endpoint).ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        return _ZVAPOCOMAPI_SetContentType(endpoint, name);
    }
    // The defaults match what Open() selects without an argument. A test that opens another APO
    // type has to name both that type and its engine.
    std::wstring ParamKey(const wchar_t* contentType, const wchar_t* apoType = L"EFX",
                          const wchar_t* engine = L"ZVPLLS")
    {
        return device.ParamKey(apoType, engine, contentType);
    }

    // Members are destroyed in reverse order, so the device declared here outlives the seams and
    // both doubles.
    CProductEndpoint device;
    ScopedPlatformSeams seams;
    CEndpointVolumeDouble volume{0.5f};
    CPolicyConfigDouble policy;
    void* api = nullptr;
    void* endpoint = nullptr;
};
}  // namespace

TEST_F(OpenEndpoint, OnWinesEndpointTheVolumeReadsButCannotBeSet)
{
    Open();
    CRefPtr<IAudioEndpointVolume> wine;
    // The expected level is read through a second activation on the same device, so the test does
    // not depend on which level Wine happens to report.
    ASSERT_EQ(device.Seed().Device()->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, wine.put_void()),
              S_OK);
    float level = 0;
    ASSERT_EQ(wine->GetMasterVolumeLevelScalar(&level), S_OK);

    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointVolume(endpoint), level);
    // A read that works leaves the error as it was.
    EXPECT_EQ(LastError(), kUntouched);
    TraceCapture trace(EndpointOf(endpoint).GetTraceTarget());
    EXPECT_EQ(ZVAPOCOMAPI_SetEndpointVolume(endpoint, 0.25f), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), static_cast<int32_t>(E_NOTIMPL));
    // The trace prints the HRESULT as a signed decimal: E_NOTIMPL is 0x80004001, which is
    // -2147467263 as an int32_t.
    EXPECT_TRUE(trace.Saw(L"Failed to set endpoint volume with error code: -2147467263\n"));
}

TEST_F(OpenEndpoint, ThroughADoubleTheVolumeIsSetWithTheEndpointsEventContext)
{
    UseVolumeDouble();
    Open();
    // Pins that the endpoint really holds the double. Otherwise the checks below would be
    // exercising Wine's volume.
    ASSERT_EQ(EndpointOf(endpoint).EndpointVolume.value.get(), &volume);
    EXPECT_EQ(ZVAPOCOMAPI_SetEndpointVolume(endpoint, 0.25f), 1);
    // Unlike a successful read, a successful set clears the error: it goes from 7 to 0.
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(volume.level, 0.25f);
    // Windows hands the event context back in volume change notifications, which lets a client
    // recognise the changes it made itself.
    EXPECT_TRUE(IsEqualGUID(volume.lastEventContext, EndpointOf(endpoint).GetSourceID()));
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointVolume(endpoint), 0.25f);

    // Two different failure codes, so the Windows error seen after each call can only have come
    // from that call.
    volume.getFailure = E_FAIL;
    volume.setFailure = E_ACCESSDENIED;
    // NaN is the getter's failure value. It compares unequal even to itself, so it needs isnan
    // rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(ZVAPOCOMAPI_GetEndpointVolume(endpoint)));
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), static_cast<int32_t>(E_FAIL));
    EXPECT_EQ(ZVAPOCOMAPI_SetEndpointVolume(endpoint, 0.75f), 0);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), static_cast<int32_t>(E_ACCESSDENIED));
    // The refused 0.75 did not get through; the level is still the one set earlier.
    EXPECT_EQ(volume.level, 0.25f);
}

TEST_F(OpenEndpoint, WithoutAnEndpointVolumeBothVolumeExportsFailWith255)
{
    Open();
    {
        CCriticalSectionLock lock(EndpointOf(endpoint).ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        // The pointer is swapped under the export lock, and the inner block releases that lock
        // before the exports run.
        EndpointOf(endpoint).EndpointVolume.set(nullptr);
    }
    EXPECT_TRUE(std::isnan(ZVAPOCOMAPI_GetEndpointVolume(endpoint)));
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_NO_ENDPOINT_VOLUME);
    // Reset so the next check proves that the setter records the error itself, rather than finding
    // the one the getter left.
    ZVAPOCOMAPI_SetLastError(api, kUntouched);
    // Nothing was set, so the setter does not report success.
    EXPECT_EQ(ZVAPOCOMAPI_SetEndpointVolume(endpoint, 0.5f), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_NO_ENDPOINT_VOLUME);
    float level = 1.0f;
    // S_FALSE passes SUCCEEDED(), so a caller that needs a level must compare with S_OK.
    EXPECT_EQ(EndpointOf(endpoint).GetEndpointVolume(&level), S_FALSE);
}

TEST_F(OpenEndpoint, TheContentTypeExportLowersALouderVolumeToWhatTheContentTypeWasLeftAt)
{
    UseVolumeDouble();
    Open();
    const struct {
        float leftMovieAt;
        // With the volume at 0.8 on return to Movie, a saved 0.5 lowers it to 0.5, while a saved
        // 0.9 leaves it at 0.8: the restore lowers but does not raise.
        float expected;
    } cases[] = {{0.5f, 0.5f}, {0.9f, 0.8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftMovieAt);
        ASSERT_EQ(SetContentType("Movie"), 1);
        // The preset's restore switch, set in Movie's key once it exists.
        const uint8_t on = 1;
        ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ParamKey(L"Movie") + L"\\-1\\Data", L"-39", REG_BINARY, &on, 1));
        // Set before switching away, because the switch saves the current level under the content
        // type being left.
        volume.level = c.leftMovieAt;
        ASSERT_EQ(SetContentType("AnyContent"), 1);
        EXPECT_EQ(SavedVolume(ParamKey(L"Movie")), c.leftMovieAt);
        volume.level = 0.8f;
        // Cleared so that only the next switch is counted, not the ones that prepared the case.
        volume.sets = 0;

        ASSERT_EQ(SetContentType("Movie"), 1);
        EXPECT_EQ(SavedVolume(ParamKey(L"AnyContent")), 0.8f);
        EXPECT_EQ(volume.level, c.expected);
        // For the saved 0.9 the volume is not even rewritten with its own value: the count stays
        // 0.
        EXPECT_EQ(volume.sets, c.expected < 0.8f ? 1 : 0);
        EXPECT_EQ(LastError(), 0);
        ASSERT_EQ(SetContentType("AnyContent"), 1);
    }
    // A failed restore does not fail the switch, and a switch that succeeds
    // leaves no error. Movie was left at 0.8 last.
    volume.level = 0.9f;
    // 0.9 is above the saved 0.8, so this switch does try to lower the volume, and the double
    // refuses it.
    volume.setFailure = E_ACCESSDENIED;
    ASSERT_EQ(SetContentType("Movie"), 1);
    EXPECT_EQ(volume.level, 0.9f);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(EndpointOf(endpoint).ContentTypeName.value, L"Movie");
}

TEST_F(OpenEndpoint, AnEndpointOfAnotherApoTypeNeverTouchesTheSavedVolume)
{
    UseVolumeDouble();
    Open(L"SFX");
    const std::wstring anyContent = ParamKey(L"AnyContent", L"SFX", L"ZVCRV");
    // Pins the key first. The check below expects a value to be absent, and would pass on any
    // mistyped path.
    ASSERT_EQ(EndpointOf(endpoint).ParamRegKeyName.value, anyContent);
    ASSERT_EQ(SetContentType("Movie"), 1);
    ASSERT_EQ(SetContentType("AnyContent"), 1);
    // The same switch away from AnyContent on an EFX endpoint does write this value.
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, anyContent, L"SavedEndpointVolume"));
    EXPECT_EQ(volume.sets, 0);
}

TEST_F(OpenEndpoint, TheEndpointFormsOfTheFxPropertiesAreTheApiContextsForTheEndpoint)
{
    // Has to be in place before Open(), like the volume double.
    seams.policyConfig = &policy;
    Open();
    PROPVARIANT stored;
    InitPropVariantFromString(L"Wide", &stored);
    policy.SetReadValue(stored);
    PropVariantClear(&stored);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointFxPropertyValue(endpoint, &kFmtid, 4, &value), 1);
    EXPECT_EQ(LastError(), 0);
    // The call passed no device ID, so the export must have taken it from the endpoint handle.
    EXPECT_EQ(policy.endpointID, device.Id());
    EXPECT_EQ(policy.selector, 4);
    // Fatal, because bstrVal may only be read when the type is VT_BSTR. Strings change type both
    // ways: the stored VT_LPWSTR comes out as a BSTR, and is written back as VT_LPWSTR below.
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(value.bstrVal), L"Wide");
    EXPECT_EQ(ZVAPOCOMAPI_SetEndpointFxPropertyValue(endpoint, &kFmtid, 4, &value), 1);
    EXPECT_EQ(policy.written.vt, VT_LPWSTR);
    // Frees the BSTR and resets the variant to VT_EMPTY before it is used as an output again.
    VariantClear(&value);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointFxPropertyValue(endpoint, nullptr, 4, &value), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
}

TEST_F(OpenEndpoint, WithoutThePolicyConfigClassTheEndpointFormsFailWithMinus16)
{
    Open();
    TraceCapture trace(EndpointOf(endpoint).GetTraceTarget());
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointFxPropertyValue(endpoint, &kFmtid, 4, &value), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
    // The same error can also be read without a handle.
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
    const std::wstring text = trace.TakeText();
    // The match stops at 0x because the handle's value differs from run to run.
    EXPECT_NE(text.find(L"ZVAPOCOMAPI_GetEndpointFxPropertyValue(epHandle = 0x"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"PolicyConfig == NULL.\n"), std::wstring::npos) << text;
}

TEST_F(OpenEndpoint, TheDevicePropertyExportsAreTheStoresCopiesAndRecordNoError)
{
    Open();
    ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
    // 33 as a little-endian 32-bit value, the form in which the parameter sits in the registry.
    const uint8_t forty[] = {33, 0, 0, 0};
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ParamKey(L"AnyContent") + L"\\-1\\Data", L"-40", REG_BINARY, forty, 4));
    EXPECT_EQ(ZVAPOCOMAPI_UIntParamToDeviceProp(endpoint, -1, -40, &PKEY_ZVAPO_UserParam26, nullptr), 1);
    PROPVARIANT read;
    PropVariantInit(&read);
    ASSERT_EQ(context.DevicePropertyStore.value->GetValue(PKEY_ZVAPO_UserParam26, &read), S_OK);
    EXPECT_EQ(read.vt, VT_UI4);
    EXPECT_EQ(read.ulVal, 33u);
    // A missing parameter without a default copies nothing.
    EXPECT_EQ(ZVAPOCOMAPI_BoolParamToDeviceProp(endpoint, -1, -30, &PKEY_ZVAPO_HasEarCal, nullptr), 0);

    // Back: -40 is written in the I/O configuration's scope, with the
    // endpoint's source id.
    ASSERT_TRUE(device.Seed().SetUInt32(PKEY_ZVAPO_UserParam26, 44));
    EXPECT_EQ(ZVAPOCOMAPI_DevicePropToUIntParam(endpoint, &PKEY_ZVAPO_UserParam26, -1, -40,
                                                ZVAPOCOMAPI_ParamScope_ContentType, nullptr),
              1);
    // Movie's key gets the value too, although this test never switches to Movie.
    for (const wchar_t* contentType : {L"AnyContent", L"Movie"}) {
        const std::optional<RawValue> data = ReadRaw(HKEY_LOCAL_MACHINE, ParamKey(contentType) + L"\\-1\\Data", L"-40");
        ASSERT_TRUE(data) << contentType;
        EXPECT_EQ(data->AsUInt(), 44u) << contentType;
        const std::optional<RawValue> source =
            ReadRaw(HKEY_LOCAL_MACHINE, ParamKey(contentType) + L"\\-1\\Source", L"-40");
        ASSERT_TRUE(source && source->bytes.size() == sizeof(GUID)) << contentType;
        EXPECT_EQ(std::memcmp(source->bytes.data(), &context.GetSourceID(), sizeof(GUID)), 0) << contentType;
    }
    // Any nonzero number counts as true: the 3 is stored as the single byte 1, not copied.
    ASSERT_TRUE(device.Seed().SetUInt32(PKEY_ZVAPO_EndpointHasEarCal, 3));
    EXPECT_EQ(ZVAPOCOMAPI_DevicePropToBoolParam(endpoint, &PKEY_ZVAPO_EndpointHasEarCal, -1, -36,
                                                ZVAPOCOMAPI_ParamScope_ContentType, nullptr),
              1);
    const std::optional<RawValue> earCal = ReadRaw(HKEY_LOCAL_MACHINE, ParamKey(L"AnyContent") + L"\\-1\\Data", L"-36");
    ASSERT_TRUE(earCal);
    EXPECT_EQ(earCal->bytes, std::vector<uint8_t>{1});
    // Still 7 after all the copies, including the one that returned 0.
    EXPECT_EQ(LastError(), kUntouched);
}

TEST_F(OpenEndpoint, BadHandlesAndMissingKeysAreRefused)
{
    Open();
    // The freed handle comes from an API context of its own, so the fixture's endpoint stays open
    // for the checks below.
    void* freedApi = ZVAPOCOMAPI_InitializeAPIEx(0);
    void* freed = ZVAPOCOMAPI_GetEndpoint(freedApi, device.Id().c_str(), 0);
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(ZVAPOCOMAPI_Free(freed), 1);
    // A refused handle leads to no context that could hold an error, so the loop watches the error
    // that is read with a null handle.
    ZVAPOCOMAPI_SetLastError(nullptr, kUntouched);
    VARIANT value;
    VariantInit(&value);
    // A valid default is passed throughout, so a refusal cannot be blamed on a missing one.
    const unsigned zero = 0;
    TraceCapture trace(EndpointOf(endpoint).GetTraceTarget());
    // The API handle is a handle of the wrong kind.
    for (void* handle : {static_cast<void*>(nullptr), freed, api}) {
        EXPECT_EQ(ZVAPOCOMAPI_GetEndpointFxPropertyValue(handle, &kFmtid, 1, &value), 0);
        EXPECT_EQ(ZVAPOCOMAPI_SetEndpointFxPropertyValue(handle, &kFmtid, 1, &value), 0);
        EXPECT_EQ(ZVAPOCOMAPI_BoolParamToDeviceProp(handle, -1, -35, &PKEY_ZVAPO_EnableAutoPreset, &zero), 0);
        EXPECT_EQ(ZVAPOCOMAPI_UIntParamToDeviceProp(handle, -1, -40, &PKEY_ZVAPO_UserParam26, &zero), 0);
        EXPECT_EQ(ZVAPOCOMAPI_DevicePropToBoolParam(handle, &PKEY_ZVAPO_EnableAutoPreset, -1, -35, 0, &zero), 0);
        EXPECT_EQ(ZVAPOCOMAPI_DevicePropToUIntParam(handle, &PKEY_ZVAPO_UserParam26, -1, -40, 0, &zero), 0);
        EXPECT_TRUE(std::isnan(ZVAPOCOMAPI_GetEndpointVolume(handle)));
        EXPECT_EQ(ZVAPOCOMAPI_SetEndpointVolume(handle, 0.5f), 0);
        EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), kUntouched);
    }
    // And the endpoint handle is of the wrong kind for the API forms.
    const GUID effect = kFmtid;
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(endpoint, device.Id().c_str(), &kFmtid, 1, &value), 0);
    EXPECT_EQ(ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(endpoint, device.Id().c_str(), &kFmtid, 1, &value), 0);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2(endpoint, device.Id().c_str(), &effect, 0, &kFmtid, 1, &value),
              0);
    EXPECT_EQ(ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2(endpoint, device.Id().c_str(), &effect, 0, &kFmtid, 1, &value),
              0);
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), kUntouched);
    // Refused handles leave nothing in the endpoint's trace either.
    EXPECT_TRUE(trace.TakeText().empty());

    // Here the handle is good and an argument is null, so the error does reach the API context.
    // The export runs while the argument is evaluated, before the body; resetting to 7 afterwards
    // makes each call record its own error.
    const auto refusedWith16 = [&](int result) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
        ZVAPOCOMAPI_SetLastError(api, kUntouched);
    };
    refusedWith16(ZVAPOCOMAPI_BoolParamToDeviceProp(endpoint, -1, -35, nullptr, &zero));
    refusedWith16(ZVAPOCOMAPI_UIntParamToDeviceProp(endpoint, -1, -40, nullptr, &zero));
    refusedWith16(ZVAPOCOMAPI_DevicePropToBoolParam(endpoint, nullptr, -1, -35, 0, &zero));
    refusedWith16(ZVAPOCOMAPI_DevicePropToUIntParam(endpoint, nullptr, -1, -40, 0, &zero));
    refusedWith16(ZVAPOCOMAPI_GetEndpointFxPropertyValue(endpoint, &kFmtid, 1, nullptr));
    refusedWith16(ZVAPOCOMAPI_SetEndpointFxPropertyValue(endpoint, nullptr, 1, &value));
}
