// The program's allocations through the global operator new, which
// AllocationProbe.cpp replaces: counted, or made to fail above a size, for
// as long as a scope object lives. Linked into the test programs that use it.
#pragma once

#include <cstddef>

// While it lives, every allocation of more than `largest` bytes fails with
// std::bad_alloc, as a host out of memory would see it.
class AllocationLimit {
public:
    explicit AllocationLimit(size_t largest);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// The bytes allocated while it lives (on every thread), freed or not.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    size_t Bytes() const;
};
