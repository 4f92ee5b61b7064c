#include "dsphost/realtime/PolarityToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kBurstStart = -1e-5f;
constexpr double kBurstEndLevel = 1e-5;

// The half length in samples: 0 for a length of 0 ms or less, and held to
// where twice it still fits the 32-bit position, since rates and lengths
// come from outside.
int32_t HalfLengthOf(double milliseconds, int32_t sampleRate)
{
    constexpr double kLimit = std::numeric_limits<int32_t>::max() / 2;
    const double samples = std::floor(milliseconds / 1000.0 * sampleRate);
    if (std::isnan(samples))
        return 0;
    return static_cast<int32_t>(std::clamp(samples, 0.0, kLimit));
}
}

void SetPolarityTone(PolarityToneGenerator& tone, int32_t sampleRate, float halfLengthMs)
{
    tone.value = kBurstStart;
    tone.position = 0;
    tone.peakIndex = -1;
    tone.halfLength = HalfLengthOf(halfLengthMs, sampleRate);
    // Decays by five decades over one half length; the ramp grows by about
    // as much with the mirrored factor. Without a rate the burst is empty
    // anyway, and the factors stay finite.
    const double decay = halfLengthMs > 0.0f && sampleRate > 0
                             ? std::pow(kBurstEndLevel, 1000.0 / (static_cast<double>(sampleRate) * halfLengthMs))
                             : 1.0;
    tone.decay = static_cast<float>(decay);
    tone.growth = static_cast<float>(2.0 - decay);
}

int32_t GeneratePolarityTone(PolarityToneGenerator& tone, float* out, int32_t offset, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        if (tone.position >= 2 * tone.halfLength) {
            tone.value = 0.0f;
            out[offset + i] = 0.0f;
            return 0;
        }
        if (tone.position < tone.halfLength) {
            tone.value *= tone.growth;
        } else if (tone.position > tone.halfLength) {
            tone.value *= tone.decay;
        } else {
            tone.value = 1.0f;
            tone.peakIndex = i;
        }
        out[offset + i] = tone.value;
        ++tone.position;
    }
    return 1;
}
