// The endpoint context over the store's cascade, on Wine's render endpoint
// seeded as one of the product's: the client registration, the preset's
// values for the user parameters, user and raw values with their errors,
// scopes and resets, content types written into the endpoint's property
// store, and the endpoint found by index or device ID.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/ContentTypeExports.h"
#include "controlapi/EndpointContext.h"
#include "controlapi/EndpointPropertyKeys.h"
#include "store/EndpointPropertyKeys.h"
#include "zvdsplib/WideToUTF8.h"

#include "tests/controlapi/LiveContexts.h"
#include "tests/controlapi/ProductEndpoint.h"
#include "tests/store/RegistryValues.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
// Reads a float record straight from the registry, past the exports under test. The size must be
// exactly four bytes, so a missing record and one of another size both come back as no value; a
// test that needs the difference has to look at the record itself.
std::optional<float> StoredFloat(const std::wstring& paramKey, int component, int param)
{
    const auto bytes = StoredRecord(paramKey, component, std::to_wstring(param));
    if (!bytes || bytes->size() != sizeof(float))
        return std::nullopt;
    float value;
    std::memcpy(&value, bytes->data(), sizeof(value));
    return value;
}

// The one-byte counterpart of StoredFloat, for switches. A longer record gives no value instead of
// its first byte, so a value of the wrong form can't pass for the expected one.
std::optional<uint8_t> StoredByte(const std::wstring& paramKey, int component, int param)
{
    const auto bytes = StoredRecord(paramKey, component, std::to_wstring(param));
    if (!bytes || bytes->size() != 1)
        return std::nullopt;
    return (*bytes)[0];
}

// The product's endpoint opened through an API context with notifications,
// its APO type set unless a test wants it otherwise.
class ProductEndpointTest : public testing::Test {
protected:
    // If one of these assertions fails, googletest skips the test's body but still runs TearDown,
    // so both handles start out as null. The APO type stays unset here because some tests check
    // what happens before it is set.
    void SetUp() override
    {
        ASSERT_TRUE(device.Ok());
        ASSERT_NE(api = ZVAPOCOMAPI_InitializeAPIEx(1), nullptr);
        ASSERT_NE(endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0), nullptr);
    }
    // The endpoint goes before the API context it was opened through. A test that frees the
    // endpoint itself must set the member to null, or this would free the same handle a second
    // time.
    void TearDown() override
    {
        ZVAPOCOMAPI_FreeEndpoint(endpoint);
        ZVAPOCOMAPI_FreeAPI(api);
    }

    ZVAPOCOMAPI_APIContext& API() { return *static_cast<ZVAPOCOMAPI_APIContext*>(api); }
    int32_t LastError() { return ZVAPOCOMAPI_GetLastError(api); }
    // The key assumes the "EFX" type with its engine "ZVPLLS". Tests that switch to "SFX" must
    // build their key from the device instead, with the engine "ZVCRV".
    std::wstring ParamKey(const wchar_t* contentType = L"AnyContent")
    {
        return device.ParamKey(L"EFX", L"ZVPLLS", contentType);
    }

    // As a member, the seeded device is built before SetUp runs and destroyed after TearDown, so
    // it outlives both handles that depend on it.
    CProductEndpoint device;
    void* api = nullptr;
    void* endpoint = nullptr;
};

// The fixture for tests that need a parameter key. Its SetUp also pins where that key lies, since
// the tests compare what the exports did with what they read under ParamKey(); if the two keys
// differed, those reads would look in the wrong place.
class EFXEndpoint : public ProductEndpointTest {
protected:
    void SetUp() override
    {
        ProductEndpointTest::SetUp();
        ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
        ASSERT_EQ(EndpointOf(endpoint).ParamRegKeyName.value, ParamKey());
    }
};
}  // namespace

// Follows one registration through its life: absent before the APO type is known, present under
// the type's configuration key, moved on a change of type, and removed when the endpoint is freed.
// The value's name is the endpoint's source id as text, and its data is an empty string.
TEST_F(ProductEndpointTest, TheEndpointIsAClientOfItsConfigurationKeyWhileItIsOpen)
{
    ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
    const std::wstring clients = device.ConfigKey(L"EFX") + L"\\Clients";
    const std::wstring source = context.GetSourceIDText();
    // Checked first, so that the value found after SetAPOType can't be one that was there already.
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, clients, source)) << "before the APO type";
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
    ASSERT_EQ(context.EndpointGUIDStrRegKeyName.value, device.ConfigKey(L"EFX"));
    const auto registration = ReadRaw(HKEY_LOCAL_MACHINE, clients, source);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->type, DWORD{REG_SZ});
    EXPECT_EQ(registration->AsText(), L"");
    // Another APO type moves the registration to its own key.
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "SFX"), 1);
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, clients, source));
    EXPECT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"SFX") + L"\\Clients", source));
    EXPECT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    // Tells TearDown that the handle is gone.
    endpoint = nullptr;
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"SFX") + L"\\Clients", source));
}

