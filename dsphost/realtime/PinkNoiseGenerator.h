// Pink noise: white noise from a 0..32767 integer source through a bank of
// one-pole filters whose sum falls by about 3 dB per octave.
#pragma once

#include <cstdint>

// A source of integers uniformly distributed in 0..32767.
using PinkRandomSource = int (*)();

struct PinkNoiseGenerator {
    float b[7];  // the filter states b0 to b6, all 0 when the format is set
    // The generator's own source, so that the audio thread never calls into
    // the C library (whose rand() locks, or sets up per-thread state, in
    // some runtimes) and contexts do not draw from one another's sequence.
    uint32_t randomState;
};

// Filter states to 0 and the source back to its first value.
void ResetPinkNoise(PinkNoiseGenerator& state);

// The next integer of the generator's own source: bits 16 to 30 of a linear
// congruential sequence, in 0..32767.
int NextPinkRandom(uint32_t& randomState);

// Writes out[offset] .. out[offset + frames - 1]; the state continues from
// call to call, so channels written one after another continue one sequence.
// `source` replaces the generator's own source when given.
void GeneratePinkNoise(PinkNoiseGenerator& state, float* out, int32_t offset, int32_t frames,
                       PinkRandomSource source = nullptr);
