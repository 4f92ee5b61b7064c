/*
 * Collects pairs of benchmark names before the run and turns the measured figures into one table
 * row per pair afterwards. The pairs sit in one list shared by registration and printing, and rows
 * follow the order of registration.
 */
#include "bench/BenchRatio.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {
std::vector<std::pair<std::string, std::string>>& Ratios()
{
    // Built on first use, because static initialisers in other files add to it before main, in no
    // fixed order between files.
    static std::vector<std::pair<std::string, std::string>> ratios;
    return ratios;
}

double Ratio(double a, double b)
{
    // A zero baseline, such as a counter the run never set, gives 0.00 instead of a division by
    // zero.
    return b > 0.0 ? a / b : 0.0;
}
}

bool ReportAsRatio(const std::string& subject, const std::string& baseline)
{
    Ratios().emplace_back(subject, baseline);
    return true;
}

void PrintRatios(const std::map<std::string, BenchFigures>& measured)
{
    bool header = false;
    for (const auto& [subject, baseline] : Ratios()) {
        const auto s = measured.find(subject);
        const auto b = measured.find(baseline);
        // A benchmark that was filtered out or failed has no figures, so its pair is left out.
        if (s == measured.end() || b == measured.end())
            continue;
        if (!header) {
            std::printf("\nRatios to the baseline of the same run (p999: 99.9th percentile of the blocks)\n");
            std::printf("%-40s %-20s %7s %9s %9s %9s %9s %9s\n", "subject", "baseline", "mean x", "p999 us",
                        "base p999", "p999 x", "worst us", "base wrst");
            header = true;
        }
        const BenchFigures& m = s->second;
        const BenchFigures& base = b->second;
        std::printf("%-40s %-20s %7.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", subject.c_str(), baseline.c_str(),
                    Ratio(m.meanSeconds, base.meanSeconds), m.p999Microseconds, base.p999Microseconds,
                    Ratio(m.p999Microseconds, base.p999Microseconds), m.worstMicroseconds, base.worstMicroseconds);
    }
}