TEST_F(ProductEndpointTest, ThePresetOfTheAPOTypeGivesTheRangesAndBands)
{
    // A reference into the context, not a copy: the same name shows the "SFX" values first and the
    // "EFX" values after the second SetAPOType. The arrays count from 0 while bands count from 1,
    // so index 9 is the tenth band and kMissingBand is looked up at one less.
    const CUserParamCache& cache = EndpointOf(endpoint).UserParamCache;
    // Before the APO type, and for a preset without band records, the
    // defaults: the tenth band at 1600 Hz.
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "SFX"), 1);
    EXPECT_EQ(cache.bandCentre[9], 1600.0f);
    EXPECT_EQ(cache.bandSupported[9], 1);
    EXPECT_EQ(cache.levels[3].minimum, -54.0f);
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
    // Entry 3 held the default minimum of -54 a moment ago, under "SFX". Reading the preset's
    // limits now shows that a change of APO type replaces the cached ranges.
    EXPECT_EQ(cache.levels[3].minimum, CProductEndpoint::kBassMinimum);
    EXPECT_EQ(cache.levels[3].maximum, CProductEndpoint::kBassMaximum);
    EXPECT_EQ(cache.levels[0].minimum, -48.0f);
    EXPECT_EQ(cache.bandCentre[0], CProductEndpoint::kFirstBandCentre);
    EXPECT_EQ(cache.bandWidth[0], 2.0f);
    EXPECT_EQ(cache.bandSupported[CProductEndpoint::kMissingBand - 1], 0);
    EXPECT_EQ(cache.equaliser.minimum, -18.0f);
}

// Goes through getter, setter and both kinds of reset on an endpoint without an APO type. The
// failure results differ: the getter returns -1, since 0 is a valid user value, while the others
// return 0.
TEST_F(ProductEndpointTest, WithoutTheAPOTypeEveryUserValueExportFailsWithNotSet)
{
    const uint8_t on = 1;
    EXPECT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, 1), -1.0f);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    // The error is cleared before the next call, since each one is expected to leave the same code
    // and a leftover would satisfy the check.
    ZVAPOCOMAPI_SetLastError(api, 0);
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, 1, 0.5f), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    ZVAPOCOMAPI_SetLastError(api, 0);
    EXPECT_EQ(ZVAPOCOMAPI_ResetUserParameter(endpoint, -1, -2, 0), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    for (int globally : {0, 1}) {
        ZVAPOCOMAPI_SetLastError(api, 0);
        EXPECT_EQ(ZVAPOCOMAPI_ResetUserParametersEx(endpoint, globally), 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    }
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, -1, -2, -1, &on, 1, 0, 0, nullptr, nullptr), 0)
        << "no parameter key to write to";
}

// A user value is a position in the preset's dB range, stored as a linear gain: dB = minimum +
// (maximum - minimum) * value, then 10^(dB / 20). So 0 stores the minimum's gain and 1 the
// maximum's. 1.25 lies a quarter of the range above the maximum and is still accepted, as only the
// lower end is a limit for values of this size.
TEST_F(EFXEndpoint, BassValuesAreStoredAsGainsOfThePresetsRange)
{
    for (const float value : {0.0f, 0.25f, 0.5f, 1.0f, 1.25f}) {
        ASSERT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL, value), 1) << value;
        EXPECT_EQ(LastError(), 0);
        const std::optional<float> stored = StoredFloat(ParamKey(), 3, -12);
        ASSERT_TRUE(stored) << value;
        const double dB = CProductEndpoint::kBassMinimum +
                          (CProductEndpoint::kBassMaximum - CProductEndpoint::kBassMinimum) * value;
        // The tolerance is relative, one part in 100,000 of the expected gain. A fixed one would
        // be too loose for the small gains near the minimum or too tight for the large ones.
        EXPECT_NEAR(*stored, std::pow(10.0, dB / 20.0), 1e-5 * std::pow(10.0, dB / 20.0)) << value;
        EXPECT_FLOAT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL), value);
    }
    // The preset's own value reads through the same range.
    EXPECT_EQ(ZVAPOCOMAPI_ResetUserParameter(endpoint, 3, -12, 0), 1);
    EXPECT_FLOAT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL), 0.5f);
}

// Two rules differ between the switches. Power stores 1 for 1.0 but 0 for 0.5, while the equaliser
// switch stores 1 for 0.3 as well. Power also reaches the other content types without being asked,
// whereas the equaliser switch does so only when its id carries the 0x8000 bit.
TEST_F(EFXEndpoint, PowerIsWrittenForTheAPOTypeAndOnlyOneMeansOn)
{
    struct Case {
        int id;
        float value;
        int component, param;
        uint8_t stored;
        bool everyContentType;
    };
    // Each row gives the id and user value, the component and parameter they map to, the byte
    // expected in the current content type, and whether "Movie" gets that byte too.
    const Case cases[] = {
        {USER_PARAM_ID_POWER_ON, 0.5f, -1, -2, 0, true},
        {USER_PARAM_ID_POWER_ON, 1.0f, -1, -2, 1, true},
        {USER_PARAM_ID_ENABLE_EQ, 0.3f, 5, 115, 1, false},
        {USER_PARAM_ID_ENABLE_EQ | 0x8000, 0.0f, 5, 115, 0, true},
    };
    for (const Case& c : cases) {
        // The other content type's key holds something else first.
        const uint8_t other = static_cast<uint8_t>(c.stored ? 7 : 9);
        // Writes the marker to both content types, as the 1 after the size asks for the global
        // scope. The marker is 7 where 1 is expected and 9 where 0 is, so it can't be mistaken for
        // the setter's result: a "Movie" that still holds it was not touched.
        ASSERT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, c.component, c.param, -1, &other, 1, 1, 0, nullptr, nullptr),
                  1);
        ASSERT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, c.id, c.value), 1) << c.id << " " << c.value;
        EXPECT_EQ(StoredByte(ParamKey(), c.component, c.param), c.stored) << c.id;
        EXPECT_EQ(StoredByte(ParamKey(L"Movie"), c.component, c.param), c.everyContentType ? c.stored : other) << c.id;
        // The mask takes off the global bit, which says where to write and is no part of the
        // parameter's identity; the getter is asked with the plain id.
        EXPECT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, c.id & 0x7FFF), c.stored ? 1.0f : 0.0f);
    }
}

