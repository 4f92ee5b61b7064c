// Per-block timing for the benchmarks: each iteration is one audio block,
// timed on its own so that the worst block is known, not only the mean.
// The time-stamp counter serves as the clock: under Wine the performance
// counter ticks at 10 MHz, too coarse for blocks of a microsecond.
#pragma once

#include <benchmark/benchmark.h>

#include <x86intrin.h>

#include <algorithm>
#include <cstdint>

// Seconds per time-stamp-counter tick, measured once against the steady clock.
double SecondsPerTick();

inline uint64_t BlockTimerStart()
{
    _mm_lfence();
    const uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

inline uint64_t BlockTimerStop()
{
    unsigned aux;
    const uint64_t t = __rdtscp(&aux);
    _mm_lfence();
    return t;
}

// Runs `block` once per iteration and reports its manual time and, as the
// counter "worst_us", the slowest block. Register with UseManualTime().
template <class Block>
void TimeBlocks(benchmark::State& state, Block&& block)
{
    const double secondsPerTick = SecondsPerTick();
    double worst = 0.0;
    for (auto _ : state) {
        const uint64_t start = BlockTimerStart();
        block();
        const double seconds = static_cast<double>(BlockTimerStop() - start) * secondsPerTick;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    state.counters["worst_us"] = worst * 1e6;
}
