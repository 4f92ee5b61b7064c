// Runs the registered benchmarks, then prints the ratios they asked for.
#include "bench/BenchRatio.h"
#include "bench/BlockTimer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>>& Ratios()
{
    static std::vector<std::pair<std::string, std::string>> ratios;
    return ratios;
}

struct Measured {
    double meanSeconds;
    double worstMicroseconds;
};

// The console output as usual, plus the runs kept for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const auto worst = run.counters.find("worst_us");
            measured[run.benchmark_name()] = {
                run.real_accumulated_time / static_cast<double>(run.iterations),
                worst == run.counters.end() ? 0.0 : static_cast<double>(worst->second)};
        }
    }

    std::map<std::string, Measured> measured;
};

}  // namespace

bool ReportAsRatio(const std::string& subject, const std::string& baseline)
{
    Ratios().emplace_back(subject, baseline);
    return true;
}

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

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool header = false;
    for (const auto& [subject, baseline] : Ratios()) {
        const auto s = reporter.measured.find(subject);
        const auto b = reporter.measured.find(baseline);
        if (s == reporter.measured.end() || b == reporter.measured.end())
            continue;
        if (!header) {
            std::printf("\n%-48s %-24s %10s %12s %12s %10s\n", "subject", "baseline", "mean ratio", "worst us",
                        "base worst", "worst ratio");
            header = true;
        }
        const Measured& m = s->second;
        const Measured& base = b->second;
        std::printf("%-48s %-24s %10.2f %12.2f %12.2f %10.2f\n", subject.c_str(), baseline.c_str(),
                    m.meanSeconds / base.meanSeconds, m.worstMicroseconds, base.worstMicroseconds,
                    base.worstMicroseconds > 0 ? m.worstMicroseconds / base.worstMicroseconds : 0.0);
    }
    return 0;
}
