// Biquad runners against a plain difference-equation loop, and the FFTs
// against a naive DFT.
#include "dsphost/BiquadRunner.h"
#include "dsphost/FFTLayer.h"
#include "dsphost/FilterDesign.h"
#include "dsphost/IppFFTWrapper.h"
#include "dsphost/RadixTwoFFT.h"
#include "dsphost/realtime/DenormalGuard.h"
#include "tests/dsphost/RandomSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>
#include <xmmintrin.h>

namespace {
constexpr double kPi = std::numbers::pi;

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2], in long double.
std::vector<double> DifferenceEquation(const BiquadCoefficients& c, const std::vector<float>& x)
{
    // The history starts at zero, so y[0] is b0 x[0] and an empty input gives an empty result.
    std::vector<double> y(x.size());
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const long double v = static_cast<long double>(c.b0) * x[n] + static_cast<long double>(c.b1) * x1 +
                              static_cast<long double>(c.b2) * x2 - static_cast<long double>(c.a1) * y1 -
                              static_cast<long double>(c.a2) * y2;
        // The older sample is moved before the newer one is overwritten; swapping the two lines
        // would make x2 equal x1, and the same goes for y. y1 keeps the long double v, so the
        // rounding to double in y[n] never feeds back into the recursion.
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = v;
        y[n] = static_cast<double>(v);
    }
    return y;
}

std::vector<BiquadCoefficients> SomeDesigns()
{
    // Sized up front because the design functions write through pointers to existing elements.
    std::vector<BiquadCoefficients> designs(4);
    DesignNotch(&designs[0], 1000.0, 2.0, 48000.0);
    DesignPeakingEQ(&designs[1], 300.0, 0.7, 9.0, 44100.0);
    DesignLowPass(&designs[2], 8000.0, 3.0, 48000.0);
    DesignHighShelf(&designs[3], 5000.0, 0.9, -6.0, 96000.0);
    return designs;
}
}

TEST(BiquadRunners, ANewStatePassesSamplesThrough)
{
    BiquadState state;
    EXPECT_EQ(state.coefficients->b0, 1.0f);
    const std::vector<float> x = RandomSignal(13, 1);
    std::vector<float> out(x.size());
    // Exact equality is meant here: with b0 at 1 and no history terms, the filter has nothing to
    // round. Thirteen samples also leave a remainder for a runner that works in groups of two,
    // four or eight.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(ProcessBiquad(&state, x[i]), x[i]);
    BiquadState blockState;
    ProcessBiquadBlock(&blockState, x.data(), out.data(), static_cast<int32_t>(x.size()));
    EXPECT_EQ(out, x);
}

