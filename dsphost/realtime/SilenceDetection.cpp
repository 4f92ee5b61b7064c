#include "dsphost/realtime/SilenceDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

uint32_t CountSilentFrames(uint32_t silentFrames, float* const* slots, const DspIOFormat& in, int32_t frames)
{
    const uint32_t channels = std::min<uint32_t>(in.channels, DspSlot_Count);
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t slot = in.slotCodes[c];
        if (slot >= DspSlot_Count || !slots[slot])
            continue;
        const float* samples = slots[slot];
        for (int32_t i = 0; i < frames; ++i)
            if (std::fabs(samples[i]) > kSilenceThreshold)
                return 0;
    }
    if (frames <= 0)
        return silentFrames;
    const uint32_t room = std::numeric_limits<uint32_t>::max() - silentFrames;
    return silentFrames + std::min(room, static_cast<uint32_t>(frames));
}
