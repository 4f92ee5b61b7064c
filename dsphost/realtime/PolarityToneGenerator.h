// Polarity burst: an exponential ramp from -1e-5 to about -1 over the half
// length, a step to +1.0, and an exponential decay to 1e-5 (-100 dB) over
// the second half length. Its one sharp edge lets the recording side find
// both the polarity of a channel and the start of a sweep.
#pragma once

#include <cstdint>

inline constexpr int32_t kPolarityToneGeneratorCount = 8;
// What a format change sets every burst's half length to.
inline constexpr float kPolarityToneDefaultHalfLengthMs = 100.0f;

struct PolarityToneGenerator {
    float value;
    int32_t position;    // samples
    int32_t halfLength;  // samples
    int32_t peakIndex;   // of the step within the last block that held it; -1 after set-up
    float growth;
    float decay;
};

// `halfLengthMs` is half the burst's length; 0 or less gives an empty burst.
void SetPolarityTone(PolarityToneGenerator& tone, int32_t sampleRate, float halfLengthMs);

// Writes the burst into out[offset] onwards. Returns 1 while the burst runs
// (the whole block was written) and 0 once it is over: the sample at which
// it ends gets 0 and the rest of the block keeps its content.
int32_t GeneratePolarityTone(PolarityToneGenerator& tone, float* out, int32_t offset, int32_t frames);
