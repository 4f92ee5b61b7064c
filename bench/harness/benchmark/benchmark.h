// The project's own timing harness, for the benchmarks of the Windows build
// that run under Wine, where Debian's Google Benchmark package does not
// reach. It offers the part of Google Benchmark's interface that the
// benchmarks use, under the same names, so that one source builds natively
// against the package and for Windows against this. Its runner
// (BenchHarness.cpp) runs each benchmark with a growing iteration count
// until the iterations add up to the minimum time, and reports that run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace benchmark {

class State {
public:
    State(int64_t maxIterations, std::vector<int64_t> arguments)
        : m_maxIterations(maxIterations), m_arguments(std::move(arguments))
    {
    }

    // The loop `for (auto _ : state)` runs the iterations of one run.
    struct __attribute__((unused)) Value {};
    class Iterator {
    public:
        explicit Iterator(State* state) : m_state(state) {}
        Value operator*() const { return {}; }
        Iterator& operator++()
        {
            ++m_state->m_done;
            return *this;
        }
        bool operator!=(const Iterator&) const { return m_state && m_state->m_done < m_state->m_planned; }

    private:
        State* m_state;
    };
    Iterator begin()
    {
        m_planned = m_error.empty() ? m_maxIterations : 0;
        return Iterator(this);
    }
    Iterator end() { return Iterator(nullptr); }

    int64_t range(size_t index = 0) const { return index < m_arguments.size() ? m_arguments[index] : 0; }
    int64_t iterations() const { return m_done; }
    // With UseManualTime(), the time of one iteration as the benchmark took it.
    void SetIterationTime(double seconds) { m_manualSeconds += seconds; }
    // Ends the benchmark before its loop; the runner reports the message.
    void SkipWithError(const char* message) { m_error = message ? message : "error"; }

    std::map<std::string, double> counters;

    double ManualSeconds() const { return m_manualSeconds; }
    const std::string& Error() const { return m_error; }

private:
    int64_t m_maxIterations;
    std::vector<int64_t> m_arguments;
    int64_t m_planned = 0;
    int64_t m_done = 0;
    double m_manualSeconds = 0.0;
    std::string m_error;
};

// Keeps the compiler from moving memory accesses across the call.
inline void ClobberMemory()
{
    asm volatile("" : : : "memory");
}

// Keeps the compiler from dropping the computation of a value.
template <class T>
inline void DoNotOptimize(T& value)
{
    asm volatile("" : "+m"(value) : : "memory");
}

namespace internal {
using Function = void (*)(State&);

// One registered benchmark: its function, the argument of each run, and
// whether the function times its iterations itself.
class Benchmark {
public:
    Benchmark(std::string name_, Function function_) : name(std::move(name_)), function(function_) {}
    Benchmark* Arg(int64_t value)
    {
        arguments.push_back(value);
        return this;
    }
    Benchmark* UseManualTime()
    {
        manualTime = true;
        return this;
    }

    std::string name;
    Function function;
    std::vector<int64_t> arguments;
    bool manualTime = false;
};

std::vector<std::unique_ptr<Benchmark>>& Registered();
}

inline internal::Benchmark* RegisterBenchmark(const char* name, internal::Function function)
{
    internal::Registered().push_back(std::make_unique<internal::Benchmark>(name, function));
    return internal::Registered().back().get();
}

}  // namespace benchmark

#define BENCHMARK_HARNESS_CONCAT2(a, b) a##b
#define BENCHMARK_HARNESS_CONCAT(a, b) BENCHMARK_HARNESS_CONCAT2(a, b)
#define BENCHMARK(function)                                                                      \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* BENCHMARK_HARNESS_CONCAT(           \
        zvBenchmark_, __LINE__) = ::benchmark::RegisterBenchmark(#function, function)
