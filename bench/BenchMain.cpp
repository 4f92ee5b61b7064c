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
    double p999Microseconds;
};

double Counter(const benchmark::BenchmarkReporter::Run& run, const char* name)
{
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? 0.0 : static_cast<double>(found->second);
}

double Ratio(double a, double b)
{
    return b > 0.0 ? a / b : 0.0;
}

// The console output as usual, plus the runs kept for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            measured[run.benchmark_name()] = {run.real_accumulated_time / static_cast<double>(run.iterations),
                                              Counter(run, "worst_us"), Counter(run, "p999_us")};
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
            std::printf("\nRatios to the baseline of the same run (p999: 99.9th percentile of the blocks)\n");
            std::printf("%-40s %-20s %7s %9s %9s %9s %9s %9s\n", "subject", "baseline", "mean x", "p999 us",
                        "base p999", "p999 x", "worst us", "base wrst");
            header = true;
        }
        const Measured& m = s->second;
        const Measured& base = b->second;
        std::printf("%-40s %-20s %7.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", subject.c_str(), baseline.c_str(),
                    Ratio(m.meanSeconds, base.meanSeconds), m.p999Microseconds, base.p999Microseconds,
                    Ratio(m.p999Microseconds, base.p999Microseconds), m.worstMicroseconds, base.worstMicroseconds);
    }
    return 0;
}
