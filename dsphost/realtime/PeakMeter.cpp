#include "dsphost/realtime/PeakMeter.h"

#include "zvdsplib/ByteCodec.h"

#include <emmintrin.h>

#include <algorithm>

namespace {
// Samples taken per step: four vectors of independent running maxima, in
// place of one chain of maxima that waits on itself at every sample. The
// maximum does not depend on the order in which samples are taken.
constexpr int32_t kPeakStep = 16;

// max(peak, v) that keeps the peak when v is a NaN (MAXPS returns its
// second operand when either is one).
inline __m128 Larger(__m128 v, __m128 peak)
{
    return _mm_max_ps(v, peak);
}
}

float BlockPeak(const float* samples, int32_t frames, float peak)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 lanes[4] = {_mm_set1_ps(peak), _mm_set1_ps(peak), _mm_set1_ps(peak), _mm_set1_ps(peak)};
    int32_t i = 0;
    for (; i + kPeakStep <= frames; i += kPeakStep)
        for (int k = 0; k < 4; ++k)
            lanes[k] = Larger(_mm_and_ps(_mm_loadu_ps(samples + i + 4 * k), magnitude), lanes[k]);
    __m128 all = Larger(Larger(lanes[0], lanes[1]), Larger(lanes[2], lanes[3]));
    for (; i < frames; ++i)
        all = Larger(_mm_and_ps(_mm_set1_ps(samples[i]), magnitude), all);
    all = Larger(all, _mm_movehl_ps(all, all));
    all = Larger(all, _mm_shuffle_ps(all, all, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(all);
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

uint32_t RaisePeakMeter(PeakMeter& meter, const float* blockPeaks, uint32_t channelCount)
{
    const uint32_t count = std::min(channelCount, kPeakMeterChannels);
    for (uint32_t c = 0; c < count; ++c)
        meter.peaks[c] = std::max(meter.peaks[c], blockPeaks[c]);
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