// The id passed in is 0x8000 | 1 = 0x8001. The trace has to split it into ParamId = 1 and IsGlobal
// = 1, and the write has to reach "Movie" although "AnyContent" is the current content type.
TEST_F(EFXEndpoint, TheSettersTraceTheIdWithoutItsGlobalBit)
{
    TraceCapture trace(API().GetTraceTarget());
    ASSERT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, 0x8000 | USER_PARAM_ID_BASS_LEVEL, 0.25f), 1);
    const std::wstring text = trace.TakeText();
    EXPECT_NE(text.find(L", ParamId = 1, Value = 0.25, IsGlobal = 1"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"Setting USER_PARAM_ID_BASS_LEVEL parameter...\n"), std::wstring::npos) << text;
    EXPECT_TRUE(StoredFloat(ParamKey(L"Movie"), 3, -12)) << "written for the APO type";
}

// Each refused call must return 0, leave its own error code and keep the store as it was. The rows
// fall into values that are wrong for a valid id, ids that have no user value, and a band that
// exists but is not in this preset.
TEST_F(EFXEndpoint, RefusedIdsAndValuesChangeNothing)
{
    const std::optional<float> before = StoredFloat(ParamKey(), 3, -12);
    // The value has to be there at the start: two missing values would also compare equal at the
    // end, and the check for no change would then prove nothing.
    ASSERT_TRUE(before);
    struct Case {
        const char* what;
        int id;
        float value;
        int32_t error;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The two large values are finite themselves, as a float reaches about 3.4e38, so a check of
    // the input alone would let them through. It is the gain made from them that has no finite
    // float: a linear gain runs out at roughly 770 dB, far below what a bass value of 1e6 asks
    // for.
    const Case cases[] = {
        {"below 0", USER_PARAM_ID_BASS_LEVEL, -0.01f, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE},
        {"NaN", USER_PARAM_ID_BASS_LEVEL, nan, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE},
        {"infinite", USER_PARAM_ID_BASS_LEVEL, inf, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE},
        // Finite user values whose gains are not: every engine would read them.
        {"a level beyond a float", USER_PARAM_ID_BASS_LEVEL, 1e6f, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE},
        {"a band gain beyond a float", USER_PARAM_ID_EQ_BAND1_LEVEL, 3e38f, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE},
        {"id 22, raw access only", 22, 0.5f, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID},
        {"id 27", 27, 0.5f, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID},
        {"id 28", 28, 0.5f, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID},
        {"a band the preset lacks", USER_PARAM_ID_EQ_BAND1_LEVEL + CProductEndpoint::kMissingBand - 1, 0.5f,
         ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        ZVAPOCOMAPI_SetLastError(api, 0);
        EXPECT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, c.id, c.value), 0) << c.what;
        EXPECT_EQ(LastError(), c.error) << c.what;
        // Where only the value was wrong, the id is good and a read would succeed. The getter is
        // therefore tried just for the rows whose id or band is refused, and it must give the same
        // code as the setter.
        if (c.error != ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE) {
            ZVAPOCOMAPI_SetLastError(api, 0);
            EXPECT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, c.id), -1.0f) << c.what;
            EXPECT_EQ(LastError(), c.error) << c.what;
        }
    }
    // An exact comparison of the stored floats: even a rewrite with a slightly different rounding
    // would show.
    EXPECT_EQ(StoredFloat(ParamKey(), 3, -12), before);
    EXPECT_NE(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_EQ_BAND1_LEVEL), -1.0f) << "the band is as it was";
    // A band the preset has reads and writes.
    ASSERT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, USER_PARAM_ID_EQ_BAND1_LEVEL, 0.75f), 1);
    EXPECT_FLOAT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_EQ_BAND1_LEVEL), 0.75f);
}

// Three reads that fail for different reasons, told apart by their codes: bytes of the right size
// that convert to a negative user value, bytes of the wrong size, and no bytes at all. The errors
// need no clearing in between, since each step expects a code or Windows status that the one
// before did not leave.
TEST_F(EFXEndpoint, StoredBytesThatAreNoUserValueFailToRead)
{
    // A gain below the bass range: -4. Two bytes where a float belongs: a
    // failed read, never bytes that were not there.
    const float quiet = std::pow(10.0f, -40.0f / 20.0f);
    // The raw setter stores the bytes without asking whether they make a user value. That is how
    // the test gets a gain of 0.01, or -40 dB, into a record that SetUserParameter would have
    // refused to write.
    ASSERT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 3, -12, -1, reinterpret_cast<const unsigned char*>(&quiet), 4,
                                             0, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL), -1.0f);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    const uint8_t shortValue[2] = {1, 2};
    ASSERT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 3, -12, -1, shortValue, 2, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL), -1.0f);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), int32_t{ERROR_INVALID_DATA});
    // A value never written reports the read's own status.
    EXPECT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_ENABLE_EQ), -1.0f);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), int32_t{ERROR_FILE_NOT_FOUND});
}

