// Benchmarks report as ratios to a baseline measured in the same run: the
// absolute times under Wine and on a shared machine say little, the ratio to
// a plain copy of the same samples says how much the path adds.
#pragma once

#include <map>
#include <string>
#include <vector>

// After the run, the mean and the worst block of `subject` are printed as
// ratios to those of `baseline` (full run names, e.g. "Copy/8/manual_time").
// Returns true, for use in a static initialiser.
bool ReportAsRatio(const std::string& subject, const std::string& baseline);

// What a run measured: the mean time of an iteration, and the counters that
// TimeBlocks sets ("worst_us", "p999_us").
struct BenchFigures {
    double meanSeconds;
    double worstMicroseconds;
    double p999Microseconds;
};

// Prints the table of the ratios asked for, from the figures by run name,
// one entry a round. Where a run had several rounds (interleaved with its
// baseline's), the mean ratio is the median of the rounds' ratios, with
// their lowest and highest beside it, and the block figures are medians.
void PrintRatios(const std::map<std::string, std::vector<BenchFigures>>& measured);
