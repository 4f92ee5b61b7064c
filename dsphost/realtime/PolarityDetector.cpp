/*
 * Decides whether a sharp pulse swings up or down first. Every scanned sample updates two pairs of
 * running extremes, one direct and one lagging by the delay line, and a pulse shows as direct
 * extremes far beyond the lagging ones. Setup must precede the first scan; later scans continue
 * from the stored state.
 */
#include "dsphost/realtime/PolarityDetector.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {
constexpr float kExtremeFloor = 1e-6f;
// The first extreme against its own kind 10 ms earlier, and the second.
constexpr float kFirstRatio = 6.0f;
constexpr float kSecondRatio = 3.0f;
}

void SetUpPolarityDetector(PolarityDetector& detector, int32_t sampleRate)
{
    detector.delayLength = std::clamp(sampleRate / 100, 0, kPolarityDetectorMaxDelay);
    std::fill(std::begin(detector.delayLine), std::end(detector.delayLine), 0.0f);
    detector.writeIndex = 0;
    detector.counter = 0;
    // Non-zero starting values keep the ratios' divisors away from zero, and both minima stay
    // negative, so their ratio is positive.
    detector.delayedMinimum = -kExtremeFloor;
    detector.directMinimum = -kExtremeFloor;
    detector.directMinimumCounter = 0;
    detector.delayedMaximum = kExtremeFloor;
    detector.directMaximum = kExtremeFloor;
    detector.directMaximumCounter = 0;
}

PolarityDetection ScanPolarityDetector(PolarityDetector& d, const float* samples, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        const float x = samples[i];
        float delayed = x;
        if (d.delayLength > 0) {
            // Read before being overwritten, the slot yields the sample from delayLength steps
            // earlier.
            delayed = d.delayLine[d.writeIndex];
            d.delayLine[d.writeIndex] = x;
            if (++d.writeIndex >= d.delayLength)
                d.writeIndex = 0;
        }
        d.delayedMaximum = std::max(d.delayedMaximum, delayed);
        d.delayedMinimum = std::min(d.delayedMinimum, delayed);
        if (x > d.directMaximum) {
            d.directMaximum = x;
            d.directMaximumCounter = d.counter;
        }
        if (x < d.directMinimum) {
            d.directMinimum = x;
            d.directMinimumCounter = d.counter;
        }
        if (d.counter > 2 * d.delayLength) {
            // With earlier extremes of 0.01 and -0.01, a peak of 0.1 followed by -0.04 gives
            // ratios 10 and 4: positive, at the peak's position. The second swing must come before
            // the first leaves the delay line, as the first ratio then drops back. Without a delay
            // both ratios stay 1.
            const float maximumRatio = d.directMaximum / d.delayedMaximum;
            const float minimumRatio = d.directMinimum / d.delayedMinimum;
            if (d.directMaximumCounter < d.directMinimumCounter) {
                if (maximumRatio > kFirstRatio && minimumRatio > kSecondRatio)
                    return {true, true, d.directMaximumCounter};
            } else if (minimumRatio > kFirstRatio && maximumRatio > kSecondRatio) {
                return {true, false, d.directMinimumCounter};
            }
        }
        // Held at its top rather than wrapping: a detector may scan for days.
        if (d.counter < std::numeric_limits<int32_t>::max())
            ++d.counter;
    }
    return {false, false, 0};
}
