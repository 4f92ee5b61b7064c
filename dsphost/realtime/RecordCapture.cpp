/*
 * Fills the client's buffers by block copies. Buffer index and write position stay in the capture
 * between calls, so a buffer can fill over several blocks.
 */
#include "dsphost/realtime/RecordCapture.h"

#include <algorithm>
#include <cstring>

void CaptureRecordSamples(RecordCapture& capture, const float* samples, int32_t frames)
{
    // Without a length no buffer could ever fill: nothing is stored.
    if (capture.bufferLength == 0)
        return;
    int32_t done = 0;
    while (done < frames && capture.currentBuffer < capture.bufferCount) {
        auto* buffer = reinterpret_cast<float*>(static_cast<uintptr_t>(capture.buffers[capture.currentBuffer]));
        // With length 100, position 90 and 30 frames, 10 samples go here and 20 into the next
        // buffer.
        const int32_t n = static_cast<int32_t>(
            std::min<int64_t>(capture.bufferLength - capture.writePosition, frames - done));
        std::memcpy(buffer + capture.writePosition, samples + done, sizeof(float) * static_cast<size_t>(n));
        done += n;
        capture.writePosition += static_cast<uint32_t>(n);
        if (capture.writePosition < capture.bufferLength)
            break;
        capture.writePosition = 0;
        reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(capture.filledFlags))[capture.currentBuffer] = 1;
        // A one-shot capture leaves the index at the count, which ends this loop and keeps later
        // calls from storing.
        if (++capture.currentBuffer == capture.bufferCount && !capture.oneShot)
            capture.currentBuffer = 0;
    }
}
