/*
 * Scaling, saturation and the 8-bit shift are done per sample; the block functions only loop, so
 * zero or negative frames convert nothing.
 */
#include "dsphost/realtime/FixedPointConversion.h"

namespace {
constexpr float kScale = 8388608.0f;  // 2^23
constexpr int32_t kMax = 8388607;
constexpr int32_t kMin = -8388608;
}

int32_t FloatToFixed24(float x)
{
    const float scaled = x * kScale;
    int32_t v;
    // The limits are tested before the cast, as converting an out-of-range float or a NaN to
    // int32_t is undefined. 1.0 scales to 8388608 and is held at 8388607.
    if (scaled >= static_cast<float>(kMax))
        v = kMax;
    else if (scaled <= static_cast<float>(kMin))
        v = kMin;
    else if (scaled == scaled)
        v = static_cast<int32_t>(scaled);
    else
        v = 0;
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
}

float Fixed24ToFloat(int32_t v)
{
    return static_cast<float>(v >> 8) * (1.0f / kScale);
}

void ConvertFloatToFixed24(const float* in, int32_t* out, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        out[i] = FloatToFixed24(in[i]);
}

void ConvertFixed24ToFloat(const int32_t* in, float* out, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        out[i] = Fixed24ToFloat(in[i]);
}
