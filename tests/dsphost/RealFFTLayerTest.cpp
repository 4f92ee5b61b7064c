// The packed real transforms on each vector unit, against a direct
// convolution in double precision: forward transform of a block, product
// with a packed filter, inverse transform, over every order a FIR filter can
// have and over input lengths that end inside a vector, a pass's rows and
// the half transform.
#include "dsphost/FFTLayer.h"
#include "dsphost/IppFFTWrapper.h"
#include "tests/dsphost/RandomSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {
// Every sample of the linear convolution h * x (no wrap: both are at most
// N/2 long), against the one the transforms give, relative to its peak.
double ConvolutionError(const std::vector<float>& h, const std::vector<float>& x, const float* y, int32_t n)
{
    double peak = 0.0, error = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (size_t t = 0; t < h.size() && t <= static_cast<size_t>(k); ++t)
            if (static_cast<size_t>(k) - t < x.size())
                sum += static_cast<double>(h[t]) * x[static_cast<size_t>(k) - t];
        peak = std::max(peak, std::fabs(sum));
        error = std::max(error, std::fabs(y[k] - sum));
    }
    return error / peak;
}

// One convolution through the packed transforms of 2^order points on `unit`.
double PackedConvolutionError(RealFFTUnit unit, int32_t order, int32_t taps, int32_t count)
{
    const int32_t n = 1 << order;
    FFTBufferSizes sizes{};
    EXPECT_TRUE(GetRealFFTSizes(order, &sizes));
    AlignedArray<uint8_t> planBuffer = AllocateAlignedArray<uint8_t>(sizes.specBytes);
    const RealFFTPlan* plan = InitRealFFT(order, planBuffer.get(), unit);
    EXPECT_NE(plan, nullptr);
    if (plan == nullptr)
        return 1.0;

    const std::vector<float> h = RandomSignal(static_cast<size_t>(taps), 11 + order);
    IppFFTWrapper<float> fft;
    EXPECT_TRUE(fft.Create(n));
    std::vector<std::complex<float>> spectrum(static_cast<size_t>(n));
    std::copy(h.begin(), h.end(), spectrum.begin());
    fft.Forward(spectrum.data());
    AlignedArray<float> filter = AllocateAlignedArray<float>(RealFFTFilterFloats(*plan));
    RealFFTPackFilter(spectrum.data(), 1.0f / static_cast<float>(n), filter.get(), *plan);

    const std::vector<float> x = RandomSignal(static_cast<size_t>(count), 5 + count);
    AlignedArray<float> work = AllocateAlignedArray<float>(sizes.workBytes / sizeof(float));
    const SplitComplex packed = RealFFTForwardPacked(x.data(), count, *plan, work.get());
    RealFFTMultiplyPacked(packed, filter.get(), *plan);
    const float* y = RealFFTInversePacked(packed, n, *plan, work.get());
    return ConvolutionError(h, x, y, n);
}

void ExpectConvolvesAsTheDirectSum(RealFFTUnit unit)
{
    for (int32_t order = kMinRealFFTOrder; order <= 13; ++order) {
        const int32_t half = 1 << (order - 1);
        // Lengths up to one vector, one short of a group of four, across the
        // row counts of the sparse passes, and the whole half.
        for (const int32_t count : {1, 3, 8, half / 4 - 1, half / 2 + 5, half - 1, half}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", " << count << " samples");
            EXPECT_LT(PackedConvolutionError(unit, order, half, count), 1e-5);
        }
    }
}
}  // namespace

TEST(RealFFTLayer, TheSse2PathConvolvesAsTheDirectSum)
{
    ExpectConvolvesAsTheDirectSum(RealFFTUnit::kSse2);
}

TEST(RealFFTLayer, TheAvx2PathConvolvesAsTheDirectSum)
{
    if (WidestRealFFTUnit() != RealFFTUnit::kAvx2)
        GTEST_SKIP() << "this processor has no AVX2 with FMA";
    ExpectConvolvesAsTheDirectSum(RealFFTUnit::kAvx2);
}

TEST(RealFFTLayer, RefusesOrdersOutOfRangeAndAMissingBuffer)
{
    FFTBufferSizes sizes{};
    EXPECT_FALSE(GetRealFFTSizes(kMinRealFFTOrder - 1, &sizes));
    EXPECT_FALSE(GetRealFFTSizes(kMaxRealFFTOrder + 1, &sizes));
    EXPECT_FALSE(GetRealFFTSizes(kMinRealFFTOrder, nullptr));
    EXPECT_EQ(InitRealFFT(kMinRealFFTOrder, nullptr, RealFFTUnit::kSse2), nullptr);
    ASSERT_TRUE(GetRealFFTSizes(kMinRealFFTOrder, &sizes));
    AlignedArray<uint8_t> planBuffer = AllocateAlignedArray<uint8_t>(sizes.specBytes);
    EXPECT_EQ(InitRealFFT(kMaxRealFFTOrder + 1, planBuffer.get(), RealFFTUnit::kSse2), nullptr);
    EXPECT_NE(InitRealFFT(kMinRealFFTOrder, planBuffer.get(), RealFFTUnit::kSse2), nullptr);
}
