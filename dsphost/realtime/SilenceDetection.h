// Counting of silent input frames, for the silence flag of a block.
#pragma once

#include "ZVDSPAPI.h"

#include <cstdint>

// Below this |x| a sample counts as silence.
inline constexpr float kSilenceThreshold = 1e-6f;

// The silent-frame count after a block: 0 when any input channel (read from
// the slot its slot code names) holds a sample above the threshold within
// the frame count, else the count plus the frames, held at its maximum
// rather than wrapping.
uint32_t CountSilentFrames(uint32_t silentFrames, float* const* slots, const DspIOFormat& in, int32_t frames);

// More than one second of silence at the input.
inline bool IsSilent(uint32_t silentFrames, uint32_t sampleRate)
{
    return silentFrames > sampleRate;
}
