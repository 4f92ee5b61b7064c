// The runner of the project's own timing harness: runs every registered
// benchmark (or those whose run name matches --benchmark_filter), prints one
// line a run, then the ratios the benchmarks asked for.
//   --benchmark_filter=REGEX      runs whose name the expression finds
//   --benchmark_min_time=SECONDS  time the iterations of a run add up to (0.5)
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>

namespace benchmark::internal {
std::vector<std::unique_ptr<Benchmark>>& Registered()
{
    // Built on the first call, since the BENCHMARK macro registers from the static initializers of
    // other source files, whose order against this one is not fixed. A plain global could still be
    // unconstructed at that point.
    static std::vector<std::unique_ptr<Benchmark>> registered;
    return registered;
}
}

namespace {
using benchmark::State;
using benchmark::internal::Benchmark;

struct Options {
    std::regex filter{"."};
    double minSeconds = 0.5;
};

// An argument with neither prefix gives no options at all, and main then returns 1 before a
// benchmark runs. When an option is repeated, the last one counts.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--benchmark_filter=", 19) == 0) {
            options.filter = std::regex(arg + 19);
        } else if (std::strncmp(arg, "--benchmark_min_time=", 21) == 0) {
            options.minSeconds = std::atof(arg + 21);
        } else {
            std::fprintf(stderr, "unrecognized argument '%s'\n", arg);
            return std::nullopt;
        }
    }
    return options;
}

// "Name/argument/manual_time", as Google Benchmark names its runs.
std::string RunName(const Benchmark& benchmark, const int64_t* argument)
{
    // Filters and the ReportAsRatio calls go by this text, so a changed format breaks them:
    // Process with argument 2 and manual time gives "Process/2/manual_time".
    std::string name = benchmark.name;
    if (argument)
        name += "/" + std::to_string(*argument);
    if (benchmark.manualTime)
        name += "/manual_time";
    return name;
}

// The seconds are the total over all iterations of the run, not the time of one.
struct RunResult {
    int64_t iterations = 0;
    double seconds = 0.0;
    std::map<std::string, double> counters;
    std::string error;
};

// Each run gets a fresh State, so counters, manual time and errors of a shorter run do not carry
// over. Without manual time the figure covers the whole call, including set-up outside the loop.
RunResult RunOnce(const Benchmark& benchmark, const int64_t* argument, int64_t iterations)
{
    State state(iterations, argument ? std::vector<int64_t>{*argument} : std::vector<int64_t>{});
    const auto begin = std::chrono::steady_clock::now();
    benchmark.function(state);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - begin;
    return {state.iterations(), benchmark.manualTime ? state.ManualSeconds() : wall.count(), state.counters,
            state.Error()};
}

// Grows the iteration count until the run takes the minimum time, as Google
// Benchmark does: from the time of the last run, aiming a little beyond.
RunResult Measure(const Benchmark& benchmark, const int64_t* argument, double minSeconds)
{
    constexpr int64_t kMaxIterations = 1'000'000'000;
    int64_t iterations = 1;
    for (;;) {
        RunResult result = RunOnce(benchmark, argument, iterations);
        // The error is tested too because a run skipped before its loop has no manual time and
        // would otherwise be repeated up to the cap.
        if (!result.error.empty() || result.seconds >= minSeconds || iterations >= kMaxIterations)
            return result;
        // With a minimum of 0.5 s, 10 iterations in 0.25 s give 0.7 / 0.25 = 2.8, so about 28 come
        // next. One iteration of 1 ms gives 700, held to 10. A run without measured time also
        // grows tenfold.
        const double factor = result.seconds > 0.0 ? minSeconds * 1.4 / result.seconds : 10.0;
        const double grown = static_cast<double>(iterations) * std::clamp(factor, 1.0, 10.0);
        // The + 1 keeps the loop moving: 1 iteration times 1.4 truncates back to 1 and would be
        // repeated.
        iterations = std::min<int64_t>(kMaxIterations, std::max<int64_t>(iterations + 1, static_cast<int64_t>(grown)));
    }
}

void PrintRun(const std::string& name, const RunResult& result)
{
    if (!result.error.empty()) {
        std::printf("%-44s ERROR OCCURRED: '%s'\n", name.c_str(), result.error.c_str());
        return;
    }
    const double perIteration = result.seconds / static_cast<double>(std::max<int64_t>(result.iterations, 1));
    std::printf("%-44s %12.1f ns %12lld", name.c_str(), perIteration * 1e9, static_cast<long long>(result.iterations));
    for (const auto& [counter, value] : result.counters)
        std::printf(" %s=%.3g", counter.c_str(), value);
    std::printf("\n");
}
}

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options)
        return 1;
    std::printf("%-44s %15s %12s\n", "Benchmark", "Time", "Iterations");
    std::map<std::string, std::vector<BenchFigures>> measured;
    bool failed = false;
    for (const auto& benchmark : benchmark::internal::Registered()) {
        std::vector<const int64_t*> arguments;
        for (const int64_t& argument : benchmark->arguments)
            arguments.push_back(&argument);
        // The null entry makes one run without an argument, whose name has no number and whose
        // range(0) is 0.
        if (arguments.empty())
            arguments.push_back(nullptr);
        for (const int64_t* argument : arguments) {
            const std::string name = RunName(*benchmark, argument);
            if (!std::regex_search(name, options->filter))
                continue;
            const RunResult result = Measure(*benchmark, argument, options->minSeconds);
            PrintRun(name, result);
            // Keeps such a run out of the ratios and guards the division by the iterations below;
            // the remaining runs still go on.
            if (!result.error.empty() || result.iterations == 0) {
                failed = true;
                continue;
            }
            const auto counter = [&](const char* key) {
                const auto found = result.counters.find(key);
                return found == result.counters.end() ? 0.0 : found->second;
            };
            measured[name].push_back({result.seconds / static_cast<double>(result.iterations), counter("worst_us"),
                                      counter("p999_us")});
        }
    }
    // Comes after all runs because a ratio pairs runs of different benchmarks.
    PrintRatios(measured);
    return failed ? 1 : 0;
}