TEST(BiquadRunners, FollowTheDifferenceEquation)
{
    // The loop keeps the returned vector alive until it ends. That matters because the states
    // below hold a pointer to c, not a copy.
    for (const BiquadCoefficients& c : SomeDesigns()) {
        const std::vector<float> x = RandomSignal(1031, 2);
        const std::vector<double> y = DifferenceEquation(c, x);

        BiquadState one;
        one.coefficients = &c;
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(ProcessBiquad(&one, x[n]), y[n], 1e-4) << n;

        // Odd block sizes, in place and out of place, carry the history over.
        for (const bool inPlace : {false, true}) {
            // A new state for each pass, since the history left by the first pass would otherwise
            // shift the start of the second.
            BiquadState block;
            block.coefficients = &c;
            std::vector<float> buffer = x, out(x.size());
            size_t at = 0;
            // The sizes run 1, 4, 13, 6, 2, 7, 5, 16, 15, 12, 3, 10, 14, 9, 11, 17 and then start
            // again, 145 samples a round. Seven rounds cover 1015 of the 1031 samples, blocks of 1
            // and 4 follow, and the next 13 is cut to the 11 that are left.
            for (int32_t size = 1; at < x.size(); size = size * 3 % 17 + 1) {
                const int32_t count = static_cast<int32_t>(std::min<size_t>(size, x.size() - at));
                // In place, the destination is the source pointer itself, so the runner must read
                // a sample before it overwrites it.
                float* dst = inPlace ? buffer.data() + at : out.data() + at;
                ProcessBiquadBlock(&block, buffer.data() + at, dst, count);
                at += static_cast<size_t>(count);
            }
            // The bound grows with the output: 2e-6 near zero, 8e-6 where y is 3. It is tighter
            // than the 1e-4 allowed to the single-sample runner above.
            const std::vector<float>& result = inPlace ? buffer : out;
            for (size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR(result[n], y[n], 2e-6 * (1.0 + std::fabs(y[n]))) << n << (inPlace ? " in place" : "");
            // x1 must be the last input exactly. The bound on y1 is finer than the spacing of
            // floats near 1, about 1.2e-7, so the recursion has to be carried in more than float
            // precision.
            EXPECT_EQ(block.x1, x.back());
            EXPECT_NEAR(block.y1, y.back(), 1e-9);
        }
    }
}

TEST(BiquadRunners, BlockFlushesDenormalsAndRestoresTheControlWord)
{
    const unsigned before = _mm_getcsr();
    // An assertion that stops the test, because the later comparisons would prove little if the
    // modes were already on.
    ASSERT_EQ(before & 0x8040u, 0u);  // neither flush-to-zero nor denormals-are-zero on entry
    // A decaying resonance: with flushing its tail reaches exact zero.
    const BiquadCoefficients c = {1.0f, 0.0f, 0.0f, -1.0f, 0.3f};
    // The output shrinks by about sqrt(0.3) = 0.55 a sample. Starting at 1e-30 it falls below the
    // normal floats after some 30 samples and below the normal doubles after about 1060, so 4000
    // samples are enough for a history of either type.
    BiquadState state;
    state.coefficients = &c;
    std::vector<float> x(4000, 0.0f), out(4000);
    x[0] = 1e-30f;
    ProcessBiquadBlock(&state, x.data(), out.data(), static_cast<int32_t>(x.size()));
    // The whole register is compared, sticky exception flags included, so clearing the two mode
    // bits alone would not be enough once the filtering has raised a flag.
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_EQ(out.back(), 0.0f);
    // An empty block has to leave the control word alone too.
    ProcessBiquadBlock(&state, x.data(), out.data(), 0);
    EXPECT_EQ(_mm_getcsr(), before);
}

namespace {
// Sums x[j] times e^(sign 2 pi i jk/n) without scaling; -1 is the forward transform and +1 the
// backward one. The work grows with n squared, which is why the tests stop at short lengths.
template <typename Real>
std::vector<std::complex<Real>> NaiveDFT(const std::vector<std::complex<Real>>& x, int sign)
{
    const size_t n = x.size();
    std::vector<long double> c(n), s(n);
    for (size_t m = 0; m < n; ++m) {
        const long double angle =
            sign * 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(m) / static_cast<long double>(n);
        c[m] = std::cos(angle);
        s[m] = std::sin(angle);
    }
    std::vector<std::complex<Real>> out(n);
    for (size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j) {
            // The factor repeats every n steps, so the product is reduced to an index into the
            // table of one turn. For n = 8, j = 3 and k = 5, 15 becomes 7.
            const size_t m = (j * k) % n;
            re += x[j].real() * c[m] - x[j].imag() * s[m];
            im += x[j].real() * s[m] + x[j].imag() * c[m];
        }
        out[k] = {static_cast<Real>(re), static_cast<Real>(im)};
    }
    return out;
}

template <typename Real>
std::vector<std::complex<Real>> RandomComplex(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Real> d(-1, 1);
    std::vector<std::complex<Real>> v(n);
    // The braces fix the order of the two draws, real part first, so a seed gives the same signal
    // on each run.
    for (auto& x : v)
        x = {d(rng), d(rng)};
    return v;
}
}

TEST(RadixTwoFFT, MatchesTheNaiveDFTForBothSigns)
{
    for (int32_t n = 1; n <= 1024; n *= 2) {
        const auto x = RandomComplex<float>(static_cast<size_t>(n), static_cast<uint32_t>(n));
        for (const int32_t sign : {-1, +1}) {
            std::vector<std::complex<float>> data = x;
            // std::complex guarantees that an array of it can be read as alternating real and
            // imaginary parts, which is what this cast relies on.
            RadixTwoFFT(reinterpret_cast<float*>(data.data()), n, sign);
            const auto expected = NaiveDFT(x, sign);
            // The allowed error grows with the square root of n: 8e-5 for one point, 2.56e-3 for
            // 1024.
            for (int32_t k = 0; k < n; ++k)
                ASSERT_LT(std::abs(data[k] - expected[k]), 2e-5f * std::sqrt(static_cast<float>(n)) * 4)
                    << "n=" << n << " sign=" << sign << " k=" << k;
        }
        // The positive-sign routine must agree with the general one exactly, not merely within a
        // tolerance.
        std::vector<std::complex<float>> a = x, b = x;
        RadixTwoFFTPositive(reinterpret_cast<float*>(a.data()), n);
        RadixTwoFFT(reinterpret_cast<float*>(b.data()), n, +1);
        EXPECT_EQ(a, b);
    }
}

