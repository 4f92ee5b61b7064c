#include "dsphost/realtime/RealTimeAnalyzer.h"

#include "ZVDSPAPI.h"
#include "dsphost/realtime/SpectrumBands.h"
#include "zvdsplib/ByteCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

void FreeTransform(RealTimeAnalyzer& analyser)
{
    analyser.plan.reset();
    analyser.work.reset();
    analyser.window.reset();
}

// Requires the analyser's mutex.
bool PlanLocked(RealTimeAnalyzer& analyser, int32_t fftSize)
{
    if (!IsRTAFFTSize(fftSize))
        return false;
    if (analyser.plan && analyser.plan->size == fftSize)
        return true;
    FreeTransform(analyser);
    const size_t half = static_cast<size_t>(fftSize) / 2;
    std::unique_ptr<RTAFFTPlan> plan(new (std::nothrow) RTAFFTPlan{fftSize});
    std::unique_ptr<float[]> work(new (std::nothrow) float[2 * static_cast<size_t>(fftSize)]());
    std::unique_ptr<float[]> window(new (std::nothrow) float[half]);
    if (!plan || !work || !window)
        return false;
    for (size_t i = 0; i < half; ++i)
        window[i] = static_cast<float>(0.54 - 0.46 * std::cos(kTwoPi * static_cast<double>(i) / half));
    analyser.plan = std::move(plan);
    analyser.work = std::move(work);
    analyser.window = std::move(window);
    return true;
}

// The newest N/2 samples, clamped and windowed, zero-padded to N points. A
// read that stops short (a ring exactly N/2 long reads nothing) leaves zeros.
void PrepareInput(RealTimeAnalyzer& analyser, float clampLimit)
{
    const int32_t n = analyser.plan->size;
    const int32_t half = n / 2;
    float* work = analyser.work.get();
    const int32_t copied = ReadNewestSamples(analyser.ring, work, half);
    for (int32_t i = 0; i < half; ++i) {
        const float sample = i < copied ? std::clamp(work[2 * i], -clampLimit, clampLimit) : 0.0f;
        work[2 * i] = sample * analyser.window[i];
        work[2 * i + 1] = 0.0f;
    }
    std::fill(work + 2 * static_cast<size_t>(half), work + 2 * static_cast<size_t>(n), 0.0f);
}

// One-sided power spectrum in place over the first N/2 + 1 floats; bin k is
// written after bins 2k and 2k + 1 were read, so going upward reads nothing
// already overwritten.
void PowerSpectrumInPlace(float* work, int32_t n)
{
    const float scale = 1.0f / (static_cast<float>(n) * static_cast<float>(n));
    const int32_t half = n / 2;
    for (int32_t k = 0; k <= half; ++k) {
        const float re = work[2 * k];
        const float im = work[2 * k + 1];
        const float power = (re * re + im * im) * scale;
        work[k] = (k == 0 || k == half) ? power : 2.0f * power;
    }
}
}

bool CreateRealTimeAnalyzer(RealTimeAnalyzer& analyser, uint32_t sampleRate)
{
    DisposeRealTimeAnalyzer(analyser);
    analyser.enabled.store(0);
    std::fill(std::begin(analyser.bands), std::end(analyser.bands), 0.0f);
    analyser.sampleRate = 0;
    if (sampleRate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return false;
    analyser.mutex.reset(new (std::nothrow) std::mutex);
    if (!analyser.mutex)
        return false;
    analyser.sampleRate = static_cast<int32_t>(sampleRate);
    return CreateSampleRing(analyser.ring, analyser.sampleRate);
}

void DisposeRealTimeAnalyzer(RealTimeAnalyzer& analyser)
{
    DisposeSampleRing(analyser.ring);
    FreeTransform(analyser);
    analyser.mutex.reset();
}

bool PlanRTAFFT(RealTimeAnalyzer& analyser, int32_t fftSize)
{
    if (!analyser.mutex)
        return false;
    std::lock_guard<std::mutex> lock(*analyser.mutex);
    return PlanLocked(analyser, fftSize);
}

uint32_t AnalyzeRTA(RealTimeAnalyzer& analyser, const RTABandTable& table, const uint8_t* request, uint32_t size,
                    uint8_t* reply)
{
    if (!request || size < kRTARequestSize || !reply || !analyser.mutex)
        return 0;
    // Its fields end one byte past the block size hosts send: they are read
    // from a copy in which what the block does not hold is 0, so nothing
    // past the caller's block is read.
    uint8_t fields[kRTARequestSize + 1] = {};
    std::memcpy(fields, request, std::min<size_t>(size, sizeof(fields)));
    uint8_t* cursor = fields + 2;  // analyser index, reserved
    const bool integrate = ReadUInt8(cursor) != 0;
    const uint32_t fftSize = ReadUInt32(cursor);
    const uint32_t resolutionCode = ReadUInt32(cursor);
    if (!IsRTAFFTSize(fftSize) || analyser.ring.capacity < 2 ||
        fftSize / 2 > static_cast<uint32_t>(analyser.ring.capacity))
        return 0;

    // One lock over planning and analysis: a request of another size from
    // another thread must not re-plan between them.
    std::lock_guard<std::mutex> lock(*analyser.mutex);
    const int32_t n = static_cast<int32_t>(fftSize);
    if (!PlanLocked(analyser, n))
        return 0;
    PrepareInput(analyser, table.sampleClampLimit);
    TransformRTAFFT(*analyser.plan, analyser.work.get());
    PowerSpectrumInPlace(analyser.work.get(), n);

    const float* edges = nullptr;
    const float* centres = nullptr;
    uint32_t count = 0;
    GetRTABands(table, resolutionCode, &edges, &centres, &count);
    FFTToBands(analyser.work.get(), n / 2, edges, centres, count, analyser.bands,
               static_cast<uint32_t>(analyser.sampleRate), integrate);

    uint8_t* out = reply;
    WriteUInt64(reinterpret_cast<uintptr_t>(analyser.bands), out);
    WriteUInt8(0, out);
    return kRTAReplySize;
}

void SetRTAEnabled(RealTimeAnalyzer& analyser, std::atomic<uint8_t>& disableFlag,
                   const RealTimePathFlags& feedingPath, uint8_t value)
{
    RaiseAndWait(disableFlag, feedingPath);
    analyser.enabled.store(value);
    if (value == 0)
        ClearSampleRing(analyser.ring);
    disableFlag.store(0);
}

void FeedRTARing(RealTimeAnalyzer& analyser, uint32_t channel, const float* const* channels, uint32_t channelCount,
                 int32_t frames)
{
    if (frames < 1 || !channels || channelCount == 0)
        return;
    // The buffer record carries eight channels.
    const uint32_t count = std::min<uint32_t>(channelCount, DspSlot_Count);
    if (count == 1 || channel < count) {
        const float* samples = channels[count == 1 ? 0 : channel];
        if (!samples)
            return;
        for (int32_t i = 0; i < frames; ++i)
            PushSample(analyser.ring, samples[i]);
        return;
    }
    // The mean of all channels; a channel without a buffer is silent.
    const float divisor = static_cast<float>(count);
    for (int32_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < count; ++c)
            if (channels[c])
                sum += channels[c][i];
        PushSample(analyser.ring, sum / divisor);
    }
}
