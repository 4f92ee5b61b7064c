// The clock of the benchmarks between processes: the performance counter,
// which every process of the machine reads alike.
#pragma once

#include <windows.h>

#include <cstdint>

inline uint64_t PerformanceCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

inline double TicksToSeconds(uint64_t ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}
