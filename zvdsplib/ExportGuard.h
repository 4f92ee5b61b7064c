// Nothing leaves an exported function but its result: the standard library
// raises on a failed allocation (and on a container's length error), and an
// exception crossing an extern "C" boundary would end the host.
#pragma once

#include <windows.h>

#include <new>
#include <stdexcept>
#include <type_traits>

// Runs `body` and returns its result; when it raised an allocation failure,
// calls `recordOutOfMemory` and returns `failure` instead. What the body held
// has been released by the unwinding by then. `recordOutOfMemory` must not
// allocate.
template <class Result, class Body, class Record>
Result CatchAllocationFailure(Result failure, Body&& body, Record&& recordOutOfMemory) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    recordOutOfMemory();
    return failure;
}

// The same for an export without a result.
template <class Body, class Record>
void CatchAllocationFailure(Body&& body, Record&& recordOutOfMemory) noexcept
{
    try {
        body();
        return;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    recordOutOfMemory();
}

// The record of the exports whose callers learn why from GetLastError.
inline void SetOutOfMemoryLastError() noexcept
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
}
