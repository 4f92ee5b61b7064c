// User values and raw bytes, against values worked out by hand: the levels
// through their dB ranges, the band records byte by byte, the forms per
// engine, the preset's values that the endpoint keeps, the APO type texts.
#include "controlapi/APOTypeNames.h"
#include "controlapi/UserParamCache.h"
#include "controlapi/UserValueMapping.h"
#include "store/UserParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The raw bytes of a float as this machine stores them, which is the form in which preset values
// and band records carry it.
std::vector<uint8_t> FloatBytes(float value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}
}  // namespace

// A user value runs linearly over the decibel range, and the level is the linear amplitude of that
// decibel value. Both directions are checked against each other.
TEST(UserValueMapping, BassLevelsMapThroughTheirDecibelRange)
{
    // Bass: -54 to +6 dB.
    const LevelRange bass{-54.0f, 6.0f};
    struct Case {
        float userValue;
        double dB;
    };
    // 0.25 gives -54 + 0.25 * 60 = -39 dB. 1.5 gives 36 dB, which lies above the range: user
    // values are not clamped to 0 to 1.
    for (const Case c : {Case{0.0f, -54.0}, Case{0.25f, -39.0}, Case{0.5f, -24.0}, Case{1.0f, 6.0}, Case{1.5f, 36.0}}) {
        const float linear = UserValueToLevel(c.userValue, bass);
        // The tolerance is relative to the expected value, because the levels span from about
        // 0.002 to 63 and a fixed one would be too loose or too strict at one end.
        EXPECT_NEAR(linear, std::pow(10.0, c.dB / 20.0), 1e-6 * std::pow(10.0, c.dB / 20.0)) << c.userValue;
        EXPECT_FLOAT_EQ(LevelToUserValue(linear, bass), c.userValue) << c.userValue;
    }
    EXPECT_NEAR(UserValueToLevel(0.5f, bass), 0.0631f, 1e-4);
    // A gain below the range reads as a negative value, silence as the floor.
    EXPECT_LT(LevelToUserValue(std::pow(10.0f, -60.0f / 20.0f), bass), 0.0f);
    // Silence has no finite decibel value, so it counts as -130 dB: (-130 + 54) / 60 is about
    // -1.26667 after rounding.
    EXPECT_FLOAT_EQ(LevelToUserValue(0.0f, bass), std::round((-130.0f + 54.0f) / 60.0f * 100000.0f) / 100000.0f);
    // Rounded to five decimals.
    EXPECT_FLOAT_EQ(GainToUserValue(0.000001f, {-18.0f, 18.0f}), 0.5f);
    // Gains are already in decibels and need no logarithm: -18 + 0.75 * 36 = 9.
    EXPECT_FLOAT_EQ(UserValueToGain(0.75f, {-18.0f, 18.0f}), 9.0f);
}

// One byte followed by three floats makes 13 bytes. A plain struct copy would put padding after
// the first byte, so the fields have to be written one by one.
TEST(UserValueMapping, BandRecordsArePackedLittleEndianWithoutPadding)
{
    const BandRecord band{1, 1000.0f, 1.44f, -3.5f};
    uint8_t bytes[kBandRecordBytes];
    EncodeBandRecord(band, bytes);
    std::vector<uint8_t> expected{1};
    for (float f : {1000.0f, 1.44f, -3.5f}) {
        const std::vector<uint8_t> b = FloatBytes(f);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kBandRecordBytes), expected);
    const BandRecord back = DecodeBandRecord(bytes);
    EXPECT_EQ(back.supported, 1);
    EXPECT_EQ(back.centre, 1000.0f);
    EXPECT_EQ(back.width, 1.44f);
    EXPECT_EQ(back.gain, -3.5f);
}

TEST(UserValueMapping, FormsFollowTheEngine)
{
    struct Case {
        int32_t id;
        UserValueForm pellis, corvan, other;
    };
    using F = UserValueForm;
    // The third form is tested with "zvplls", so the rows also show that the engine name is
    // compared in exact letter case. Ids 28 and -1 lie just outside the table, and 22 to 27 have
    // rows there but no user value form.
    const Case cases[] = {
        {0, F::Switch, F::Switch, F::Switch},     {1, F::Level, F::Invalid, F::Invalid},
        {4, F::Level, F::Level, F::Invalid},      {5, F::Switch, F::Invalid, F::Invalid},
        {6, F::Band, F::Invalid, F::Invalid},     {15, F::Band, F::Invalid, F::Invalid},
        {16, F::Switch, F::Switch, F::Switch},    {19, F::Switch, F::Switch, F::Switch},
        {20, F::Switch, F::Invalid, F::Invalid},  {21, F::Switch, F::Invalid, F::Invalid},
        {22, F::Invalid, F::Invalid, F::Invalid}, {27, F::Invalid, F::Invalid, F::Invalid},
        {28, F::Invalid, F::Invalid, F::Invalid}, {-1, F::Invalid, F::Invalid, F::Invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserValueFormOf(c.id, L"ZVPLLS"), c.pellis) << c.id;
        EXPECT_EQ(UserValueFormOf(c.id, L"ZVCRV"), c.corvan) << c.id;
        EXPECT_EQ(UserValueFormOf(c.id, L"zvplls"), c.other) << c.id;
    }
    EXPECT_STREQ(UserParamIdName(1), L"USER_PARAM_ID_BASS_LEVEL");
    EXPECT_EQ(UserParamIdName(6), nullptr);
    // The band is the id minus 5, so ids 6 to 15 give bands 1 to 10. 0 means that the id is not a
    // band.
    EXPECT_EQ(EqualiserBandOf(6), 1);
    EXPECT_EQ(EqualiserBandOf(15), 10);
    EXPECT_EQ(EqualiserBandOf(16), 0);
}