// The writer's id and the write time returned by the setter must be the ones a later read finds
// with the value. This lets a reader recognise its own writes.
TEST_F(EFXEndpoint, RawValuesRoundTripWithTheirWriterAndTime)
{
    const uint8_t value[3] = {4, 5, 6};
    GUID writer{};
    uint64_t written = 0;
    ASSERT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 5, 142, -1, value, 3, 0, 0, &writer, &written), 1);
    EXPECT_TRUE(IsEqualGUID(writer, EndpointOf(endpoint).GetSourceID()));
    uint8_t read[8] = {};
    // In and out: the buffer's capacity before the call, the number of bytes read after it. It has
    // to be set to the capacity again before each further read.
    unsigned size = sizeof(read);
    GUID source{};
    uint64_t time = 0;
    ASSERT_EQ(ZVAPOCOMAPI_GetUserParameterEx(endpoint, 5, 142, -1, read, &size, &source, &time), 1);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 3), std::vector<uint8_t>(value, value + 3));
    EXPECT_TRUE(IsEqualGUID(source, writer));
    EXPECT_EQ(time, written);

    // What no reader takes is refused and changes nothing.
    std::vector<uint8_t> large(65537, 1);
    // The limit is 65536 bytes. One byte more is refused here, and exactly 65536 is accepted at
    // the end of the test; that write comes last because it replaces the three bytes the checks in
    // between rely on.
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 5, 142, -1, large.data(), 65537, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 5, 142, -1, nullptr, 3, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ZVAPOCOMAPI_GetUserParameterEx(endpoint, 5, 142, -1, read, nullptr, nullptr, nullptr), 0);
    size = sizeof(read);
    // The record still has its three bytes, so neither refused write cut it short or replaced it.
    // The null source and time pointers show that a caller may leave them out.
    ASSERT_EQ(ZVAPOCOMAPI_GetUserParameterEx(endpoint, 5, 142, -1, read, &size, nullptr, nullptr), 1);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 5, 142, -1, large.data(), 65536, 0, 0, nullptr, nullptr), 1);
}

// Parameter -35 differs from its neighbour -34: a reset of -35 reaches "Movie" with scope 0 as
// well as 1, while -34 needs scope 1 for that.
TEST_F(EFXEndpoint, AResetOfTheAutoPresetSwitchReachesTheWholeIOConfiguration)
{
    struct Case {
        int param;
        int scope;
        bool otherContentTypeReset;
    };
    // The preset holds -35 = 1 and -34 = 0.
    const Case cases[] = {{-35, 0, true}, {-35, 1, true}, {-34, 0, false}, {-34, 1, true}};
    for (const Case& c : cases) {
        const uint8_t changed = 9;
        // Puts 9 into both content types. The preset's values are 1 and 0, so a byte that is still
        // 9 means that the reset did not get there.
        ASSERT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, -1, c.param, -1, &changed, 1, 1, 0, nullptr, nullptr), 1);
        ASSERT_EQ(ZVAPOCOMAPI_ResetUserParameter(endpoint, -1, c.param, c.scope), 1) << c.param << " " << c.scope;
        const std::optional<uint8_t> current = StoredByte(ParamKey(), -1, c.param);
        EXPECT_NE(current, std::optional<uint8_t>(changed)) << c.param << " " << c.scope;
        // The comparison asks whether the 9 is gone, not what replaced it. A record that was
        // removed therefore counts as reset, just like one that holds the preset's value again.
        EXPECT_EQ(StoredByte(ParamKey(L"Movie"), -1, c.param) != std::optional<uint8_t>(changed),
                  c.otherContentTypeReset)
            << c.param << " " << c.scope;
    }
}

// Starts from "Movie" with a changed bass, so that the reset has two things to undo: the
// endpoint's current content type, in the context as well as in the registry, and a value stored
// under a content type that is no longer current afterwards.
TEST_F(EFXEndpoint, TheGlobalResetReturnsToTheFirstContentType)
{
    ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
    {
        // The underscored function is called with the endpoint's lock held, here and in the other
        // tests that use it. The block gives the lock back before the exports are called.
        CCriticalSectionLock lock(context.ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        ASSERT_EQ(_ZVAPOCOMAPI_SetContentType(endpoint, "Movie"), 1);
    }
    ASSERT_EQ(context.ContentTypeName.value, L"Movie");
    ASSERT_EQ(context.ParamRegKeyName.value, ParamKey(L"Movie"));
    ASSERT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL, 1.0f), 1);
    EXPECT_EQ(ZVAPOCOMAPI_ResetUserParameters(endpoint), 1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(context.ContentTypeName.value, L"AnyContent");
    const auto stored = ReadRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX"), L"ContentType");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->AsText(), L"AnyContent");
    // Movie's bass is the preset's again (-20 dB of -30 to +10).
    ASSERT_TRUE(StoredFloat(ParamKey(L"Movie"), 3, -12));
    // The preset's -20 dB is a gain of 10^(-20 / 20) = 0.1. The user value 1.0 written above had
    // stored the maximum's gain instead.
    EXPECT_NEAR(*StoredFloat(ParamKey(L"Movie"), 3, -12), std::pow(10.0f, -1.0f), 1e-6);
}

