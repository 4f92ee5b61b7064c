// What the benchmarks of deliveries between processes share: the clock, the
// folder of the writer programs, and the figures of a run's latencies.
#pragma once

#include "bench/PerformanceCounter.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The benchmark's own folder, where its writer programs lie.
inline std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

// The latency at a fraction (0.5, 0.99) of the sorted latencies.
inline double LatencyAt(const std::vector<double>& sorted, double fraction)
{
    const auto index = static_cast<size_t>(fraction * static_cast<double>(sorted.size()));
    return sorted[std::min(sorted.size() - 1, index)];
}

// The run's latencies, sorted, as counters: how many ("countName"), the
// median, the 99th and 99.9th percentiles and the worst, in microseconds.
inline void ReportLatencies(benchmark::State& state, std::vector<double>& seconds, const char* countName)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    state.counters[countName] = static_cast<double>(seconds.size());
    state.counters["p50_us"] = LatencyAt(seconds, 0.50) * 1e6;
    state.counters["p99_us"] = LatencyAt(seconds, 0.99) * 1e6;
    state.counters["p999_us"] = LatencyAt(seconds, 0.999) * 1e6;
    state.counters["worst_us"] = seconds.back() * 1e6;
}
