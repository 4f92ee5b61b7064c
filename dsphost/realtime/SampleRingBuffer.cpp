/*
 * Passes samples between two threads without a lock: PushSample fills the slot at the write index
 * and then publishes the next index, and ReadNewestSamples copies the slots before that index.
 * Reading also frees space, since a push fails when it would reach the read index. Creation and
 * disposal replace the storage itself, so neither side may run meanwhile.
 */
#include "dsphost/realtime/SampleRingBuffer.h"

#include <new>

namespace {
bool IsUsable(const SampleRingBuffer& ring)
{
    return ring.data && ring.writeIndex && ring.readIndex && ring.capacity >= 2;
}
}

bool CreateSampleRing(SampleRingBuffer& ring, int32_t capacity)
{
    DisposeSampleRing(ring);
    if (capacity < 2)
        return false;
    // Value-initialised: every sample starts at 0.
    ring.data.reset(new (std::nothrow) std::atomic<float>[static_cast<size_t>(capacity)]());
    ring.writeIndex.reset(new (std::nothrow) std::atomic<int32_t>(1));
    ring.readIndex.reset(new (std::nothrow) std::atomic<int32_t>(0));
    if (!ring.data || !ring.writeIndex || !ring.readIndex) {
        DisposeSampleRing(ring);
        return false;
    }
    ring.capacity = capacity;
    return true;
}

void DisposeSampleRing(SampleRingBuffer& ring)
{
    ring.data.reset();
    ring.writeIndex.reset();
    ring.readIndex.reset();
    ring.capacity = 0;
}

bool PushSample(SampleRingBuffer& ring, float x)
{
    if (!IsUsable(ring))
        return false;
    const int32_t r = ring.readIndex->load();
    const int32_t w = ring.writeIndex->load(std::memory_order_relaxed);
    const int32_t next = (w + 1) % ring.capacity;
    // Equal indices after a push would look like an emptied ring, so one slot stays free: after a
    // read, a ring of 4 takes 3 samples.
    if (next == r)
        return false;
    ring.data[w].store(x, std::memory_order_relaxed);
    // Published after the sample's store, so a consumer that loads the new index also sees the
    // sample.
    ring.writeIndex->exchange(next);
    return true;
}

int32_t ReadNewestSamples(SampleRingBuffer& ring, float* complex, int32_t n)
{
    if (!IsUsable(ring) || !complex || n <= 0)
        return 0;
    const int32_t w = ring.writeIndex->load();
    // More than the ring holds would wrap past the write index.
    const int32_t wanted = n < ring.capacity ? n : ring.capacity;
    // With capacity 8, write index 2 and n = 3, this gives -1, wrapped to 7; slots 7, 0 and 1 are
    // read.
    int32_t position = w - wanted;
    if (position < 0)
        position += ring.capacity;
    int32_t copied = 0;
    while (copied < wanted && position != w) {
        complex[2 * copied] = ring.data[position].load(std::memory_order_relaxed);
        position = (position + 1) % ring.capacity;
        ++copied;
    }
    ring.readIndex->exchange(position);
    return copied;
}

void ClearSampleRing(SampleRingBuffer& ring)
{
    if (!ring.data)
        return;
    for (int32_t i = 0; i < ring.capacity; ++i)
        ring.data[i].store(0.0f, std::memory_order_relaxed);
}