TEST(UserParamCache, DefaultsAndThePresetValuesItKeeps)
{
    CUserParamCache cache;
    // The level ranges are indexed by component id, not by user parameter id. Bass is user
    // parameter 1 but component 3, hence its -54 to +6 dB at levels[3].
    EXPECT_EQ(cache.levels[0].minimum, -48.0f);
    EXPECT_EQ(cache.levels[2].maximum, 12.0f);
    EXPECT_EQ(cache.levels[3].minimum, -54.0f);
    EXPECT_EQ(cache.levels[3].maximum, 6.0f);
    EXPECT_EQ(cache.bandCentre[0], 31.0f);
    EXPECT_EQ(cache.bandCentre[8], 8000.0f);
    EXPECT_EQ(cache.bandCentre[9], 1600.0f);
    EXPECT_EQ(cache.bandWidth[9], 1.44f);
    EXPECT_EQ(cache.bandSupported[4], 1);

    const std::vector<uint8_t> min = FloatBytes(-30.0f), max = FloatBytes(3.0f);
    // Parameter -20 carries a component's minimum and -21 its maximum. Each value replaces just
    // its own end of one range.
    cache.TakePresetValue(3, -20, min.data(), 4);
    cache.TakePresetValue(1, -21, max.data(), 4);
    EXPECT_EQ(cache.levels[3].minimum, -30.0f);
    EXPECT_EQ(cache.levels[1].maximum, 3.0f);
    uint8_t band[kBandRecordBytes];
    EncodeBandRecord({0, 440.0f, 2.0f, 5.0f}, band);
    // Parameters 117 to 126 of component 5 are the ten bands, so 126 lands at index 126 - 117 = 9.
    cache.TakePresetValue(5, 126, band, kBandRecordBytes);
    EXPECT_EQ(cache.bandSupported[9], 0);
    EXPECT_EQ(cache.bandCentre[9], 440.0f);
    EXPECT_EQ(cache.bandWidth[9], 2.0f);
    const uint8_t on = 1;
    cache.TakePresetValue(-1, -18, &on, 1);
    EXPECT_EQ(cache.bypass, 1);

    // Values shorter than their form, and addresses the cache has no place
    // for, change nothing.
    const CUserParamCache before = cache;
    // The first three are too short: 3 of 4 bytes, 8 of 13, and 0 of 1. The next three miss by
    // address: component 4 has no level range, and 127 and 116 lie on either side of the bands.
    // Null data comes last.
    cache.TakePresetValue(0, -20, min.data(), 3);
    cache.TakePresetValue(5, 117, band, 8);
    cache.TakePresetValue(-1, -18, &on, 0);
    cache.TakePresetValue(4, -20, min.data(), 4);
    cache.TakePresetValue(5, 127, band, kBandRecordBytes);
    cache.TakePresetValue(5, 116, band, kBandRecordBytes);
    cache.TakePresetValue(0, -20, nullptr, 4);
    // Comparing the whole object also catches a write to a neighbouring element, which checks of
    // single fields would miss.
    EXPECT_EQ(std::memcmp(&before, &cache, sizeof(cache)), 0);
    // The equaliser's range is never the preset's.
    EXPECT_EQ(cache.equaliser.minimum, -18.0f);
}

// Only the five exact texts are types. Another letter case, a trailing blank or an embedded
// backslash gives NotSet, and NotSet has kind 0.
TEST(APOTypeNames, TextsAreComparedExactlyAndKindsFollowTheType)
{
    struct Case {
        const wchar_t* text;
        ZVAPOCOMAPI_APOType type;
        int32_t kind;
    };
    // Two types can share a kind: MFX and GFX are both 2, SFX and LFX both 1. The type therefore
    // can't be recovered from the kind.
    const Case cases[] = {
        {L"EFX", ZVAPOCOMAPI_APOType_EFX, 3}, {L"MFX", ZVAPOCOMAPI_APOType_MFX, 2},
        {L"SFX", ZVAPOCOMAPI_APOType_SFX, 1}, {L"GFX", ZVAPOCOMAPI_APOType_GFX, 2},
        {L"LFX", ZVAPOCOMAPI_APOType_LFX, 1}, {L"efx", ZVAPOCOMAPI_APOType_NotSet, 0},
        {L"", ZVAPOCOMAPI_APOType_NotSet, 0}, {L"E\\FX", ZVAPOCOMAPI_APOType_NotSet, 0},
        {L"EFX ", ZVAPOCOMAPI_APOType_NotSet, 0}, {nullptr, ZVAPOCOMAPI_APOType_NotSet, 0},
    };
    for (const Case& c : cases) {
        const std::wstring what = c.text ? c.text : L"(null)";
        EXPECT_EQ(APOTypeFromText(c.text), c.type) << what;
        EXPECT_EQ(ApoModuleKindOf(APOTypeFromText(c.text)), c.kind) << what;
    }
    // A number that isn't one of the types gets kind 0 as well.
    EXPECT_EQ(ApoModuleKindOf(6), 0);
}
