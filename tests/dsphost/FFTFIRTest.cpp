// The FFT FIR filter against a direct convolution in double precision of the
// same taps, on random input fed across calls in odd block sizes.
#include "dsphost/FFTFIR.h"
#include "tests/dsphost/RandomSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr int32_t kBlockSizes[] = {1, 7, 129, 333, 512};

// y[n] = sum of h[k] x[n - k] over the whole stream.
std::vector<double> Convolve(const std::vector<float>& h, const std::vector<float>& x)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += static_cast<double>(h[k]) * x[n - k];
    return y;
}

// The stream through the filter in place, block by block in the sizes of
// kBlockSizes, in turn.
std::vector<float> Filter(FFTFIR& fir, std::vector<float> x)
{
    size_t done = 0;
    for (size_t b = 0; done < x.size(); ++b) {
        const size_t n = std::min<size_t>(kBlockSizes[b % std::size(kBlockSizes)], x.size() - done);
        ProcessFFTFIR(fir, x.data() + done, x.data() + done, static_cast<int32_t>(n));
        done += n;
    }
    return x;
}

// The largest difference, relative to the reference's peak.
double RelativeError(const std::vector<float>& y, const std::vector<double>& reference)
{
    double peak = 0.0, error = 0.0;
    for (size_t n = 0; n < y.size(); ++n) {
        peak = std::max(peak, std::fabs(reference[n]));
        error = std::max(error, std::fabs(y[n] - reference[n]));
    }
    return error / peak;
}

class CLoadedFilter {
public:
    explicit CLoadedFilter(const std::vector<float>& taps)
    {
        EXPECT_TRUE(CreateFFTFIR(fir));
        EXPECT_TRUE(LoadFFTFIRTaps(fir, taps.data(), static_cast<int32_t>(taps.size()), 48000));
    }
    ~CLoadedFilter() { DisposeFFTFIR(fir); }
    CLoadedFilter(const CLoadedFilter&) = delete;
    CLoadedFilter& operator=(const CLoadedFilter&) = delete;

    FFTFIR fir;
};

void CountCall(void* context, std::complex<float>*, int32_t)
{
    ++*static_cast<int*>(context);
}
}

TEST(FFTFIR, MatchesTheDirectConvolution)
{
    struct Case {
        int32_t taps;
        int32_t size;  // N
        bool callbacks;
    };
    // With a callback set the filter takes every step on the full complex
    // transform; without one, sizes from 32 on take the packed real one.
    const Case cases[] = {{1, 2, false},       {16, 32, false},     {32, 64, false},  {33, 128, false},
                          {100, 256, false},   {4096, 8192, false}, {100, 256, true}, {4096, 8192, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taps << " taps" << (c.callbacks ? ", callbacks" : ""));
        const std::vector<float> taps = RandomSignal(static_cast<size_t>(c.taps), 7 + c.taps);
        CLoadedFilter filter(taps);
        EXPECT_EQ(filter.fir.size, c.size);
        EXPECT_EQ(filter.fir.order, static_cast<int32_t>(std::log2(c.size)));
        int calls = 0;
        if (c.callbacks) {
            filter.fir.preTransform = {&CountCall, &calls};
            filter.fir.postTransform = {&CountCall, &calls};
        }
        const std::vector<float> x = RandomSignal(9001, 1);
        const std::vector<float> y = Filter(filter.fir, x);
        const double error = RelativeError(y, Convolve(taps, x));
        EXPECT_LT(error, 1e-5);
        if (c.callbacks) {
            EXPECT_GT(calls, 0);
        }
    }
}

TEST(FFTFIR, TheDefaultImpulseAndASingleTap)
{
    FFTFIR fir;
    ASSERT_TRUE(CreateFFTFIR(fir));
    EXPECT_EQ(fir.tapCount, 32);
    EXPECT_EQ(fir.tapSampleRate, 44100);
    EXPECT_EQ(fir.size, 64);
    const std::vector<float> x = RandomSignal(1000, 3);
    const std::vector<float> passed = Filter(fir, x);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(passed[n], x[n], 1e-6) << n;

    const float half = 0.5f;
    ASSERT_TRUE(LoadFFTFIRTaps(fir, &half, 1, 48000));
    EXPECT_EQ(fir.size, 2);
    const std::vector<float> halved = Filter(fir, x);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(halved[n], 0.5f * x[n]) << n;
    DisposeFFTFIR(fir);
    EXPECT_EQ(fir.tapCount, 0);
}

