// The lock-free sample ring between a real-time path (the one producer) and
// the analysis on a control thread (the one consumer).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

struct SampleRingBuffer {
    // Atomic so that the consumer may read slots that the producer refills
    // meanwhile (the newest samples include older ones when few arrived);
    // relaxed accesses to them cost a plain load or store.
    std::unique_ptr<std::atomic<float>[]> data;
    int32_t capacity;
    // Each index is published by atomic exchange.
    std::unique_ptr<std::atomic<int32_t>> writeIndex;
    std::unique_ptr<std::atomic<int32_t>> readIndex;
};

// All samples 0, write index 1, read index 0. False, with the ring left
// empty, when the storage cannot be had; a ring needs two slots at least.
bool CreateSampleRing(SampleRingBuffer& ring, int32_t capacity);
void DisposeSampleRing(SampleRingBuffer& ring);

// Producer. False, dropping the sample, while the ring is full.
bool PushSample(SampleRingBuffer& ring, float x);

// Consumer. Copies the n samples before the write index, oldest first, into
// the real parts of `complex` (every second float), stopping early at the
// write index; moves the read index after the last sample copied. Returns
// the number copied.
int32_t ReadNewestSamples(SampleRingBuffer& ring, float* complex, int32_t n);

// Sets every sample to 0; the indices stay. Only while the producer is held off.
void ClearSampleRing(SampleRingBuffer& ring);
