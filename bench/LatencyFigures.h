// What the benchmarks of deliveries between processes share: the clock, the
// writer programs, and the figures of a run's latencies.
#pragma once

#include "bench/PerformanceCounter.h"
#include "tests/support/ChildProcess.h"
#include "zvdsplib/UniqueHandle.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A writer program next to the benchmark, started with its arguments. Going,
// it raises the program's quit event and gives it 10 s to end before it is
// ended.
class CWriterProgram {
public:
    CWriterProgram() = default;
    ~CWriterProgram() { Stop(); }
    CWriterProgram(const CWriterProgram&) = delete;
    CWriterProgram& operator=(const CWriterProgram&) = delete;

    bool Start(const wchar_t* program, const std::wstring& arguments, HANDLE quitEvent)
    {
        std::wstring command = L"\"" + TestBinFolder() + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            return false;
        CloseHandle(info.hThread);
        process.reset(info.hProcess);
        quit = quitEvent;
        return true;
    }
    void Stop()
    {
        if (!process)
            return;
        SetEvent(quit);
        if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0)
            TerminateProcess(process.get(), 1);
        process.reset();
    }
    HANDLE Process() const { return process.get(); }

private:
    UniqueHandleNull process;
    HANDLE quit = nullptr;
};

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