template <typename Real>
class FFTWrapperTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTWrapperTest, Precisions);

TYPED_TEST(FFTWrapperTest, ForwardIsTheUnscaledDFTAndInverseScalesByOneOverN)
{
    using Real = TypeParam;
    // A four-byte Real is float and gets the looser bound.
    const Real tolerance = sizeof(Real) == 4 ? Real(1e-4) : Real(1e-10);
    for (int32_t n = 1; n <= 512; n *= 2) {
        IppFFTWrapper<Real> fft;
        ASSERT_TRUE(fft.Create(n)) << n;
        EXPECT_EQ(fft.Size(), n);
        EXPECT_EQ(1 << fft.Order(), n);
        const auto x = RandomComplex<Real>(static_cast<size_t>(n), static_cast<uint32_t>(n + 5));
        auto data = x;
        ASSERT_TRUE(fft.Forward(data.data()));
        const auto expected = NaiveDFT(x, -1);
        for (int32_t k = 0; k < n; ++k)
            ASSERT_LT(std::abs(data[k] - expected[k]), tolerance * std::sqrt(static_cast<Real>(n)))
                << "n=" << n << " k=" << k;
        // Runs on the spectrum left in data, so it must return the original samples with no
        // further scaling.
        fft.Inverse(data.data());
        for (int32_t k = 0; k < n; ++k)
            ASSERT_LT(std::abs(data[k] - x[k]), tolerance) << "n=" << n << " k=" << k;
        // The inverse alone is the e^+i DFT divided by N.
        data = x;
        // Multiplying by n below undoes the wrapper's scaling and allows a comparison with the
        // unscaled sum.
        fft.Inverse(data.data());
        const auto backward = NaiveDFT(x, +1);
        for (int32_t k = 0; k < n; ++k)
            ASSERT_LT(std::abs(data[k] * static_cast<Real>(n) - backward[k]), tolerance * std::sqrt(static_cast<Real>(n)));
    }
}

TYPED_TEST(FFTWrapperTest, RefusesSizesThatAreNotPowersOfTwoAndCanBeRebuilt)
{
    IppFFTWrapper<TypeParam> fft;
    for (const int32_t n : {0, -8, 3, 12, 1000})
        EXPECT_FALSE(fft.Create(n)) << n;
    EXPECT_FALSE(fft.IsCreated());
    ASSERT_TRUE(fft.Create(64));
    // A refused size also drops the 64-point transform built before it; the wrapper does not fall
    // back to it.
    EXPECT_FALSE(fft.Create(48));
    EXPECT_FALSE(fft.IsCreated());
    EXPECT_EQ(fft.Size(), 0);
    ASSERT_TRUE(fft.Create(16));
    // A unit impulse at index 0 has the value 1 in each bin, so the rebuilt 16-point transform can
    // be checked without a DFT.
    std::vector<std::complex<TypeParam>> impulse(16);
    impulse[0] = 1;
    fft.Forward(impulse.data());
    for (const auto& v : impulse)
        EXPECT_NEAR(std::abs(v - std::complex<TypeParam>(1)), 0.0, 1e-6);
    fft.Release();
    EXPECT_FALSE(fft.IsCreated());
    // After Release both directions must report failure and leave the data as it was.
    impulse.assign(16, std::complex<TypeParam>(2));
    EXPECT_FALSE(fft.Forward(impulse.data()));
    EXPECT_FALSE(fft.Inverse(impulse.data()));
    EXPECT_EQ(impulse[0], std::complex<TypeParam>(2));
}

TEST(FFTLayer, BuffersAreAlignedAndBadOrdersRefused)
{
    for (const size_t bytes : {1u, 63u, 64u, 1000u}) {
        void* p = AllocateAligned(bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kFFTBufferAlignment, 0u);
        FreeAligned(p);
    }
    FreeAligned(nullptr);
    FFTBufferSizes sizes{};
    EXPECT_FALSE(GetComplexFFTSizes<float>(-1, &sizes));
    EXPECT_FALSE(GetComplexFFTSizes<double>(kMaxFFTOrder + 1, &sizes));
    EXPECT_FALSE(GetComplexFFTSizes<float>(4, nullptr));
    ASSERT_TRUE(GetComplexFFTSizes<float>(4, &sizes));
    EXPECT_GT(sizes.specBytes, 0u);
    // Without memory for the tables there is nothing to initialise, and the result is null.
    EXPECT_EQ(InitComplexFFT<float>(4, nullptr, nullptr), nullptr);
}
