// Pink noise: white noise from a 0..32767 integer source through a bank of
// one-pole filters whose sum falls by about 3 dB per octave.
#pragma once

#include <cstdint>

// A source of integers uniformly distributed in 0..32767; the C library's
// rand() unless a caller supplies another.
using PinkRandomSource = int (*)();

// The C library's rand() in 0..32767: the Windows runtime's range as it
// stands, the low 15 bits of a wider one elsewhere.
int CLibraryRandom();

struct PinkNoiseGenerator {
    float b[7];  // the filter states b0 to b6, all 0 when the format is set
};

void ResetPinkNoise(PinkNoiseGenerator& state);

// Writes out[offset] .. out[offset + frames - 1]; the state continues from
// call to call, so channels written one after another continue one sequence.
void GeneratePinkNoise(PinkNoiseGenerator& state, float* out, int32_t offset, int32_t frames,
                       PinkRandomSource source = nullptr);
