/*
 * Calibrates the tick length once, on the first call, by timing a 50 ms sleep with both clocks;
 * later calls return the stored value without sleeping.
 */
#include "bench/BlockTimer.h"

#include <chrono>
#include <thread>

double SecondsPerTick()
{
    static const double secondsPerTick = [] {
        const auto begin = std::chrono::steady_clock::now();
        const uint64_t ticksBegin = BlockTimerStart();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const uint64_t ticksEnd = BlockTimerStop();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        return elapsed.count() / static_cast<double>(ticksEnd - ticksBegin);
    }();
    return secondsPerTick;
}
