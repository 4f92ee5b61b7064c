/*
 * Scales the performance counter to nanoseconds by its own frequency.
 */
#include "dsphost/realtime/SteadyClock.h"

#include <windows.h>

namespace {
int64_t ReadFrequency()
{
    LARGE_INTEGER frequency;
    return QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

// Read once at load, so the audio thread never pays for it.
const int64_t g_counterFrequency = ReadFrequency();
}

int64_t SteadyClockNanoseconds()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    if (g_counterFrequency == 10000000)
        return counter.QuadPart * 100;
    // Only the remainder, always below the frequency, is multiplied by 1e9, which keeps the
    // product small: 7500000 ticks at 3 MHz give 2 s plus 500000000 ns.
    const int64_t seconds = counter.QuadPart / g_counterFrequency;
    const int64_t remainder = counter.QuadPart % g_counterFrequency;
    return seconds * 1000000000 + remainder * 1000000000 / g_counterFrequency;
}
