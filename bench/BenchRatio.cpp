/*
 * Gathers pairs of run names, which the benchmark files register from static initialisers, and
 * after the runs looks each pair up in the measured figures to print one table row. The list of
 * pairs is the only shared state, so registration has to come before printing.
 */
#include "bench/BenchRatio.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
std::vector<std::pair<std::string, std::string>>& Ratios()
{
    // Built on the first call, so a static initialiser in another source file can register before
    // this file's own statics are set up.
    static std::vector<std::pair<std::string, std::string>> ratios;
    return ratios;
}

double Ratio(double a, double b)
{
    // A counter the run did not set arrives as 0, so such a baseline gives 0.00 instead of a
    // division by zero.
    return b > 0.0 ? a / b : 0.0;
}

// Takes a copy because it sorts; `values` must not be empty. For 4, 1, 3, 2 it gives (2 + 3) / 2 =
// 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

template <typename Field>
double MedianOf(const std::vector<BenchFigures>& rounds, Field field)
{
    std::vector<double> values;
    for (const BenchFigures& round : rounds)
        values.push_back(round.*field);
    return Median(std::move(values));
}
}

bool ReportAsRatio(const std::string& subject, const std::string& baseline)
{
    Ratios().emplace_back(subject, baseline);
    // Being true, it lets registrations chained with && all run.
    return true;
}

void PrintRatios(const std::map<std::string, std::vector<BenchFigures>>& measured)
{
    bool header = false;
    for (const auto& [subject, baseline] : Ratios()) {
        const auto s = measured.find(subject);
        const auto b = measured.find(baseline);
        // A benchmark filtered out or failed has no entry, so its pair gets no row.
        if (s == measured.end() || b == measured.end() || s->second.empty() || b->second.empty())
            continue;
        if (!header) {
            std::printf("\nRatios to the baseline of the same run (p999: 99.9th percentile of the blocks;"
                        " over several rounds the median, the range of the rounds' ratios beside it)\n");
            std::printf("%-40s %-44s %7s %15s %9s %9s %9s %9s %9s\n", "subject", "baseline", "mean x", "range",
                        "p999 us", "base p999", "p999 x", "worst us", "base wrst");
            header = true;
        }
        // Round i of the subject with round i of the baseline.
        const size_t rounds = std::min(s->second.size(), b->second.size());
        std::vector<double> ratios;
        for (size_t i = 0; i < rounds; ++i)
            ratios.push_back(Ratio(s->second[i].meanSeconds, b->second[i].meanSeconds));
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        char range[32] = "";
        if (rounds > 1)
            std::snprintf(range, sizeof range, "%.2f-%.2f (%zu)", *low, *high, rounds);
        const double p999 = MedianOf(s->second, &BenchFigures::p999Microseconds);
        const double baseP999 = MedianOf(b->second, &BenchFigures::p999Microseconds);
        // The mean column is a median of per-round ratios, the p999 one a ratio of two medians.
        std::printf("%-40s %-44s %7.2f %15s %9.2f %9.2f %9.2f %9.2f %9.2f\n", subject.c_str(), baseline.c_str(),
                    Median(ratios), range, p999, baseP999, Ratio(p999, baseP999),
                    MedianOf(s->second, &BenchFigures::worstMicroseconds),
                    MedianOf(b->second, &BenchFigures::worstMicroseconds));
    }
}
