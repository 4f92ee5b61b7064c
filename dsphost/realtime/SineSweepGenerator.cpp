#include "dsphost/realtime/SineSweepGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Lengths in samples from outside values (milliseconds and rates): held
// well inside int64 so that their sum and the position cannot overflow.
constexpr double kLengthLimit = 1e17;

int64_t SamplesOf(double milliseconds, int32_t sampleRate)
{
    const double samples = std::floor(milliseconds / 1000.0 * sampleRate);
    if (std::isnan(samples))
        return 0;
    return static_cast<int64_t>(std::clamp(samples, -kLengthLimit, kLengthLimit));
}

// Index of the first edge above `frequency`, or -1 when none is.
int32_t FirstEdgeAbove(const float* edges, int32_t count, double frequency)
{
    for (int32_t k = 0; k < count; ++k)
        if (edges[k] > frequency)
            return k;
    return -1;
}

void PrepareSineSweep(SineSweepGenerator& sweep)
{
    sweep.position = 0;
    sweep.sweepLength = SamplesOf(sweep.durationMs, sweep.sampleRate);

    const int32_t startIndex = FirstEdgeAbove(sweep.bandEdges, sweep.bandEdgeCount, sweep.startFrequency);
    sweep.startBand = startIndex < 0 ? 0 : std::max(startIndex - 1, 0);
    // An end above the last edge sweeps to the last edge: a span of 0 would
    // make the step negative and hold the sweep at the lowest edge.
    int32_t endIndex = FirstEdgeAbove(sweep.bandEdges, sweep.bandEdgeCount, sweep.endFrequency);
    if (endIndex < 0)
        endIndex = sweep.bandEdgeCount;
    sweep.bandSpan = std::max(endIndex - sweep.startBand, 0);

    sweep.phase = 0.0;
    sweep.bandPosition = sweep.startBand;
    // An empty sweep steps as a one-sample one: straight to its top, and
    // never 0 / 0, whose NaN would index the edges with garbage.
    const int64_t stepSamples = sweep.sweepLength != 0 ? sweep.sweepLength : 1;
    sweep.bandStep = static_cast<double>(sweep.bandSpan - 1) / static_cast<double>(stepSamples);

    sweep.leadInLength = SamplesOf(sweep.leadInMs, sweep.sampleRate);
    sweep.tailLength = SamplesOf(sweep.tailMs, sweep.sampleRate);
    sweep.inverseLeadInLength = sweep.leadInLength != 0 ? 1.0 / static_cast<double>(sweep.leadInLength) : 0.0;
    sweep.totalLength = sweep.leadInLength + sweep.sweepLength + sweep.tailLength;
}

// Interpolates the frequency at the band position, then moves on by one
// sample's step, held between the first and the second-highest edge.
void AdvanceSineSweep(SineSweepGenerator& sweep)
{
    const double b = sweep.bandPosition;
    const int32_t i = static_cast<int32_t>(std::floor(b));
    const double low = sweep.bandEdges[i];
    const double f = low + (sweep.bandEdges[i + 1] - low) * (b - i);
    sweep.currentFrequency = f;
    sweep.bandPosition = std::clamp(b + sweep.bandStep, 0.0, static_cast<double>(sweep.bandEdgeCount - 2));
    sweep.phase += f * sweep.twoPiOverRate;
}
}

bool SineSweepStartsBelowTopEdge(const float* bandEdges, int32_t bandEdgeCount, int32_t startHz)
{
    return bandEdgeCount > 0 && startHz < bandEdges[bandEdgeCount - 1];
}

void SetUpSineSweep(SineSweepGenerator& sweep, int32_t sampleRate, int32_t startHz, int32_t endHz,
                    int32_t durationMs, float leadInMs, float tailMs, int32_t resolution,
                    const float* bandEdges, int32_t bandEdgeCount)
{
    sweep.sampleRate = sampleRate;
    sweep.startFrequency = startHz;
    sweep.endFrequency = endHz;
    sweep.durationMs = durationMs;
    sweep.resolutionCode = resolution;
    sweep.leadInMs = std::max(leadInMs, 0.0f);
    sweep.tailMs = std::max(tailMs, 0.0f);
    sweep.currentFrequency = startHz;
    // Rate 0 (no format yet) keeps the phase at 0 rather than infinite.
    sweep.twoPiOverRate = sampleRate != 0 ? 2.0 * std::numbers::pi / sampleRate : 0.0;
    sweep.bandEdges = bandEdges;
    sweep.bandEdgeCount = bandEdgeCount;
    PrepareSineSweep(sweep);
}

void ResetSineSweep(SineSweepGenerator& sweep, int32_t sampleRate, const float* bandEdges, int32_t bandEdgeCount)
{
    sweep = SineSweepGenerator{};
    SetUpSineSweep(sweep, sampleRate, kSineSweepDefaultStartHz, kSineSweepDefaultEndHz, kSineSweepDefaultDurationMs,
                   kSineSweepDefaultLeadInMs, kSineSweepDefaultTailMs, kSineSweepDefaultResolution, bandEdges,
                   bandEdgeCount);
}

void GenerateSineSweep(SineSweepGenerator& sweep, float* out, int32_t offset, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        if (sweep.position >= sweep.leadInLength) {
            out[offset + i] = static_cast<float>(std::sin(sweep.phase));
            AdvanceSineSweep(sweep);
        } else {
            out[offset + i] = 0.0f;
        }
        ++sweep.position;
    }
}

void StepSineSweep(SineSweepGenerator& sweep)
{
    if (sweep.position >= sweep.leadInLength)
        AdvanceSineSweep(sweep);
    ++sweep.position;
}