TEST(FFTFIR, ClearAndReloadsDecideWhatTheTailCarries)
{
    const std::vector<float> taps = RandomSignal(300, 11);
    const std::vector<float> first = RandomSignal(512, 12);
    const std::vector<float> second = RandomSignal(512, 13);
    std::vector<float> both(first);
    both.insert(both.end(), second.begin(), second.end());
    const std::vector<double> withTail = Convolve(taps, both);
    const std::vector<double> alone = Convolve(taps, second);
    auto secondBlock = [&](CLoadedFilter& filter, auto&& between) {
        std::vector<float> block(first);
        ProcessFFTFIR(filter.fir, block.data(), block.data(), 512);
        between();
        block = second;
        ProcessFFTFIR(filter.fir, block.data(), block.data(), 512);
        return block;
    };
    auto errorAgainst = [](const std::vector<float>& y, const std::vector<double>& reference, size_t from) {
        return RelativeError(y, std::vector<double>(reference.begin() + from, reference.begin() + from + 512));
    };

    CLoadedFilter cleared(taps);
    EXPECT_LT(errorAgainst(secondBlock(cleared, [&] { ClearFFTFIR(cleared.fir); }), alone, 0), 1e-5);

    // The same count keeps the tail, with the new taps from here on.
    CLoadedFilter same(taps);
    EXPECT_LT(errorAgainst(secondBlock(same,
                                       [&] {
                                           EXPECT_TRUE(LoadFFTFIRTaps(same.fir, taps.data(), 300, 48000));
                                       }),
                           withTail, 512),
              1e-5);

    // Another count starts from an empty tail.
    const std::vector<float> longer = RandomSignal(301, 14);
    CLoadedFilter other(taps);
    const std::vector<float> y = secondBlock(other, [&] { EXPECT_TRUE(LoadFFTFIRTaps(other.fir, longer.data(), 301, 48000)); });
    EXPECT_LT(errorAgainst(y, Convolve(longer, second), 0), 1e-5);
}

TEST(FFTFIR, RefusedAndEmptyFiltersLeaveBlocksAlone)
{
    const std::vector<float> taps = RandomSignal(64, 21);
    CLoadedFilter filter(taps);
    const std::vector<float> tooMany(4097, 0.25f);
    EXPECT_FALSE(LoadFFTFIRTaps(filter.fir, tooMany.data(), 4097, 48000));
    EXPECT_FALSE(LoadFFTFIRTaps(filter.fir, taps.data(), -1, 48000));
    EXPECT_FALSE(LoadFFTFIRTaps(filter.fir, nullptr, 64, 48000));
    EXPECT_EQ(filter.fir.tapCount, 64);
    EXPECT_EQ(filter.fir.tapSampleRate, 48000);
    EXPECT_EQ(filter.fir.taps[5], taps[5]);
    const std::vector<float> x = RandomSignal(700, 22);
    EXPECT_LT(RelativeError(Filter(filter.fir, x), Convolve(taps, x)), 1e-5);

    // Without a plan, and with no taps, blocks go through as they are.
    FreeFFTFIRPlan(filter.fir);
    EXPECT_EQ(Filter(filter.fir, x), x);
    EXPECT_TRUE(LoadFFTFIRTaps(filter.fir, nullptr, 0, 48000));
    EXPECT_EQ(filter.fir.tapCount, 0);
    EXPECT_EQ(Filter(filter.fir, x), x);
    // A filter loads again after either.
    EXPECT_TRUE(LoadFFTFIRTaps(filter.fir, taps.data(), 64, 48000));
    EXPECT_LT(RelativeError(Filter(filter.fir, x), Convolve(taps, x)), 1e-5);
}

TEST(FFTFIR, ResamplesToAMultipleOfItsRate)
{
    // A slow sine sampled at 8 kHz, taken to 24 kHz: the new taps are the
    // same sine at three times the rate, away from the ends.
    std::vector<float> taps(400);
    for (size_t n = 0; n < taps.size(); ++n)
        taps[n] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 100.0 * n / 8000.0));
    FFTFIR fir;
    ASSERT_TRUE(CreateFFTFIR(fir));
    ASSERT_TRUE(LoadFFTFIRTaps(fir, taps.data(), 400, 8000));
    ASSERT_TRUE(ResampleFFTFIR(fir, 24000));
    EXPECT_EQ(fir.tapCount, 1200);
    EXPECT_EQ(fir.tapSampleRate, 24000);
    for (int32_t j = 300; j < 900; ++j)
        ASSERT_NEAR(fir.taps[j], std::sin(2.0 * std::numbers::pi * 100.0 * j / 24000.0), 1e-2) << j;
    // The same rate changes nothing; a lower rate or more than 4096 taps is refused.
    EXPECT_TRUE(ResampleFFTFIR(fir, 24000));
    EXPECT_FALSE(ResampleFFTFIR(fir, 16000));
    EXPECT_FALSE(ResampleFFTFIR(fir, 96000));
    EXPECT_EQ(fir.tapCount, 1200);
    DisposeFFTFIR(fir);
}
