// Benchmarks report as ratios to a baseline measured in the same run: the
// absolute times under Wine and on a shared machine say little, the ratio to
// a plain copy of the same samples says how much the path adds.
#pragma once

#include <string>

// After the run, the mean and the worst block of `subject` are printed as
// ratios to those of `baseline` (full run names, e.g. "Copy/8/manual_time").
// Returns true, for use in a static initialiser.
bool ReportAsRatio(const std::string& subject, const std::string& baseline);
