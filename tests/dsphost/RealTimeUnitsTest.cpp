// The portable pieces of the real-time paths: fixed-point conversion, peak
// meters, silence counting, the polarity detector's count, the denormal
// guard and the stop handshake.
#include "dsphost/CpuFeatures.h"
#include "dsphost/realtime/DenormalGuard.h"
#include "dsphost/realtime/FixedPointConversion.h"
#include "dsphost/realtime/PeakMeter.h"
#include "dsphost/realtime/PolarityDetector.h"
#include "dsphost/realtime/RealTimeHandshake.h"
#include "dsphost/realtime/SilenceDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

TEST(FixedPointConversion, ScalesTruncatesAndSaturates)
{
    struct Case {
        float x;
        int32_t word;
    };
    const Case cases[] = {
        {1.0f, 8388607 * 256},
        {-1.0f, -8388608 * 256},
        {2.0f, 8388607 * 256},
        {-3.5f, -8388608 * 256},
        {0.5f, 4194304 * 256},
        {-0.5f, -4194304 * 256},
        {1.5f / 8388608.0f, 1 * 256},     // truncated toward zero
        {-1.5f / 8388608.0f, -1 * 256},
        {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 8388607 * 256},
        {-std::numeric_limits<float>::infinity(), -8388608 * 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToFixed24(c.x), c.word) << c.x;
}

TEST(FixedPointConversion, RoundTripQuantisesTo24Bits)
{
    EXPECT_EQ(Fixed24ToFloat(FloatToFixed24(1.0f)), 8388607.0f / 8388608.0f);
    EXPECT_EQ(Fixed24ToFloat(FloatToFixed24(-1.0f)), -1.0f);
    // The low 8 bits of a word carry nothing.
    EXPECT_EQ(Fixed24ToFloat(0x7F), 0.0f);
    EXPECT_EQ(Fixed24ToFloat(-1), -1.0f / 8388608.0f);

    std::vector<float> in(37), back(37);
    std::vector<int32_t> words(37);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(static_cast<float>(i) * 0.7f) * 0.9f;
    ConvertFloatToFixed24(in.data(), words.data(), 37);
    ConvertFixed24ToFloat(words.data(), back.data(), 37);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(words[i] & 0xFF, 0);
        EXPECT_NEAR(back[i], in[i], 1.0 / 8388608.0);
        EXPECT_LE(std::fabs(back[i]), std::fabs(in[i]));  // truncation never grows a sample
    }
}

