/*
 * Turns one random integer per sample into a centred white value, feeds it to six recursive
 * filters and writes their sum plus two direct terms. Filter memory and random state live in the
 * caller's struct, which has to be reset before the first block. An external source leaves the
 * stored random state untouched.
 */
#include "dsphost/realtime/PinkNoiseGenerator.h"

namespace {
// Scale of the white input, keeping the filtered sum inside full scale.
constexpr double kPinkInputScale = 0.1953125;
constexpr uint32_t kPinkRandomSeed = 1;
constexpr uint32_t kPinkRandomMultiplier = 214013;
constexpr uint32_t kPinkRandomIncrement = 2531011;
}

void ResetPinkNoise(PinkNoiseGenerator& state)
{
    for (float& b : state.b)
        b = 0.0f;
    state.randomState = kPinkRandomSeed;
}

int NextPinkRandom(uint32_t& randomState)
{
    // Relies on unsigned wraparound modulo 2^32. From seed 1 the state becomes 2745024, whose
    // upper bits give 41 as the first draw.
    randomState = randomState * kPinkRandomMultiplier + kPinkRandomIncrement;
    return static_cast<int>((randomState >> 16) & 0x7FFF);
}

void GeneratePinkNoise(PinkNoiseGenerator& state, float* out, int32_t offset, int32_t frames,
                       PinkRandomSource source)
{
    float* b = state.b;
    for (int32_t i = 0; i < frames; ++i) {
        const int u = source ? source() : NextPinkRandom(state.randomState);
        const double w = (static_cast<double>(u) / 32767.0 - 0.5) * kPinkInputScale;
        b[0] = static_cast<float>(0.99886 * b[0] + 0.0555179 * w);
        b[1] = static_cast<float>(0.99332 * b[1] + 0.0750759 * w);
        b[2] = static_cast<float>(0.969 * b[2] + 0.153852 * w);
        b[3] = static_cast<float>(0.8665 * b[3] + 0.3104856 * w);
        b[4] = static_cast<float>(0.55 * b[4] + 0.5329522 * w);
        b[5] = static_cast<float>(-0.7616 * b[5] - 0.016898 * w);
        const double sum = static_cast<double>(b[0]) + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * w;
        out[offset + i] = static_cast<float>(sum);
        // Stored after the sum, so b[6] adds the previous sample's white value; moving it up would
        // change the filter.
        b[6] = static_cast<float>(0.115926 * w);
    }
}
