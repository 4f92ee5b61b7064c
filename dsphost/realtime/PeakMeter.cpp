#include "dsphost/realtime/PeakMeter.h"

#include "zvdsplib/ByteCodec.h"

#include <emmintrin.h>

#include <algorithm>

namespace {
// max(v, peak) that keeps the peak when v is a NaN (MAXPS returns its
// second operand when either is one).
inline __m128 Larger(__m128 v, __m128 peak)
{
    return _mm_max_ps(v, peak);
}

inline __m128 Magnitude(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

// The running maximum of four samples at `at` merged into `peak`.
inline __m128 Step(const float* at, __m128 peak)
{
    return Larger(Magnitude(_mm_loadu_ps(at)), peak);
}
}

// Thirty-two samples per step into eight running maxima, which the order of
// the samples does not change: chains that do not wait on one another, kept
// in registers, so that the pass runs at the speed of its loads.
float BlockPeak(const float* samples, int32_t frames, float peak)
{
    __m128 a = _mm_set1_ps(peak), b = a, c = a, d = a, e = a, f = a, g = a, h = a;
    int32_t i = 0;
    for (; i + 32 <= frames; i += 32) {
        a = Step(samples + i, a);
        b = Step(samples + i + 4, b);
        c = Step(samples + i + 8, c);
        d = Step(samples + i + 12, d);
        e = Step(samples + i + 16, e);
        f = Step(samples + i + 20, f);
        g = Step(samples + i + 24, g);
        h = Step(samples + i + 28, h);
    }
    __m128 all = Larger(Larger(Larger(a, b), Larger(c, d)), Larger(Larger(e, f), Larger(g, h)));
    for (; i < frames; ++i)
        all = Larger(Magnitude(_mm_set1_ps(samples[i])), all);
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
