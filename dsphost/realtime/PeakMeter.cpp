#include "dsphost/realtime/PeakMeter.h"

#include "zvdsplib/ByteCodec.h"

#include <algorithm>
#include <cmath>

namespace {
// Samples taken per step: eight independent running maxima, which the
// compiler keeps in two vector registers, in place of one chain of scalar
// maxima that waits on itself at every sample.
constexpr int32_t kPeakLanes = 8;

// std::max(peak, v): a NaN sample leaves the peak as it is.
inline float Larger(float peak, float v)
{
    return peak < v ? v : peak;
}

// The larger of `peak` and every |x| of the samples. The maximum does not
// depend on the order in which the samples are taken, so the lanes give the
// same value as a pass sample by sample.
float BlockPeak(const float* samples, int32_t frames, float peak)
{
    float lanes[kPeakLanes];
    for (int32_t k = 0; k < kPeakLanes; ++k)
        lanes[k] = peak;
    int32_t i = 0;
    for (; i + kPeakLanes <= frames; i += kPeakLanes)
        for (int32_t k = 0; k < kPeakLanes; ++k)
            lanes[k] = Larger(lanes[k], std::fabs(samples[i + k]));
    for (; i < frames; ++i)
        peak = Larger(peak, std::fabs(samples[i]));
    for (int32_t k = 0; k < kPeakLanes; ++k)
        peak = Larger(peak, lanes[k]);
    return peak;
}
}

uint32_t UpdatePeakMeter(PeakMeter& meter, float* const* channels, uint32_t channelCount, int32_t frames)
{
    const uint32_t count = std::min(channelCount, kPeakMeterChannels);
    for (uint32_t c = 0; c < count; ++c)
        if (const float* samples = channels[c])
            meter.peaks[c] = BlockPeak(samples, frames, meter.peaks[c]);
    meter.channelCount = count;
    return count;
}

uint32_t TakePeakMeterReading(PeakMeter& meter, uint8_t* reply)
{
    const uint32_t count = std::min(meter.channelCount, kPeakMeterChannels);
    uint8_t* cursor = reply;
    WriteUInt32(count, cursor);
    for (uint32_t c = 0; c < count; ++c) {
        WriteFloat(meter.peaks[c], cursor);
        meter.peaks[c] = 0.0f;
    }
    return 4 + 4 * count;
}
