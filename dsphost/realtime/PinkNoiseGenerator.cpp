#include "dsphost/realtime/PinkNoiseGenerator.h"

#include <cstdlib>

namespace {
// Scale of the white input, keeping the filtered sum inside full scale.
constexpr double kPinkInputScale = 0.1953125;
}

int CLibraryRandom()
{
    if constexpr (RAND_MAX == 32767)
        return std::rand();
    else
        return std::rand() & 0x7FFF;
}

void ResetPinkNoise(PinkNoiseGenerator& state)
{
    for (float& b : state.b)
        b = 0.0f;
}

void GeneratePinkNoise(PinkNoiseGenerator& state, float* out, int32_t offset, int32_t frames,
                       PinkRandomSource source)
{
    if (!source)
        source = &CLibraryRandom;
    float* b = state.b;
    for (int32_t i = 0; i < frames; ++i) {
        const double w = (static_cast<double>(source()) / 32767.0 - 0.5) * kPinkInputScale;
        b[0] = static_cast<float>(0.99886 * b[0] + 0.0555179 * w);
        b[1] = static_cast<float>(0.99332 * b[1] + 0.0750759 * w);
        b[2] = static_cast<float>(0.969 * b[2] + 0.153852 * w);
        b[3] = static_cast<float>(0.8665 * b[3] + 0.3104856 * w);
        b[4] = static_cast<float>(0.55 * b[4] + 0.5329522 * w);
        b[5] = static_cast<float>(-0.7616 * b[5] - 0.016898 * w);
        const double sum = static_cast<double>(b[0]) + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * w;
        out[offset + i] = static_cast<float>(sum);
        b[6] = static_cast<float>(0.115926 * w);
    }
}
