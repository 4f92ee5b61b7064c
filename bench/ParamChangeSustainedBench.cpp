// Deliveries under sustained writes, through the control API: 1 and 8
// writer processes each write their own parameter at kBurstWritesPerSecond
// for kBurstSeconds per iteration, while the reader runs a configuration
// receive loop (500 ms) and a parameter receive loop (100 ms), as a user
// interface's two listeners do; with and without a configuration change by
// another process right before the writes (its user profile renamed).
// Counters: the values delivered per second while the writes go on, the
// latency from each writer's last write to the delivery of that last value
// (median, 99th percentile), how many last values did not arrive within
// 10 s, the configuration changes received, and how long the bursts with
// their deliveries took in all. The floor is the named-event round trip of
// ParamChangeRoundTrip between the same processes.
#include "bench/BenchRatio.h"
#include "bench/LatencyFigures.h"
#include "bench/ParamChangeWriters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned kConfigTimeoutMs = 500;
constexpr unsigned kParamTimeoutMs = 100;
// A last value not delivered this long after the burst counts as lost.
constexpr double kLostAfterSeconds = 10.0;

// What the parameter receive loop saw of one burst.
struct BurstFigures {
    size_t deliveries = 0;
    size_t lost = 0;
    double seconds = 0.0;
    double worst = 0.0;
};

// Receives until every writer's last value of the burst that began at
// `start` has arrived, or until it counts as lost.
BurstFigures CollectBurst(void* endpoint, size_t writers, uint64_t start, std::vector<double>& latencies)
{
    BurstFigures figures;
    std::vector<bool> done(writers, false);
    size_t left = writers;
    while (left > 0 && TicksToSeconds(PerformanceCounter() - start) < kBurstSeconds + kLostAfterSeconds) {
        const unsigned char* records = nullptr;
        unsigned size = 0, count = 0;
        if (!ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, kParamTimeoutMs, 0))
            continue;
        const uint64_t delivered = PerformanceCounter();
        ForEachWriterValue(records, count, writers, [&](size_t writer, uint64_t value) {
            const uint64_t written = value & ~kLastWriteMark;
            // A value of an earlier burst, read again after a configuration change.
            if (written < start)
                return;
            ++figures.deliveries;
            if ((value & kLastWriteMark) == 0 || done[writer])
                return;
            const double latency = TicksToSeconds(delivered - written);
            latencies.push_back(latency);
            figures.worst = std::max(figures.worst, latency);
            done[writer] = true;
            --left;
        });
    }
    figures.lost = left;
    figures.seconds = TicksToSeconds(PerformanceCounter() - start);
    return figures;
}

void RunSustained(benchmark::State& state, bool configurationFirst)
{
    CLatencyRig rig(static_cast<int>(state.range(0)));
    if (!rig.Usable(state))
        return;
    void* endpoint = rig.reader.endpoint;
    // What the endpoint holds now is no change.
    Drain(endpoint);
    CConfigReceiveLoop config(endpoint, kConfigTimeoutMs);
    std::vector<double> latencies;
    size_t deliveries = 0, lost = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const uint64_t start = PerformanceCounter();
        if (configurationFirst)
            rig.writers.front()->ChangeConfiguration();
        for (const auto& writer : rig.writers)
            writer->Burst();
        const BurstFigures burst = CollectBurst(endpoint, rig.writers.size(), start, latencies);
        deliveries += burst.deliveries;
        lost += burst.lost;
        seconds += burst.seconds;
        state.SetIterationTime(burst.worst);
    }
    state.counters["deliveries_per_s"] = seconds > 0.0 ? static_cast<double>(deliveries) / seconds : 0.0;
    state.counters["lost_last_values"] = static_cast<double>(lost);
    state.counters["configuration_changes"] = static_cast<double>(config.changes.load());
    state.counters["seconds"] = seconds;
    ReportLatencies(state, latencies, "last_values");
}

void ParamChangeSustained(benchmark::State& state)
{
    RunSustained(state, false);
}
BENCHMARK(ParamChangeSustained)->Arg(1)->Arg(8)->UseManualTime();

void ParamChangeSustainedAfterConfigChange(benchmark::State& state)
{
    RunSustained(state, true);
}
BENCHMARK(ParamChangeSustainedAfterConfigChange)->Arg(1)->Arg(8)->UseManualTime();

[[maybe_unused]] const bool kRatios =
    ReportAsRatio("ParamChangeSustained/1/manual_time", "ParamChangeRoundTrip/1/manual_time") &&
    ReportAsRatio("ParamChangeSustained/8/manual_time", "ParamChangeRoundTrip/8/manual_time") &&
    ReportAsRatio("ParamChangeSustainedAfterConfigChange/1/manual_time", "ParamChangeRoundTrip/1/manual_time") &&
    ReportAsRatio("ParamChangeSustainedAfterConfigChange/8/manual_time", "ParamChangeRoundTrip/8/manual_time");

}  // namespace