TEST_F(EFXEndpoint, TheContentTypeLeftKeepsItsVolumeAndOnlyARealSavedVolumeIsRestored)
{
    // Wine's volume reads 1.0 and cannot be set (E_NOTIMPL): a restore shows
    // as its failure.
    const auto switchTo = [&](const char* contentType) {
        CCriticalSectionLock lock(EndpointOf(endpoint).ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        return _ZVAPOCOMAPI_SetContentType(endpoint, contentType);
    };
    // Returns the raw value with its type, because the type matters here: the volume is a float
    // whose four bytes are stored as REG_DWORD.
    const auto saved = [&](const wchar_t* contentType) {
        return ReadRaw(HKEY_LOCAL_MACHINE, ParamKey(contentType), L"SavedEndpointVolume");
    };
    // Movie's parameter key is reconciled with its preset on the first visit.
    ASSERT_EQ(switchTo("Movie"), 1);
    // Back to "AnyContent" before the saved volume is planted. Leaving "Movie" writes its volume,
    // so a value planted earlier would be overwritten.
    ASSERT_EQ(switchTo("AnyContent"), 1);
    const float half = 0.5f;
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, ParamKey(L"Movie").c_str(), L"SavedEndpointVolume", REG_DWORD, &half,
                              sizeof(half)),
              ERROR_SUCCESS);
    ZVAPOCOMAPI_SetLastError(api, 0);
    TraceCapture trace(EndpointOf(endpoint).GetTraceTarget());
    // One switch does both steps: it saves the current volume, 1.0, under the content type being
    // left, and then tries to bring back the 0.5 planted under "Movie". The saved value and the
    // traces below check one step each.
    EXPECT_EQ(switchTo("Movie"), 1);
    const auto left = saved(L"AnyContent");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->type, DWORD{REG_DWORD});
    float volume = 0.0f;
    ASSERT_EQ(left->bytes.size(), sizeof(volume));
    std::memcpy(&volume, left->bytes.data(), sizeof(volume));
    EXPECT_EQ(volume, 1.0f);
    EXPECT_TRUE(trace.Saw(L"Reverting endpoint volume from 1.000000 back to 0.500000 ...\n"));
    EXPECT_TRUE(trace.Saw(L"Failed to set endpoint volume with error code: " +
                          std::to_wstring(static_cast<int>(E_NOTIMPL)) + L"\n"));
    EXPECT_EQ(LastError(), 0) << "a switch that succeeds leaves no error of its volume steps";

    // A saved volume of another form is none.
    EXPECT_EQ(switchTo("AnyContent"), 1);
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, ParamKey(L"Movie").c_str(), L"SavedEndpointVolume", REG_BINARY, &half,
                              sizeof(half)),
              ERROR_SUCCESS);
    ZVAPOCOMAPI_SetLastError(api, 0);
    EXPECT_EQ(switchTo("Movie"), 1);
    EXPECT_EQ(LastError(), 0);
    // An endpoint of another APO type never saves a volume.
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "SFX"), 1);
    EXPECT_EQ(switchTo("Voice"), 1);
    // "AnyContent" is the content type that was just left, so this is the key where an "EFX"
    // endpoint would have saved its volume. "SFX" runs the engine "ZVCRV", which is part of the
    // key's path.
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, device.ParamKey(L"SFX", L"ZVCRV", L"AnyContent"), L"SavedEndpointVolume"));
}

// With "Game" the current content type, the context's parameter key name is empty. Writing and
// resetting must then fail with the Windows status for a missing path, not with a general refusal
// or a silent success.
TEST_F(EFXEndpoint, AWriteTheStoreCannotMakeReportsItsOwnStatus)
{
    // A content type without a preset leaves no parameter key to write to.
    {
        CCriticalSectionLock lock(EndpointOf(endpoint).ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        ASSERT_EQ(_ZVAPOCOMAPI_SetContentType(endpoint, "Game"), 1);
    }
    ASSERT_TRUE(EndpointOf(endpoint).ParamRegKeyName.value.empty());
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameter(endpoint, USER_PARAM_ID_BYPASS_ALL, 1.0f), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), int32_t{ERROR_PATH_NOT_FOUND});
    ZVAPOCOMAPI_SetLastError(api, 0);
    EXPECT_EQ(ZVAPOCOMAPI_ResetUserParametersEx(endpoint, 0), 0);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), int32_t{ERROR_PATH_NOT_FOUND});
}

// The raw setter marks itself as running before it waits for the endpoint's lock. Holding the lock
// here keeps the first call between those two steps for as long as the test needs, and so makes
// the overlap certain instead of a matter of timing.
TEST_F(EFXEndpoint, ASecondThreadOfTheRawSetterReturnsAtOnceWhileTheFirstRuns)
{
    ZVAPOCOMAPI_EndpointContext& context = EndpointOf(endpoint);
    const uint8_t value = 1;
    // Written by the other thread and read after the join, which orders the two accesses; it needs
    // no atomic for that.
    int first = -1;
    std::thread writer;
    {
        // The first call waits for the endpoint's lock, its guard set.
        CCriticalSectionLock lock(context.ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        writer = std::thread([&] {
            first = ZVAPOCOMAPI_SetUserParameterEx(endpoint, 5, 143, -1, &value, 1, 0, 0, nullptr, nullptr);
        });
        // Waits for the guard itself, since a started thread need not have reached the setter yet.
        // Without this the call below could come first and succeed.
        ASSERT_TRUE(WaitUntil([&] { return context.Reentry[ZVAPOCOMAPI_EndpointContext::kSetUserParameterEx].load(); },
                              10s));
        // This thread holds the lock already, so a return of 0 at once comes from the guard and
        // not from waiting for the lock.
        EXPECT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 5, 143, -1, &value, 1, 0, 0, nullptr, nullptr), 0);
        // The user-value setter of another thread waits for the lock instead.
        EXPECT_FALSE(context.Reentry[ZVAPOCOMAPI_EndpointContext::kSetUserParameter].load());
    }
    // The join must come after the block has released the lock. Inside it, the writer would wait
    // for the lock and this thread for the writer, without end.
    writer.join();
    EXPECT_EQ(first, 1);
    // The guard is cleared when the first call ends: the same call that was refused before now
    // succeeds.
    EXPECT_EQ(ZVAPOCOMAPI_SetUserParameterEx(endpoint, 5, 143, -1, &value, 1, 0, 0, nullptr, nullptr), 1);
}

