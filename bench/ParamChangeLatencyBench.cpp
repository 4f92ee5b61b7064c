// Time from a parameter write in another process, through the control API,
// to its delivery by ZVAPOCOMAPI_ReceiveParamChange in the reader, which runs
// the configuration receive beside it: with 1 and with 8 writer processes,
// each writing its own parameter once per round with the write's
// performance-counter time as its bytes. The floor is a named-event round
// trip between the reader and the same writers. Counters: the median and
// the 99th percentile of all deliveries, and both as a share of the
// receiver's 20 ms settle time (--benchmark_min_time=30 gives over a
// thousand rounds).
#include "bench/BenchRatio.h"
#include "bench/LatencyFigures.h"
#include "bench/ParamChangeWriters.h"

#include <benchmark/benchmark.h>

#include <objbase.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double kSettleSeconds = 0.020;

// The run's latencies as counters, also as shares of the settle time.
void ReportSettleShares(benchmark::State& state, std::vector<double>& seconds)
{
    ReportLatencies(state, seconds, "deliveries");
    if (seconds.empty())
        return;
    state.counters["p50_per_settle"] = LatencyAt(seconds, 0.50) / kSettleSeconds;
    state.counters["p99_per_settle"] = LatencyAt(seconds, 0.99) / kSettleSeconds;
}

// Takes the deliveries of one round: each writer's parameter once.
bool CollectRound(void* endpoint, size_t writers, std::vector<double>& latencies, double& roundSeconds)
{
    std::vector<bool> seen(writers, false);
    size_t left = writers;
    roundSeconds = 0.0;
    while (left > 0) {
        const unsigned char* records = nullptr;
        unsigned size = 0, count = 0;
        if (!ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 10000, 0))
            return false;
        const uint64_t delivered = PerformanceCounter();
        ForEachWriterValue(records, count, writers, [&](size_t writer, uint64_t written) {
            if (seen[writer])
                return;
            const double seconds = TicksToSeconds(delivered - written);
            latencies.push_back(seconds);
            roundSeconds = std::max(roundSeconds, seconds);
            seen[writer] = true;
            --left;
        });
    }
    return true;
}

void ParamChangeLatency(benchmark::State& state)
{
    CLatencyRig rig(static_cast<int>(state.range(0)));
    if (!rig.Usable(state))
        return;
    void* endpoint = rig.reader.endpoint;
    Drain(endpoint);
    // The configuration receive turns notifications into parameter work.
    const CConfigReceiveLoop config(endpoint, 60000);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (const auto& writer : rig.writers)
            writer->Write();
        double round = 0.0;
        if (!CollectRound(endpoint, rig.writers.size(), latencies, round)) {
            state.SkipWithError("a write was not delivered within 10 s");
            break;
        }
        state.SetIterationTime(round);
    }
    ReportSettleShares(state, latencies);
}
BENCHMARK(ParamChangeLatency)->Arg(1)->Arg(8)->UseManualTime();

void ParamChangeRoundTrip(benchmark::State& state)
{
    CLatencyRig rig(static_cast<int>(state.range(0)));
    if (!rig.Usable(state))
        return;
    std::vector<double> latencies;
    for (auto _ : state) {
        double round = 0.0;
        for (const auto& writer : rig.writers) {
            const double seconds = writer->RoundTrip();
            if (seconds < 0.0) {
                state.SkipWithError("a writer did not answer within 10 s");
                return;
            }
            latencies.push_back(seconds);
            round = std::max(round, seconds);
        }
        state.SetIterationTime(round);
    }
    ReportSettleShares(state, latencies);
}
BENCHMARK(ParamChangeRoundTrip)->Arg(1)->Arg(8)->UseManualTime();

[[maybe_unused]] const bool kRatios =
    ReportAsRatio("ParamChangeLatency/1/manual_time", "ParamChangeRoundTrip/1/manual_time") &&
    ReportAsRatio("ParamChangeLatency/8/manual_time", "ParamChangeRoundTrip/8/manual_time");

}  // namespace
