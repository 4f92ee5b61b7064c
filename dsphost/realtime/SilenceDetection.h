// Counting of silent input frames, for the silence flag of a block.
#pragma once

#include "ZVDSPAPI.h"

#include <cstdint>

// Below this |x| a sample counts as silence.
inline constexpr float kSilenceThreshold = 1e-6f;

// The slots that the input channels name by their slot codes (bit s for
// slot s); codes beyond the eight slots name none.
uint32_t InputSlotMask(const DspIOFormat& in);

// The silent-frame count after a block whose slots had these peaks (the
// largest |x| of each, indexed by slot): 0 when a slot of `inputSlots` went
// above the threshold, else the count plus the frames, held at its maximum
// rather than wrapping.
uint32_t CountSilentFrames(uint32_t silentFrames, const float* slotPeaks, uint32_t inputSlots, int32_t frames);

// More than one second of silence at the input.
inline bool IsSilent(uint32_t silentFrames, uint32_t sampleRate)
{
    return silentFrames > sampleRate;
}
