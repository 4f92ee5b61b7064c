#include "dsphost/realtime/SineWaveGenerator.h"

#include <cmath>
#include <numbers>

namespace {
// Phase is wrapped only at block ends and by a whole number of cycles, so
// the double keeps the sine clean however long the tone runs.
constexpr double kSinePhaseWrap = 200.0 * std::numbers::pi;

// A rate of 0 (no format yet) gives increments of 0: a silent oscillator,
// in place of an infinite increment that would leave the phase NaN for
// good, since a later rate keeps the phase.
double PerSample(double radiansPerSecond, int32_t sampleRate)
{
    return sampleRate != 0 ? radiansPerSecond / sampleRate : 0.0;
}
}

void RecomputeSineWaveRateIncrements(SineWaveGenerator& sine)
{
    sine.increment20Hz = static_cast<float>(PerSample(40.0 * std::numbers::pi, sine.sampleRate));
    sine.increment20kHz = static_cast<float>(PerSample(40000.0 * std::numbers::pi, sine.sampleRate));
    sine.piOverRate = static_cast<float>(PerSample(std::numbers::pi, sine.sampleRate));
}

void RecomputeSineWavePhaseIncrement(SineWaveGenerator& sine)
{
    sine.phaseIncrement.store(static_cast<float>(PerSample(2.0 * std::numbers::pi * sine.frequency, sine.sampleRate)),
                              std::memory_order_relaxed);
}

void CreateSineWave(SineWaveGenerator& sine, int32_t sampleRate)
{
    sine.sampleRate = sampleRate;
    sine.frequency = kSineWaveDefaultFrequency;
    sine.currentIncrement = 0.0f;
    sine.phase = 0.0;
    RecomputeSineWaveRateIncrements(sine);
    RecomputeSineWavePhaseIncrement(sine);
}

void SetSineWaveRate(SineWaveGenerator& sine, int32_t sampleRate)
{
    sine.sampleRate = sampleRate;
    RecomputeSineWaveRateIncrements(sine);
    RecomputeSineWavePhaseIncrement(sine);
}

void SetSineWaveFrequency(SineWaveGenerator& sine, int32_t frequency, int32_t sampleRate)
{
    if (sampleRate != sine.sampleRate) {
        sine.sampleRate = sampleRate;
        RecomputeSineWaveRateIncrements(sine);
    }
    sine.frequency = frequency;
    RecomputeSineWavePhaseIncrement(sine);
}

void GenerateSineWave(SineWaveGenerator& sine, float* out, int32_t offset, int32_t frames)
{
    double phase = sine.phase;
    const float increment = sine.phaseIncrement.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < frames; ++i) {
        out[offset + i] = static_cast<float>(std::sin(phase));
        sine.currentIncrement = increment;
        phase += sine.currentIncrement;
    }
    if (phase >= kSinePhaseWrap)
        phase = std::fmod(phase, kSinePhaseWrap);
    sine.phase = phase;
}
