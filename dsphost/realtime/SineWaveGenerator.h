// Sine oscillator of the sine test mode. The context keeps four, one for
// each of the first four output channels.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int32_t kSineWaveDefaultFrequency = 1000;
inline constexpr int32_t kSineWaveGeneratorCount = 4;

struct SineWaveGenerator {
    int32_t sampleRate;
    int32_t frequency;  // Hz
    // 2 pi * frequency / sample rate. A new frequency arrives while the tone
    // plays; the render path takes it once per block (relaxed order: nothing
    // else travels with it).
    std::atomic<float> phaseIncrement;
    float currentIncrement;  // the increment of the last sample written
    double phase;
    float increment20Hz;     // 40 pi / sample rate
    float increment20kHz;    // 40000 pi / sample rate
    float piOverRate;        // pi / sample rate
};

// 1000 Hz, phase 0, increments for the rate; every field is set.
void CreateSineWave(SineWaveGenerator& sine, int32_t sampleRate);

// A new rate keeps frequency and phase.
void SetSineWaveRate(SineWaveGenerator& sine, int32_t sampleRate);

// Callers leave a requested frequency of 0 alone; the oscillator takes any
// other frequency as it is.
void SetSineWaveFrequency(SineWaveGenerator& sine, int32_t frequency, int32_t sampleRate);

// Recompute the cached rate-dependent increments, or the phase increment,
// from the stored rate and frequency.
void RecomputeSineWaveRateIncrements(SineWaveGenerator& sine);
void RecomputeSineWavePhaseIncrement(SineWaveGenerator& sine);

// Writes out[offset] .. out[offset + frames - 1].
void GenerateSineWave(SineWaveGenerator& sine, float* out, int32_t offset, int32_t frames);
