// Per-channel peak of a path since the last read.
#pragma once

#include <atomic>
#include <cstdint>

struct PeakMeter {
    // Raised by a reader while it takes and resets the peaks; the audio path
    // then leaves the meter alone.
    std::atomic<uint8_t> readerFlag;
    uint32_t channelCount;  // of the last update
    float peaks[8];
};

inline constexpr uint32_t kPeakMeterChannels = 8;
// What a meter holds before anything was measured.
inline constexpr float kPeakMeterFloor = 1e-6f;

// The larger of `peak` and the largest |x| of the samples; a NaN sample
// leaves it as it is. Two passes of every block go through it, so it takes
// the wider of its kernels where the processor has AVX2.
float BlockPeak(const float* samples, int32_t frames, float peak);

// Its kernels, the same result each: SSE2, the x86-64 baseline, and AVX2,
// only to be called where the processor has it.
float BlockPeakSse2(const float* samples, int32_t frames, float peak);
float BlockPeakAvx2(const float* samples, int32_t frames, float peak);

// Raises each channel's peak to the largest |x| of the block; channels
// beyond eight are not metered, null ones stay as they are. Returns and
// stores the channel count.
uint32_t UpdatePeakMeter(PeakMeter& meter, float* const* channels, uint32_t channelCount, int32_t frames);

// The same from block peaks measured already, one per channel.
uint32_t RaisePeakMeter(PeakMeter& meter, const float* blockPeaks, uint32_t channelCount);

// Writes the channel count (u32) and each channel's peak (f32), zeroing each
// peak once written; returns the bytes written (4 + 4 * count).
uint32_t TakePeakMeterReading(PeakMeter& meter, uint8_t* reply);
