// The steady clock of the real-time paths' load measurement.
#pragma once

#include <cstdint>

// The performance counter in nanoseconds.
int64_t SteadyClockNanoseconds();
