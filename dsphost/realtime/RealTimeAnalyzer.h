// One real-time spectrum analyser: the real-time path feeds mono samples into
// its ring; a control thread transforms the newest of them and integrates the
// power spectrum into the bands of a resolution.
#pragma once

#include "dsphost/realtime/AnalyserBandTables.h"
#include "dsphost/realtime/RTAFFTPlan.h"
#include "dsphost/realtime/RealTimeHandshake.h"
#include "dsphost/realtime/SampleRingBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct RealTimeAnalyzer {
    SampleRingBuffer ring;               // one second of samples
    std::atomic<uint32_t> enabled;       // read by the real-time path at block start
    std::unique_ptr<float[]> window;     // N/2 values
    std::unique_ptr<RTAFFTPlan> plan;
    int32_t sampleRate;
    float bands[kRTAMaxBandValues + 1];  // room for the largest grid; the caller reads them in place
    std::unique_ptr<float[]> work;       // N complex values
    std::unique_ptr<std::mutex> mutex;   // serialises analyses and plan changes
};

// Size of an analysis request, the analyser index byte included, and of its reply.
inline constexpr uint32_t kRTARequestSize = 10;
inline constexpr uint32_t kRTAReplySize = 9;

// A disabled analyser with a ring of one second. False when the rate does
// not make a ring or the storage cannot be had; the analyser then takes no
// samples and answers no request.
bool CreateRealTimeAnalyzer(RealTimeAnalyzer& analyser, uint32_t sampleRate);
// Frees ring, plan, window and work buffer.
void DisposeRealTimeAnalyzer(RealTimeAnalyzer& analyser);

// Keeps the plan for an unchanged size, else makes plan, work buffer and
// Hamming window anew. False for a size that is no power of two of at least
// 4, or without storage. Takes the analyser's mutex.
bool PlanRTAFFT(RealTimeAnalyzer& analyser, int32_t fftSize);

// Answers an analysis request: `request` starts with the analyser index byte
// (read by the caller), then u8 reserved, u8 integrate, u32 FFT size, u32
// resolution code. Writes the 64-bit address of the band values and a zero
// byte and returns 9; returns 0 and writes nothing for a short request, a
// missing reply, an analyser without a ring, or an FFT size that is no power
// of two of at least 4 or whose half exceeds the ring.
uint32_t AnalyzeRTA(RealTimeAnalyzer& analyser, const RTABandTable& table, const uint8_t* request, uint32_t size,
                    uint8_t* reply);

// Control side of switching an analyser: raises its disable flag, waits out
// the block of the path that feeds it, stores `value` as the enabled flag,
// clears the ring when switching off, lowers the flag.
void SetRTAEnabled(RealTimeAnalyzer& analyser, std::atomic<uint8_t>& disableFlag,
                   const RealTimePathFlags& feedingPath, uint8_t value);

// Real-time side: whether the path may feed the analyser in this block.
inline bool IsRTAFed(const RealTimeAnalyzer& analyser, const std::atomic<uint8_t>& disableFlag)
{
    return analyser.enabled.load() != 0 && disableFlag.load() == 0;
}

// Real-time feed: one mono sample per frame into the ring; channel 0 when
// there is one channel, the mean of all channels when `channel` is not below
// the count, else the chosen channel. Full rings drop samples.
void FeedRTARing(RealTimeAnalyzer& analyser, uint32_t channel, const float* const* channels, uint32_t channelCount,
                 int32_t frames);
