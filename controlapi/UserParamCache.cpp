/*
 * Fills an endpoint's cache of level ranges and equaliser bands, first with built-in defaults and
 * then value by value from preset bytes. Each accepted value overwrites one default, so whatever a
 * preset omits or gives too short keeps what was there before.
 */
#include "controlapi/UserParamCache.h"

#include "zvdsplib/ByteCodec.h"

#include <cstring>

namespace {
constexpr int32_t kEndpointWide = -1;
constexpr int32_t kBypassParam = -18;
constexpr int32_t kLevelMinimumParam = -20;
constexpr int32_t kLevelMaximumParam = -21;
constexpr int32_t kEqualiser = 5;
constexpr int32_t kFirstBandParam = 117;
// What the sink reads of a band record: the flag, the centre and the width.
constexpr int32_t kBandBytesRead = 9;

constexpr float kDefaultCentres[CUserParamCache::kBands] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 1600};

float ReadFloatAt(const uint8_t* data)
{
    // The copy gives ReadFloat the non-const cursor that the const input cannot.
    uint8_t copy[sizeof(float)];
    std::memcpy(copy, data, sizeof(copy));
    uint8_t* cursor = copy;
    return ReadFloat(cursor);
}
}  // namespace

void CUserParamCache::SetDefaults()
{
    for (int c = 0; c < kLevelComponents; ++c)
        levels[c] = c == 3 ? LevelRange{-54.0f, 6.0f} : LevelRange{-48.0f, 12.0f};
    equaliser = {-18.0f, 18.0f};
    for (int b = 0; b < kBands; ++b) {
        bandSupported[b] = 1;
        bandCentre[b] = kDefaultCentres[b];
        bandWidth[b] = 1.44f;
    }
    bypass = 0;
}

void CUserParamCache::TakePresetValue(int32_t componentId, int32_t paramId, const uint8_t* data, int32_t size)
{
    if (!data || size <= 0)
        return;
    if (componentId == kEndpointWide && paramId == kBypassParam) {
        bypass = data[0] != 0 ? 1 : 0;
        return;
    }
    if (componentId == kEqualiser && paramId >= kFirstBandParam && paramId < kFirstBandParam + kBands) {
        // One flag byte and two 4-byte floats make 9; a longer record is taken and its tail
        // ignored.
        if (size < kBandBytesRead)
            return;
        // Parameter 117 is band 0, parameter 126 band 9.
        const int band = paramId - kFirstBandParam;
        bandSupported[band] = data[0];
        bandCentre[band] = ReadFloatAt(data + 1);
        bandWidth[band] = ReadFloatAt(data + 5);
        return;
    }
    // The component indexes levels, so it is checked before either bound is written. Component 5
    // stops here too, which keeps the equaliser range fixed.
    if (componentId < 0 || componentId >= kLevelComponents || size < static_cast<int32_t>(sizeof(float)))
        return;
    if (paramId == kLevelMinimumParam)
        levels[componentId].minimum = ReadFloatAt(data);
    else if (paramId == kLevelMaximumParam)
        levels[componentId].maximum = ReadFloatAt(data);
}
