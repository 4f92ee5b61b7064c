// Runs the registered benchmarks with Google Benchmark, then prints the
// ratios they asked for.
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

double Counter(const benchmark::BenchmarkReporter::Run& run, const char* name)
{
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? 0.0 : static_cast<double>(found->second);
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
            measured[run.benchmark_name()].push_back(
                {run.real_accumulated_time / static_cast<double>(run.iterations), Counter(run, "worst_us"),
                 Counter(run, "p999_us")});
        }
    }

    std::map<std::string, std::vector<BenchFigures>> measured;
};

}  // namespace

int main(int argc, char** argv)
{
    // A benchmark that runs in several rounds runs them interleaved at random
    // with the other benchmarks' rounds, so that a change in the machine's
    // load meets both sides of a ratio; an option given overrides it.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios(reporter.measured);
    return 0;
}
