// Stepped sine sweep over the analysers' band-edge grid: silence for the
// lead-in (where the channel's polarity burst plays), then a sine whose
// frequency moves linearly through the band index from the edge below the
// start frequency to the last edge not above the end frequency.
//
// The grid is the band-edge vector of the sweep's resolution code, as the
// analysers' band table gives it for that code; callers look it up and pass
// it in, and it must outlive the generator (the table is process-wide).
#pragma once

#include <cstdint>

inline constexpr int32_t kSineSweepGeneratorCount = 8;

// What a format change resets every sweep to.
inline constexpr int32_t kSineSweepDefaultStartHz = 20;
inline constexpr int32_t kSineSweepDefaultEndHz = 20000;
inline constexpr int32_t kSineSweepDefaultDurationMs = 10000;
inline constexpr float kSineSweepDefaultLeadInMs = 500.0f;
inline constexpr float kSineSweepDefaultTailMs = 500.0f;
inline constexpr int32_t kSineSweepDefaultResolution = 3;

struct SineSweepGenerator {
    int32_t sampleRate;
    int32_t startFrequency;  // Hz
    int32_t endFrequency;    // Hz
    int32_t durationMs;
    int32_t resolutionCode;
    double twoPiOverRate;
    float leadInMs;
    float tailMs;
    int64_t leadInLength;  // samples
    int64_t tailLength;
    double inverseLeadInLength;  // 0 for an empty lead-in
    int64_t sweepLength;
    int64_t totalLength;  // lead-in + sweep + tail
    int64_t position;
    double currentFrequency;  // Hz
    double phase;
    int32_t bandEdgeCount;
    const float* bandEdges;
    int32_t startBand;
    int32_t bandSpan;
    double bandPosition;  // fractional index into the band edges
    double bandStep;      // per sample
};

// Whether a sweep from `startHz` has a band to sweep: a start at or above
// the last edge has none, and set-ups refuse it.
bool SineSweepStartsBelowTopEdge(const float* bandEdges, int32_t bandEdgeCount, int32_t startHz);

// Stores the values (a negative lead-in or tail counts as 0), sets the
// current frequency to the start frequency, and prepares the sweep over
// `bandEdges` (`bandEdgeCount` >= 2 ascending edges, those of `resolution`).
void SetUpSineSweep(SineSweepGenerator& sweep, int32_t sampleRate, int32_t startHz, int32_t endHz,
                    int32_t durationMs, float leadInMs, float tailMs, int32_t resolution,
                    const float* bandEdges, int32_t bandEdgeCount);

// The format-change defaults: 20 Hz to 20 kHz in 10 s, 500 ms lead-in and
// tail, resolution 3 (`bandEdges` being that resolution's edges).
void ResetSineSweep(SineSweepGenerator& sweep, int32_t sampleRate, const float* bandEdges, int32_t bandEdgeCount);

// Writes out[offset] .. out[offset + frames - 1]: 0 during the lead-in, then
// the sweep's sine; the sweep keeps rising to the second-highest edge and
// holds there for as long as it is called.
void GenerateSineSweep(SineSweepGenerator& sweep, float* out, int32_t offset, int32_t frames);

// One sample's advance without output, for a twin that follows the sweep.
void StepSineSweep(SineSweepGenerator& sweep);