// Which user ids exist depends on the engine, not on the id alone. Under "ZVCRV" the bass id is
// refused as invalid, while surround reads the preset's 0.7.
TEST_F(ProductEndpointTest, UserParametersFollowTheEngine)
{
    // "SFX" has "ZVCRV": surround only among the levels.
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "SFX"), 1);
    EXPECT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL), -1.0f);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID);
    EXPECT_FLOAT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_SURROUND_LEVEL), 0.7f);
    // Nothing cleared the error that the refused bass read left, so the 0 also shows that a
    // successful read resets the last error.
    EXPECT_EQ(LastError(), 0);
    // The index has no place for the rows this engine leaves empty.
    const auto& index = EndpointOf(endpoint).UserParamIdIndex;
    // The index goes from component to parameter to user id. A row without a parameter would enter
    // itself as component 0, parameter 0, and a lookup of that pair would then find a user id that
    // the engine doesn't have. Component 0 may be present for other parameters, so both levels are
    // checked.
    const auto zero = index.find(0);
    EXPECT_TRUE(zero == index.end() || zero->second.find(0) == zero->second.end());
    EXPECT_EQ(index.at(1).at(-12), USER_PARAM_ID_SURROUND_LEVEL);
    EXPECT_EQ(index.at(-1).at(-2), USER_PARAM_ID_POWER_ON);
    EXPECT_TRUE(index.find(3) == index.end());
}

// Built-in properties are asked for with a null property set and a property id. The texts come
// back as VT_BSTR and the endpoint's index as VT_I4.
TEST_F(EFXEndpoint, BuiltInPropertiesAreTheStoresValues)
{
    struct Case {
        ZVAPOCOMAPI_EndpointPropID pid;
        std::wstring text;
    };
    const Case cases[] = {
        {ZVAPOCOMAPI_EndpointPropID_DeviceID, device.DeviceID()},
        {ZVAPOCOMAPI_EndpointPropID_SSID, L"SUBSYS_00000003"},
        {ZVAPOCOMAPI_EndpointPropID_EngineName, L"ZVPLLS"},
        {ZVAPOCOMAPI_EndpointPropID_PresetFilePath, L"2/EFX/AnyOutput/AnyContent/Preset.bin"},
    };
    for (const Case& c : cases) {
        VARIANT value;
        ASSERT_EQ(ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, nullptr, c.pid, &value), 1) << c.pid;
        ASSERT_EQ(value.vt, VT_BSTR) << c.pid;
        EXPECT_EQ(std::wstring(value.bstrVal), c.text) << c.pid;
        // The caller owns the string it was handed, and VariantClear frees it. The index further
        // down holds a plain integer and needs no such call.
        VariantClear(&value);
    }
    VARIANT index;
    ASSERT_EQ(ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, nullptr, ZVAPOCOMAPI_EndpointPropID_EndpointIndex, &index),
              1);
    EXPECT_EQ(index.vt, VT_I4);
    EXPECT_EQ(index.lVal, static_cast<LONG>(CProductEndpoint::kEndpointIndex));
}

namespace {
// The driver service's switch of the current user.
constexpr wchar_t kDriverServiceKey[] = L"Software\\Zodivid\\Audio\\RedIzeVAzazozo\\QN_CONTROL";

// EFX's content type in the endpoint's property store.
const PROPERTYKEY kEFXContentType = {ZVAPO_ContentTypePropertySet, 3};

// Adds the two places a content type can live in, the registry and the endpoint's property store,
// and the means to report a property change to the API context. The tests write one side, send the
// notification and look at which side gave way.
class ContentTypeEvents : public EFXEndpoint {
protected:
    void TearDown() override
    {
        // The service's switch lies under the current user, outside the seeded device, and would
        // otherwise still be there for later tests.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zodivid");
        EFXEndpoint::TearDown();
    }

