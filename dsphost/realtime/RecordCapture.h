// Copies a record channel into buffers that a measuring client supplied, one
// after another, once or round and round. The buffers are memory of the
// client's process, given by address.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRecordCaptureMaxBuffers = 8;

struct RecordCapture {
    uint32_t active;
    uint32_t bufferCount;  // below 8
    uint32_t currentBuffer;
    uint32_t bufferLength;  // samples; 0 captures nothing
    uint32_t writePosition;
    uint64_t buffers[kRecordCaptureMaxBuffers];  // addresses of float buffers
    uint32_t oneShot;
    uint64_t filledFlags;  // address of one u8 per buffer, set to 1 when it is full
};

// Stores the samples at the write position of the current buffer, moving on
// to the next buffer whenever one is full; after the last buffer a one-shot
// capture stores nothing more, a looping one starts again at the first.
void CaptureRecordSamples(RecordCapture& capture, const float* samples, int32_t frames);
