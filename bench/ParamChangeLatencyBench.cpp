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
#include "bench/ParamChangeRig.h"
#include "tests/controlapi/ProductEndpoint.h"
#include "tests/support/UniqueName.h"

#include <benchmark/benchmark.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kSettleSeconds = 0.020;

// One writer process with its request and answer events.
class CWriter {
public:
    CWriter(const std::wstring& key, const std::wstring& prefix, int index)
    {
        for (const wchar_t* name : {L"Write", L"Ping", L"Quit", L"Pong", L"Ready"})
            events.emplace_back(CreateEventW(nullptr, FALSE, FALSE, WriterEventName(prefix, name, index).c_str()));
        program.Start(L"zvbench_param_change_writer.exe",
                      L"\"" + key + L"\" " + std::to_wstring(index) + L" \"" + prefix + L"\"", events[2].get());
    }

    // Until it has opened the endpoint.
    bool WaitReady() const
    {
        const HANDLE waits[] = {events[4].get(), program.Process()};
        return program.Process() && WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
    }
    void Write() const { SetEvent(events[0].get()); }
    // One round trip of named events; its time in seconds, or a negative
    // value when no answer came.
    double RoundTrip() const
    {
        const uint64_t start = PerformanceCounter();
        SetEvent(events[1].get());
        if (WaitForSingleObject(events[3].get(), 10000) != WAIT_OBJECT_0)
            return -1.0;
        return TicksToSeconds(PerformanceCounter() - start);
    }

private:
    std::vector<UniqueHandleNull> events;
    CWriterProgram program;  // goes first, while its events are still there
};

// The reader, its endpoint and the writers, for one benchmark run.
class CLatencyRig {
public:
    explicit CLatencyRig(int writerCount) : reader(device.Id())
    {
        const std::wstring prefix = L"ZvBenchLatency" + UniqueName();
        ok = device.Ok() && reader.ok;
        // One after the other: Wine rewrites the endpoint's device
        // properties at each process's first enumeration, so a writer that
        // opened while another started would see no device of the product.
        for (int i = 0; ok && i < writerCount; ++i) {
            writers.push_back(std::make_unique<CWriter>(device.Key(), prefix, i));
            ok = writers.back()->WaitReady();
        }
    }

    CProductEndpoint device;
    COpenEndpoint reader;
    std::vector<std::unique_ptr<CWriter>> writers;
    bool ok = false;
};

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
        for (unsigned at = 0, i = 0; i < count; ++i) {
            _ZVAPOCOMAPI_ParamChangeRecord header;
            std::memcpy(&header, records + at, sizeof(header));
            const unsigned char* data = records + at + sizeof(header);
            at += static_cast<unsigned>(sizeof(header)) + header.dataSize;
            if (header.componentId != kWriterComponent || header.paramId < 0 ||
                static_cast<size_t>(header.paramId) >= writers || header.dataSize != sizeof(uint64_t) ||
                seen[static_cast<size_t>(header.paramId)])
                continue;
            uint64_t written;
            std::memcpy(&written, data, sizeof(written));
            const double seconds = TicksToSeconds(delivered - written);
            latencies.push_back(seconds);
            roundSeconds = std::max(roundSeconds, seconds);
            seen[static_cast<size_t>(header.paramId)] = true;
            --left;
        }
    }
    return true;
}

void ParamChangeLatency(benchmark::State& state)
{
    CLatencyRig rig(static_cast<int>(state.range(0)));
    if (!rig.ok) {
        state.SkipWithError("the endpoint or a writer did not open");
        return;
    }
    void* endpoint = rig.reader.endpoint;
    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 0, 1);
    // The configuration receive turns notifications into parameter work.
    std::atomic<bool> stop{false};
    std::thread config([&] {
        while (!stop) {
            const wchar_t* names = nullptr;
            const unsigned char* values = nullptr;
            unsigned valuesSize = 0;
            ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &valuesSize, 60000, 0);
        }
    });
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
    stop = true;
    ZVAPOCOMAPI_CancelReceiveConfigChange(endpoint);
    config.join();
    ReportSettleShares(state, latencies);
}
BENCHMARK(ParamChangeLatency)->Arg(1)->Arg(8)->UseManualTime();

void ParamChangeRoundTrip(benchmark::State& state)
{
    CLatencyRig rig(static_cast<int>(state.range(0)));
    if (!rig.ok) {
        state.SkipWithError("the endpoint or a writer did not open");
        return;
    }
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
