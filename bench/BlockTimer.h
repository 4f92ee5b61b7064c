// Per-block timing for the benchmarks: each iteration is one audio block,
// timed on its own so that the worst block is known, not only the mean.
// The time-stamp counter serves as the clock: under Wine the performance
// counter ticks at 10 MHz, too coarse for blocks of a microsecond.
#pragma once

#include <benchmark/benchmark.h>

#include <x86intrin.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

// Runs `block` once per iteration and reports its manual time and, as
// counters, the slowest block ("worst_us") and the 99.9th percentile
// ("p999_us", which a single preemption of the benchmark thread does not
// move). Register with UseManualTime().
template <class Block>
void TimeBlocks(benchmark::State& state, Block&& block)
{
    // 0.1 us bins up to 1 ms; slower blocks count in the last bin.
    constexpr double kBinSeconds = 1e-7;
    std::vector<uint64_t> bins(10000, 0);
    const double secondsPerTick = SecondsPerTick();
    double worst = 0.0;
    for (auto _ : state) {
        const uint64_t start = BlockTimerStart();
        block();
        const double seconds = static_cast<double>(BlockTimerStop() - start) * secondsPerTick;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        ++bins[std::min<size_t>(static_cast<size_t>(seconds / kBinSeconds), bins.size() - 1)];
    }
    const uint64_t total = static_cast<uint64_t>(state.iterations());
    uint64_t seen = 0;
    size_t bin = 0;
    while (bin + 1 < bins.size() && (seen += bins[bin]) * 1000 < total * 999)
        ++bin;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["p999_us"] = static_cast<double>(bin + 1) * kBinSeconds * 1e6;
}
