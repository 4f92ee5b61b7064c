/*
 * Keeps a running count of silent frames: the mask picks the slots whose peaks matter, and one
 * loud slot among them restarts the count.
 */
#include "dsphost/realtime/SilenceDetection.h"

#include <algorithm>
#include <limits>

uint32_t InputSlotMask(const DspIOFormat& in)
{
    uint32_t mask = 0;
    const uint32_t channels = std::min<uint32_t>(in.channels, DspSlot_Count);
    for (uint32_t c = 0; c < channels; ++c)
        if (in.slotCodes[c] < DspSlot_Count)
            mask |= 1u << in.slotCodes[c];
    return mask;
}

uint32_t CountSilentFrames(uint32_t silentFrames, const float* slotPeaks, uint32_t inputSlots, int32_t frames)
{
    for (uint32_t slot = 0; slot < DspSlot_Count; ++slot)
        if ((inputSlots & (1u << slot)) && slotPeaks[slot] > kSilenceThreshold)
            return 0;
    if (frames <= 0)
        return silentFrames;
    // With the count 5 short of the maximum, a block of 480 frames adds 5.
    const uint32_t room = std::numeric_limits<uint32_t>::max() - silentFrames;
    return silentFrames + std::min(room, static_cast<uint32_t>(frames));
}
