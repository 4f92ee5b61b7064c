#include "dsphost/realtime/PeakMeter.h"

#include "zvdsplib/ByteCodec.h"

#include <algorithm>
#include <cmath>

uint32_t UpdatePeakMeter(PeakMeter& meter, float* const* channels, uint32_t channelCount, int32_t frames)
{
    const uint32_t count = std::min(channelCount, kPeakMeterChannels);
    for (uint32_t c = 0; c < count; ++c) {
        const float* samples = channels[c];
        if (!samples)
            continue;
        float peak = meter.peaks[c];
        for (int32_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        meter.peaks[c] = peak;
    }
    meter.channelCount = count;
    return count;
}

uint32_t TakePeakMeterReading(PeakMeter& meter, uint8_t* reply)
{
    const uint32_t count = std::min(meter.channelCount, kPeakMeterChannels);
    uint8_t* cursor = reply;
    WriteUInt32(count, cursor);
    for (uint32_t c = 0; c < count; ++c) {
        WriteFloat(meter.peaks[c], cursor);
        meter.peaks[c] = 0.0f;
    }
    return 4 + 4 * count;
}