    std::optional<std::wstring> Registry()
    {
        const auto value = ReadRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX"), L"ContentType");
        return value ? std::optional<std::wstring>(value->AsText()) : std::nullopt;
    }
    // Gives empty text when the property is missing or is not a string. The text is copied before
    // PropVariantClear frees the memory it points to.
    std::wstring Property()
    {
        CRefPtr<IPropertyStore> store = EndpointOf(endpoint).DevicePropertyStore.value;
        PROPVARIANT value;
        PropVariantInit(&value);
        std::wstring text;
        if (SUCCEEDED(store->GetValue(kEFXContentType, &value)) && value.vt == VT_LPWSTR)
            text = value.pwszVal;
        PropVariantClear(&value);
        return text;
    }
    template <class Arrived>
    bool Notify(const std::wstring& id, const PROPERTYKEY& key, Arrived&& arrived)
    {
        return NotifyPropertyChange(api, id, key, arrived);
    }
    // No value means that the registry value is removed, which is a different case from a switch
    // set to 0. The key is created first, as it may not exist yet; deleting a value that isn't
    // there is no failure here.
    static void SetServiceSwitch(std::optional<DWORD> value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kDriverServiceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        if (value)
            RegSetValueExW(key, L"QN_CONTROL_AutoPresetSwitch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                           sizeof(DWORD));
        else
            RegDeleteValueW(key, L"QN_CONTROL_AutoPresetSwitch");
        RegCloseKey(key);
    }
};
}  // namespace

TEST_F(ContentTypeEvents, AContentTypeWrittenIntoThePropertyGoesToTheRegistryUnlessAutoPresetOwnsIt)
{
    struct Case {
        const char* what;
        ULONG productSwitch;
        std::optional<DWORD> serviceSwitch;
        std::optional<ULONG> endpointSwitch;
        bool propertyFollowsRegistry;
    };
    // Auto preset owns the property when the product's switch is on and the switch in force is on
    // as well. The endpoint's own switch is in force if it has one, otherwise the service's. With
    // 1, 0, 1 the endpoint's 1 beats the service's 0 and the property goes back to "AnyContent";
    // with 0, 1, 1 the product's switch is off, and "Game" goes to the registry.
    const Case cases[] = {
        {"no switch", 0, std::nullopt, std::nullopt, false},
        {"both switches", 1, 1, std::nullopt, true},
        {"the product's switch alone", 1, 0, std::nullopt, false},
        {"the endpoint's switch over the service's", 1, 0, 1, true},
        {"the endpoint's switch off", 1, 1, 0, false},
        {"auto preset without the product's switch", 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        // Every row sets all three switches and both content types anew, because the device is
        // shared by the rows and keeps what the previous one left.
        ASSERT_TRUE(device.Seed().SetUInt32(PKEY_ZVAPO_HasAutoPreset, c.productSwitch));
        SetServiceSwitch(c.serviceSwitch);
        // Another type than VT_UI4 is no switch.
        ASSERT_TRUE(c.endpointSwitch ? device.Seed().SetUInt32(PKEY_ZVAPO_EnableAutoPreset, *c.endpointSwitch)
                                     : device.Seed().SetString(PKEY_ZVAPO_EnableAutoPreset, L"none"));
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX").c_str(), L"ContentType", REG_SZ,
                                  L"AnyContent", sizeof(L"AnyContent")),
                  ERROR_SUCCESS);
        ASSERT_TRUE(device.Seed().SetString(kEFXContentType, L"Game"));
        // The two sides start out different, "AnyContent" in the registry and "Game" in the
        // property, and whichever way the change goes, one of them moves. The wait ends on either
        // outcome, so a wrong one shows at once in the checks below and not as a timeout.
        ASSERT_TRUE(Notify(device.Id(), kEFXContentType, [&] {
            return Registry() == std::optional<std::wstring>(L"Game") || Property() != L"Game";
        })) << c.what;
        EXPECT_EQ(Property(), c.propertyFollowsRegistry ? L"AnyContent" : L"Game") << c.what;
        EXPECT_EQ(Registry(), std::optional<std::wstring>(c.propertyFollowsRegistry ? L"AnyContent" : L"Game"))
            << c.what;
    }
}

// Sends two notifications that must not change the content type: one with the content type's key
// but another device's id, and one for the right device but with the form factor's key. "Voice"
// waits in the property all the while, ready to be picked up by mistake.
TEST_F(ContentTypeEvents, OnlyTheEndpointsOwnDeviceCountsAndTheFormFactorLeavesTheContentType)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX").c_str(), L"ContentType", REG_SZ,
                              L"AnyContent", sizeof(L"AnyContent")),
              ERROR_SUCCESS);
    TraceCapture trace(API().GetTraceTarget());
    // With the product's switch off, a content type that counted would be written to the registry.
    // An unchanged registry therefore means that the notification was ignored, not that auto
    // preset overruled it.
    ASSERT_TRUE(device.Seed().SetUInt32(PKEY_ZVAPO_HasAutoPreset, 0));
    ASSERT_TRUE(device.Seed().SetString(kEFXContentType, L"Voice"));
    std::wstring seen;
    const auto sawTrace = [&](const wchar_t* text) {
        // Every poll takes the new trace text and appends it to what was seen before. A text that
        // arrives in two pieces is still found, and the whole trace stays available for the check
        // at the end.
        return [&seen, &trace, text] {
            seen += trace.TakeText();
            return seen.find(text) != std::wstring::npos;
        };
    };
    ASSERT_TRUE(Notify(L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", kEFXContentType,
                       sawTrace(L"{ ZVAPOCOMAPI_APIContext::OnPropertyValueChanged")))
        << seen;
    // Waits for the closing trace of the I/O configuration's update, so the handling has run
    // through that step before the checks look at its result.
    ASSERT_TRUE(
        Notify(device.Id(), PKEY_AudioEndpoint_FormFactor, sawTrace(L"} CUpdateParamsFromRegistry::UpdateIOConfig")))
        << seen;
    // A check for absence: the text must match the trace letter for letter, or it would hold no
    // matter what happened.
    EXPECT_EQ(seen.find(L"Recieved new content type = Voice"), std::wstring::npos) << seen;
    EXPECT_EQ(Registry(), std::optional<std::wstring>(L"AnyContent"));
    EXPECT_EQ(EndpointOf(endpoint).IOConfigName.value, L"AnyOutput");
}

