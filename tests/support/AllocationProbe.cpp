/*
 * Replaces the global allocation operators so that code can make large requests fail or total the
 * bytes requested. The operator new forms all end in Allocate, which consults process-wide
 * atomics. AllocationLimit sets the threshold and AllocationCount runs the tally, each until its
 * destructor. Since all threads share this state and nothing is stacked, lifetimes of two objects
 * of the same type must not overlap.
 */
#include "tests/support/AllocationProbe.h"

#ifdef _WIN32
#include <malloc.h>
#endif

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// The largest size_t: no size exceeds it, so the check in Allocate never refuses.
constexpr size_t kNoLimit = static_cast<size_t>(-1);
std::atomic<size_t> g_largest{kNoLimit};
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_counted{0};

#ifdef _WIN32
void* AlignedAllocate(size_t size, size_t alignment)
{
    return _aligned_malloc(size, alignment);
}

void AlignedFree(void* p)
{
    _aligned_free(p);
}
#else
void* AlignedAllocate(size_t size, size_t alignment)
{
    // Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at 16
    // give 35 / 16 * 16 = 32.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void AlignedFree(void* p)
{
    std::free(p);
}
#endif

// `alignment` 0: the default alignment of malloc.
void* Allocate(size_t size, size_t alignment = 0)
{
    // Applies to each request alone, not to a sum: with a limit of 1000, 1000 passes and 1001
    // throws, uncounted.
    if (size > g_largest.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    // Adds the size as requested, before any rounding; deletions subtract nothing.
    if (g_counting.load(std::memory_order_relaxed))
        g_counted.fetch_add(size, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion below.
    const size_t bytes = size ? size : 1;
    if (void* p = alignment ? AlignedAllocate(bytes, alignment) : std::malloc(bytes))
        return p;
    throw std::bad_alloc();
}
}

// Every replaceable form, so that each deletion pairs with its allocation,
// also under the sanitizers.
void* operator new(size_t size)
{
    return Allocate(size);
}

void* operator new[](size_t size)
{
    return Allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving this noexcept function would terminate the program.
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return Allocate(size, static_cast<size_t>(alignment));
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    // Memory from _aligned_malloc must not reach free, hence the separate path.
    AlignedFree(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    AlignedFree(p);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    AlignedFree(p);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    AlignedFree(p);
}

AllocationLimit::AllocationLimit(size_t largest)
{
    g_largest.store(largest);
}

AllocationLimit::~AllocationLimit()
{
    // Lifts the limit entirely; an earlier value isn't restored.
    g_largest.store(kNoLimit);
}

AllocationCount::AllocationCount()
{
    // Cleared before counting starts, so no bytes already counted are wiped.
    g_counted.store(0);
    g_counting.store(true);
}

AllocationCount::~AllocationCount()
{
    g_counting.store(false);
}

size_t AllocationCount::Bytes() const
{
    return g_counted.load();
}
