/*
 * Sorts parameter ids into value forms by engine name, and converts raw values to and from the
 * user scale. Linear levels pass through dB and then share the range arithmetic with band gains,
 * which enter it directly. The functions keep no state, and none checks the form, so the caller
 * has to match form and converter.
 */
#include "controlapi/UserValueMapping.h"

#include "store/UserParamTable.h"
#include "zvdsplib/ByteCodec.h"
#include "zvdsplib/LevelConversions.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kUserValueSteps = 100000.0f;

// The range's ends must differ, or the division gives infinity or NaN. Nothing is clamped: over
// -20 to 20 dB, 5 dB gives 0.625 and 30 dB gives 1.25.
float PlaceInRange(float dB, LevelRange range)
{
    return std::round((dB - range.minimum) / (range.maximum - range.minimum) * kUserValueSteps) / kUserValueSteps;
}

UserValueForm PellisForm(int32_t id)
{
    if (id >= USER_PARAM_ID_BASS_LEVEL && id <= USER_PARAM_ID_SURROUND_LEVEL)
        return UserValueForm::Level;
    if (id >= USER_PARAM_ID_EQ_BAND1_LEVEL && id <= USER_PARAM_ID_EQ_BAND10_LEVEL)
        return UserValueForm::Band;
    if (id == USER_PARAM_ID_ENABLE_EQ || id == USER_PARAM_ID_HAS_EARCAL || id == USER_PARAM_ID_ENDPOINT_HAS_EARCAL)
        return UserValueForm::Switch;
    return UserValueForm::Invalid;
}
}  // namespace

UserValueForm UserValueFormOf(int32_t userParamId, const std::wstring& engineShortName)
{
    // Tested before the name, so these ids are switches even for an engine not named below.
    if (userParamId == USER_PARAM_ID_POWER_ON ||
        (userParamId >= USER_PARAM_ID_BYPASS_ALL && userParamId <= USER_PARAM_ID_ENDPOINT_HAS_AUTO_PRESET))
        return UserValueForm::Switch;
    if (engineShortName == L"ZVPLLS")
        return PellisForm(userParamId);
    if (engineShortName == L"ZVCRV" && userParamId == USER_PARAM_ID_SURROUND_LEVEL)
        return UserValueForm::Level;
    return UserValueForm::Invalid;
}

float LevelToUserValue(float linearGain, LevelRange range)
{
    return PlaceInRange(LinearToDb(linearGain), range);
}

float UserValueToLevel(float userValue, LevelRange range)
{
    return DbToLinear(UserValueToGain(userValue, range));
}

float GainToUserValue(float gainDb, LevelRange range)
{
    return PlaceInRange(gainDb, range);
}

float UserValueToGain(float userValue, LevelRange range)
{
    // Undoes PlaceInRange except for its rounding: over a 40 dB range, one step of 0.00001 is
    // 0.0004 dB.
    return range.minimum + (range.maximum - range.minimum) * userValue;
}

void EncodeBandRecord(const BandRecord& band, uint8_t bytes[kBandRecordBytes])
{
    // Each write advances the cursor, so statement order sets the layout: offsets 0, 1, 5 and 9.
    // Copying the struct whole would include its alignment padding.
    uint8_t* cursor = bytes;
    WriteUInt8(band.supported, cursor);
    WriteFloat(band.centre, cursor);
    WriteFloat(band.width, cursor);
    WriteFloat(band.gain, cursor);
}

BandRecord DecodeBandRecord(const uint8_t bytes[kBandRecordBytes])
{
    // The codec's cursor is not const; it reads a copy.
    uint8_t copy[kBandRecordBytes];
    std::memcpy(copy, bytes, kBandRecordBytes);
    uint8_t* cursor = copy;
    BandRecord band;
    // The reads must keep the order in which EncodeBandRecord writes.
    band.supported = static_cast<uint8_t>(ReadUInt8(cursor));
    band.centre = ReadFloat(cursor);
    band.width = ReadFloat(cursor);
    band.gain = ReadFloat(cursor);
    return band;
}