// An id made of digits is taken as an index, other text as a device ID. Device IDs match without
// regard to case and in both directions: the first 22 characters of the endpoint's own ID find it,
// and so does a longer ID that begins with it.
TEST_F(ProductEndpointTest, InitializeExFindsTheEndpointByIndexOrByEitherDeviceIDsPrefix)
{
    struct Case {
        std::string endpointId;
        bool found;
    };
    const std::string deviceID = WideToUTF8String(device.DeviceID().c_str());
    std::string lower = deviceID.substr(0, 22);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // For the third row 2^32 is 4294967296; with the index added, the low 32 bits are the index
    // itself, so a parser that drops the upper bits would open the endpoint. An empty text is a
    // prefix of every device ID and must still find nothing.
    const Case cases[] = {
        {std::to_string(CProductEndpoint::kEndpointIndex), true},
        {"0" + std::to_string(CProductEndpoint::kEndpointIndex), true},
        // Cut to 32 bits it would be the endpoint's index.
        {std::to_string((uint64_t{1} << 32) + CProductEndpoint::kEndpointIndex), false},
        {"", false},
        {"7", false},
        {lower, true},
        {deviceID + "&REV_1000\\4&1&0", true},
        {"HDAUDIO\\FUNC_02", false},
    };
    // The fixture's own handles are part of this count, so the checks compare with it and not with
    // zero.
    const size_t handles = LiveHandles();
    for (const Case& c : cases) {
        // A failed open returns no handle to ask for the error, so it is read, and cleared
        // beforehand, through the null handle.
        ZVAPOCOMAPI_SetLastError(nullptr, 0);
        void* opened = ZVAPOCOMAPI_InitializeEx(c.endpointId.c_str(), "{guid}", 1);
        EXPECT_EQ(opened != nullptr, c.found) << c.endpointId;
        if (!opened) {
            EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND) << c.endpointId;
            // A search that finds nothing must also give back whatever it opened on the way.
            EXPECT_EQ(LiveHandles(), handles) << c.endpointId;
            continue;
        }
        EXPECT_EQ(EndpointOf(opened).MMDevice.value.get() != nullptr, true);
        EXPECT_EQ(EndpointOf(opened).DeviceID.value, device.DeviceID()) << c.endpointId;
        // The export's own API context goes with the endpoint.
        EXPECT_EQ(ZVAPOCOMAPI_Free(opened), 1);
        EXPECT_EQ(LiveHandles(), handles) << c.endpointId;
    }
    // ZVAPOCOMAPI_Initialize takes the index alone.
    void* byIndex = ZVAPOCOMAPI_Initialize(static_cast<int>(CProductEndpoint::kEndpointIndex));
    ASSERT_NE(byIndex, nullptr);
    EXPECT_EQ(ZVAPOCOMAPI_Free(byIndex), 1);
    EXPECT_EQ(LiveHandles(), handles);
}

namespace {
// What the callbacks collect. It reaches them through the context pointer, and skipParameters goes
// the other way: it tells the engine callback to clear the flag.
struct LoadedPreset {
    std::wstring engine;
    int32_t pairs = 0;
    std::vector<std::pair<int, int>> values;
    bool skipParameters = false;
};
}  // namespace

// Loads a preset straight from the package file, with no API context or endpoint opened. The
// device is there for the package it seeds.
TEST(LoadPresetExport, TheCallbacksGetTheEngineAndTheValuesWithoutAHandle)
{
    CProductEndpoint device;
    const std::wstring package = device.Package().wstring();
    const wchar_t* entry = L"2/EFX/AnyOutput/AnyContent/Preset.bin";
    // A lambda without captures, so that it converts to the plain function pointer the export
    // takes; all state has to come through the context. The name is copied into a string that
    // outlasts the callback.
    const auto engine = [](void* context, const _ZVAPOCOMAPI_EngineConfig* config, const wchar_t* name, int* flag) {
        auto* loaded = static_cast<LoadedPreset*>(context);
        loaded->engine = name;
        loaded->pairs = config->Count;
        if (loaded->skipParameters)
            *flag = 0;
    };
    const auto parameter = [](void* context, int component, int param, int, const unsigned char*, int) {
        static_cast<LoadedPreset*>(context)->values.push_back({component, param});
        return true;
    };
    unsigned version = 0;
    unsigned hash[8] = {};
    LoadedPreset all;
    ASSERT_EQ(ZVAPOCOMAPI_LoadPreset(&version, package.c_str(), entry, L"SUBSYS_00000003", 3, &all, engine, parameter,
                                     0, hash),
              1);
    EXPECT_EQ(version, 0x01000010u);
    EXPECT_EQ(hash[0], 1u);
    EXPECT_EQ(all.engine, L"ZVPLLS");
    EXPECT_EQ(all.pairs, 6);
    // Looks for the bass level among the values, wherever it comes in the order, so the test
    // doesn't depend on how the preset is laid out.
    EXPECT_NE(std::find(all.values.begin(), all.values.end(), std::pair<int, int>(3, -12)), all.values.end());

    // Without a parameter callback the engine still arrives; an engine
    // callback that clears the flag skips the parameters.
    LoadedPreset engineOnly;
    // Null for the version and the hash as well: a caller that wants neither can leave them out.
    EXPECT_EQ(ZVAPOCOMAPI_LoadPreset(nullptr, package.c_str(), entry, L"SUBSYS_00000003", 3, &engineOnly, engine,
                                     nullptr, 0, nullptr),
              1);
    EXPECT_EQ(engineOnly.engine, L"ZVPLLS");
    LoadedPreset skipped;
    skipped.skipParameters = true;
    EXPECT_EQ(ZVAPOCOMAPI_LoadPreset(nullptr, package.c_str(), entry, L"SUBSYS_00000003", 3, &skipped, engine,
                                     parameter, 0, nullptr),
              1);
    // The load itself succeeded with a parameter callback in place, so the empty list is due to
    // the cleared flag.
    EXPECT_TRUE(skipped.values.empty());
    // An entry that the package doesn't have makes the load fail with 0.
    EXPECT_EQ(ZVAPOCOMAPI_LoadPreset(nullptr, package.c_str(), L"2/EFX/AnyOutput/Game/Preset.bin", L"SUBSYS_00000003",
                                     3, &skipped, engine, parameter, 0, nullptr),
              0);
}
