#include "dsphost/realtime/PeakMeter.h"

#include "dsphost/CpuFeatures.h"
#include "zvdsplib/ByteCodec.h"

#include <immintrin.h>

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

// Merges the samples from `i` to the end, one at a time, into the four
// running maxima and returns the largest of them.
inline float FinishPeak(__m128 all, const float* samples, int32_t i, int32_t frames)
{
    for (; i < frames; ++i)
        all = Larger(Magnitude(_mm_set1_ps(samples[i])), all);
    all = Larger(all, _mm_movehl_ps(all, all));
    all = Larger(all, _mm_shuffle_ps(all, all, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(all);
}

// The same as Step for eight samples; VMAXPS keeps its second operand on a
// NaN as MAXPS does.
__attribute__((target("avx2"))) inline __m256 WideStep(const float* at, __m256 peak)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    return _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(at), magnitude), peak);
}

// Taken once at load, so that a block only reads it.
const bool g_hasAvx2 = CpuHasAvx2();
}

// Thirty-two samples per step into eight running maxima, which the order of
// the samples does not change: chains that do not wait on one another, kept
// in registers, so that the pass runs at the speed of its loads.
float BlockPeakSse2(const float* samples, int32_t frames, float peak)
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
    return FinishPeak(Larger(Larger(Larger(a, b), Larger(c, d)), Larger(Larger(e, f), Larger(g, h))), samples, i,
                      frames);
}

// The same with eight samples an instruction: sixty-four a step, then eight
// at a time. Eight chains of eight lanes fit the sixteen vector registers,
// so nothing is spilt to a stack that Windows aligns to 16 bytes only.
__attribute__((target("avx2"))) float BlockPeakAvx2(const float* samples, int32_t frames, float peak)
{
    __m256 a = _mm256_set1_ps(peak), b = a, c = a, d = a, e = a, f = a, g = a, h = a;
    int32_t i = 0;
    for (; i + 64 <= frames; i += 64) {
        a = WideStep(samples + i, a);
        b = WideStep(samples + i + 8, b);
        c = WideStep(samples + i + 16, c);
        d = WideStep(samples + i + 24, d);
        e = WideStep(samples + i + 32, e);
        f = WideStep(samples + i + 40, f);
        g = WideStep(samples + i + 48, g);
        h = WideStep(samples + i + 56, h);
    }
    a = _mm256_max_ps(_mm256_max_ps(_mm256_max_ps(a, b), _mm256_max_ps(c, d)),
                      _mm256_max_ps(_mm256_max_ps(e, f), _mm256_max_ps(g, h)));
    for (; i + 8 <= frames; i += 8)
        a = WideStep(samples + i, a);
    return FinishPeak(Larger(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1)), samples, i, frames);
}

float BlockPeak(const float* samples, int32_t frames, float peak)
{
    return g_hasAvx2 ? BlockPeakAvx2(samples, frames, peak) : BlockPeakSse2(samples, frames, peak);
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
