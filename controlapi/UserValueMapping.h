// How a user value (0.0 to 1.0) and the bytes of its raw parameter map to
// each other: switches, levels (a linear gain over a range in dB) and
// equaliser band records.
#pragma once

#include <cstdint>
#include <string>

// The dB values that the user values 0.0 and 1.0 stand for.
struct LevelRange {
    float minimum;
    float maximum;
};

enum class UserValueForm {
    Invalid,  // no user value on this engine (the raw exports still reach it)
    Switch,   // 1 byte, non-zero for on
    Level,    // 4 bytes, a float linear gain
    Band,     // a 13-byte equaliser band record
};

// Ids 0 and 16 to 19 are switches on every engine; "ZVPLLS" adds the levels
// 1 to 4, the switches 5, 20 and 21 and the bands 6 to 15; "ZVCRV" the
// level 4. Names are compared exactly.
UserValueForm UserValueFormOf(int32_t userParamId, const std::wstring& engineShortName);

// The user value of a linear gain: its level in dB placed in the range,
// rounded to five decimals.
float LevelToUserValue(float linearGain, LevelRange range);
// The linear gain of a user value; values beyond 0 to 1 extend the range.
float UserValueToLevel(float userValue, LevelRange range);
// The same for a band's gain, which is in dB already.
float GainToUserValue(float gainDb, LevelRange range);
float UserValueToGain(float userValue, LevelRange range);

// The equaliser band record, packed little-endian: supported flag (u8),
// centre frequency in Hz, width, gain in dB (f32 each).
constexpr uint32_t kBandRecordBytes = 13;
struct BandRecord {
    uint8_t supported;
    float centre;
    float width;
    float gain;
};
void EncodeBandRecord(const BandRecord& band, uint8_t bytes[kBandRecordBytes]);
BandRecord DecodeBandRecord(const uint8_t bytes[kBandRecordBytes]);
