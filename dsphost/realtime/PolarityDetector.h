// Finds the one sharp edge of a polarity burst in a recording: a new extreme
// that is many times the largest of its kind 10 ms earlier, followed by one
// of the other sign that is still several times larger than before. Which
// sign came first is the polarity of the channel; where it came is the start
// of a sweep. A silent or steady signal never qualifies: its ratios stay
// near 1.
#pragma once

#include <cstdint>

inline constexpr int32_t kPolarityDetectorMaxDelay = 1920;  // 10 ms at 192 kHz

struct PolarityDetector {
    int32_t delayLength;  // min(rate / 100, 1920): 10 ms
    float delayLine[kPolarityDetectorMaxDelay];
    int32_t writeIndex;
    int32_t counter;  // samples scanned since the set-up
    float delayedMinimum;
    float directMinimum;
    int32_t directMinimumCounter;
    float delayedMaximum;
    float directMaximum;
    int32_t directMaximumCounter;
};

// An empty delay line for `sampleRate`, the extremes at +-1e-6.
void SetUpPolarityDetector(PolarityDetector& detector, int32_t sampleRate);

struct PolarityDetection {
    bool detected;
    bool positive;    // the edge's first extreme was a maximum
    int32_t counter;  // the detector's count at that extreme
};

// Scans the samples until a detection, which ends the scan; without one the
// detector keeps its state for the next block.
PolarityDetection ScanPolarityDetector(PolarityDetector& detector, const float* samples, int32_t frames);