TEST(PeakMeter, KeepsLargestMagnitudePerChannelUntilRead)
{
    PeakMeter meter{};
    std::fill(std::begin(meter.peaks), std::end(meter.peaks), kPeakMeterFloor);
    float a[5] = {0.1f, -0.6f, 0.2f, 0.0f, 0.3f};
    float b[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float* channels[2] = {a, b};
    EXPECT_EQ(UpdatePeakMeter(meter, channels, 2, 5), 2u);
    a[1] = 0.5f;
    UpdatePeakMeter(meter, channels, 2, 5);
    EXPECT_EQ(meter.peaks[0], 0.6f);
    EXPECT_EQ(meter.peaks[1], kPeakMeterFloor);

    uint8_t reply[4 + 4 * 8];
    EXPECT_EQ(TakePeakMeterReading(meter, reply), 12u);
    uint32_t count;
    float peaks[2];
    std::memcpy(&count, reply, 4);
    std::memcpy(peaks, reply + 4, 8);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(peaks[0], 0.6f);
    EXPECT_EQ(peaks[1], kPeakMeterFloor);
    EXPECT_EQ(meter.peaks[0], 0.0f);
    EXPECT_EQ(meter.peaks[1], 0.0f);
    // Frames beyond the block and channels beyond eight are not read.
    EXPECT_EQ(UpdatePeakMeter(meter, channels, 2, 0), 2u);
    EXPECT_EQ(meter.peaks[0], 0.0f);
    std::vector<float*> many(12, a);
    EXPECT_EQ(UpdatePeakMeter(meter, many.data(), 12, 5), 8u);
    EXPECT_EQ(TakePeakMeterReading(meter, reply), 36u);
}


struct PeakKernel {
    const char* name;
    float (*blockPeak)(const float*, int32_t, float);
    bool needsAvx2;
};

class BlockPeakKernel : public testing::TestWithParam<PeakKernel> {};

// Each kernel takes the block several samples per step, then in shorter
// steps, then one at a time: the largest sample is found wherever it sits,
// a NaN never becomes the peak, a larger peak from before stays, and the
// sample just past the frame count is not read.
TEST_P(BlockPeakKernel, FindsThePeakAtEveryPositionOfTheBlock)
{
    if (GetParam().needsAvx2 && !CpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int32_t frames : {1, 3, 4, 5, 7, 8, 9, 31, 32, 33, 63, 64, 65, 71, 72, 73, 480, 512}) {
        for (int32_t at = 0; at < frames; ++at) {
            SCOPED_TRACE(testing::Message() << frames << " frames, peak at " << at);
            std::vector<float> samples(static_cast<size_t>(frames) + 1, 0.125f);
            samples[static_cast<size_t>(at)] = -0.75f;
            if (frames > 1)
                samples[static_cast<size_t>((at + 1 + frames / 2) % frames)] = nan;
            samples[static_cast<size_t>(frames)] = 2.0f;
            ASSERT_EQ(GetParam().blockPeak(samples.data(), frames, kPeakMeterFloor), 0.75f);
            ASSERT_EQ(GetParam().blockPeak(samples.data(), frames, 1.5f), 1.5f);
        }
    }
    EXPECT_EQ(GetParam().blockPeak(nullptr, 0, 0.25f), 0.25f);
}

INSTANTIATE_TEST_SUITE_P(PeakMeter, BlockPeakKernel,
                         testing::Values(PeakKernel{"Chosen", &BlockPeak, false},
                                         PeakKernel{"Sse2", &BlockPeakSse2, false},
                                         PeakKernel{"Avx2", &BlockPeakAvx2, true}),
                         [](const testing::TestParamInfo<PeakKernel>& kernel) { return kernel.param.name; });

TEST(SilenceDetection, CountsSilentFramesOfTheInputSlots)
{
    DspIOFormat in{};
    in.channels = 2;
    in.slotCodes[0] = 0;
    in.slotCodes[1] = 5;  // the second channel sits in back right
    const uint32_t inputSlots = InputSlotMask(in);
    EXPECT_EQ(inputSlots, 0x21u);

    float peaks[8] = {};
    EXPECT_EQ(CountSilentFrames(7, peaks, inputSlots, 16), 23u);
    peaks[5] = kSilenceThreshold;  // not above the threshold
    EXPECT_EQ(CountSilentFrames(7, peaks, inputSlots, 16), 23u);
    peaks[5] = 2e-6f;
    EXPECT_EQ(CountSilentFrames(7, peaks, inputSlots, 16), 0u);
    peaks[5] = 0.0f;
    peaks[3] = 1.0f;  // a slot no input channel names
    EXPECT_EQ(CountSilentFrames(7, peaks, inputSlots, 16), 23u);
    EXPECT_EQ(CountSilentFrames(7, peaks, inputSlots, -4), 7u);

    // Codes beyond the slots, and channels beyond eight, name no slot.
    in.slotCodes[1] = 200;
    EXPECT_EQ(InputSlotMask(in), 0x1u);
    in.channels = 12;
    for (uint8_t c = 0; c < 8; ++c)
        in.slotCodes[c] = static_cast<uint8_t>(7 - c);
    EXPECT_EQ(InputSlotMask(in), 0xFFu);
}

TEST(SilenceDetection, LongSilenceStaysSilent)
{
    const float peaks[8] = {};
    // Past 2^31 frames the count is still more than a second's worth, and it
    // holds at its maximum instead of wrapping back to small numbers.
    EXPECT_TRUE(IsSilent(0x80000000u, 48000));
    EXPECT_EQ(CountSilentFrames(0xFFFFFF00u, peaks, 0x1u, 512), 0xFFFFFFFFu);
    EXPECT_TRUE(IsSilent(0xFFFFFFFFu, 48000));
    EXPECT_FALSE(IsSilent(48000, 48000));
    EXPECT_TRUE(IsSilent(48001, 48000));
}

// A detector left scanning for longer than its count reaches holds the count
// at its top instead of wrapping.
TEST(PolarityDetector, LongScanHoldsItsCount)
{
    PolarityDetector detector;
    SetUpPolarityDetector(detector, 48000);
    detector.counter = std::numeric_limits<int32_t>::max() - 4;
    const std::vector<float> silence(16, 0.0f);
    EXPECT_FALSE(ScanPolarityDetector(detector, silence.data(), 16).detected);
    EXPECT_EQ(detector.counter, std::numeric_limits<int32_t>::max());
}

TEST(DenormalGuard, FlushesForTheScopeAndRestores)
{
    const uint32_t before = _mm_getcsr();
    uint32_t slot = 0;
    {
        DenormalGuard guard(slot);
        EXPECT_EQ(slot, before);
        EXPECT_EQ(_mm_getcsr() & DenormalGuard::kFlushBits, DenormalGuard::kFlushBits);
        volatile float tiny = 1e-38f;
        volatile float smaller = tiny * 1e-3f;  // a denormal result flushes to zero
        EXPECT_EQ(smaller, 0.0f);
    }
    EXPECT_EQ(_mm_getcsr(), before);
}

// The path and the control side never both pass: every block that does its
// work finds the value the control side left, never one half changed.
TEST(RealTimeHandshake, ControlChangesNeverOverlapABlock)
{
    RealTimePathFlags path{};
    std::atomic<bool> done{false};
    volatile int first = 0, second = 0;
    std::atomic<int> torn{0}, worked{0};
    std::thread audio([&] {
        while (!done) {
            if (EnterPath(path)) {
                if (first != second)
                    torn++;
                worked++;
            }
            LeavePath(path);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        CHeldPath held(path);
        first = i;
        second = i;
    }
    while (worked == 0) {
    }
    done = true;
    audio.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(path.stopRequest, 0);
    EXPECT_EQ(path.busy, 0);
}
