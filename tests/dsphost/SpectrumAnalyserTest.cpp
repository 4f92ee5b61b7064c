// The real-time spectrum analysers: band grids, the analysers' own FFT, band
// integration, the sample ring, the real-time feed and whole analyses,
// checked against direct formulas, a naive DFT and a piecewise-linear
// primitive written here.
#include "dsphost/realtime/AnalyserBandTables.h"
#include "dsphost/realtime/RTAFFTPlan.h"
#include "dsphost/realtime/RealTimeAnalyzer.h"
#include "dsphost/realtime/SampleRingBuffer.h"
#include "dsphost/realtime/SpectrumBands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <memory>
#include <vector>

namespace {
// Checks the spectrum analyser bottom up, comparing the float production code with slow
// double-precision models built from textbook formulas. The models stack like the code under test:
// a naive DFT gives bins, a polyline over the bins gives band values, and a full analysis model
// chains clamp, window, DFT and bands. The ring tests set a growing history vector against the
// fixed ring, and later tests read that ring back to see what the feed wrote. The final test runs
// a second thread to pin down the order in which feeding is switched on. Random inputs use fixed
// seeds, so a failure repeats.
constexpr double kPi = 3.14159265358979323846;

// One table serves the whole test program, built on first use. Tests compare addresses inside it,
// which needs a single long-lived object.
const RTABandTable& Table()
{
    static const RTABandTable table;
    return table;
}

// X[k] = sum x[n] e^(+2 pi i k n / N) for the bins asked for.
std::vector<std::complex<double>> NaiveDFT(const std::vector<std::complex<double>>& x, size_t bins)
{
    // The angles are computed once per root and indexed modulo n, so the product k * i does not
    // feed ever larger angles to the trigonometry and lose accuracy.
    const size_t n = x.size();
    std::vector<std::complex<double>> roots(n);
    for (size_t i = 0; i < n; ++i)
        roots[i] = std::polar(1.0, 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
    std::vector<std::complex<double>> out(bins);
    for (size_t k = 0; k < bins; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += x[i] * roots[(k * i) % n];
        out[k] = sum;
    }
    return out;
}

// The spectrum as a polyline over bins 0..n; its primitive from 0 to x.
double LinearAt(const std::vector<float>& p, double x)
{
    const size_t n = p.size() - 1;
    // The vector holds n + 1 values, so the last valid index is n. Returning early there keeps the
    // interpolation from reading p[n + 1].
    if (x >= static_cast<double>(n))
        return p[n];
    const size_t k = static_cast<size_t>(x);
    const double t = x - static_cast<double>(k);
    return (1.0 - t) * p[k] + t * p[k + 1];
}

// Adds whole trapezoids up to the last full bin, then the partial one. For x = 2.5 that is the
// areas of 0..1 and 1..2, plus 0.5 * 0.5 * (p[2] + value at 2.5). At x = n the partial width is
// zero and p[n] is still a valid read.
double Primitive(const std::vector<float>& p, double x)
{
    double sum = 0.0;
    size_t k = 0;
    for (; static_cast<double>(k + 1) <= x; ++k)
        sum += 0.5 * (static_cast<double>(p[k]) + p[k + 1]);
    return sum + (x - static_cast<double>(k)) * 0.5 * (p[k] + LinearAt(p, x));
}

// Converts a frequency to a fractional bin, with bin n at half the sample rate. With n = 16 and
// 48000 Hz, 1500 Hz lands on 1. The clamp keeps negative frequencies at bin 0 and those above the
// top at bin n; a rate of zero turns a positive frequency into infinity, which also clamps to n.
double Position(double f, size_t n, double rate)
{
    return std::clamp(f * 2.0 * static_cast<double>(n) / rate, 0.0, static_cast<double>(n));
}

// A band lies between two neighbouring edges, so count edges yield count - 1 values. Integration
// is a difference of two primitives, while point mode looks at the centres alone.
std::vector<double> ReferenceBands(const std::vector<float>& p, const float* edges, const float* centres,
                                   uint32_t count, double rate, bool integrate)
{
    const size_t n = p.size() - 1;
    std::vector<double> out;
    // Written as j + 1 < count because count - 1 would wrap around for an unsigned count of zero.
    for (uint32_t j = 0; j + 1 < count; ++j) {
        if (integrate)
            out.push_back(Primitive(p, Position(edges[j + 1], n, rate)) - Primitive(p, Position(edges[j], n, rate)));
        else
            out.push_back(LinearAt(p, Position(centres[j], n, rate)));
    }
    return out;
}

// Produces bins + 1 values, since both the zero-frequency bin and the top bin belong to the
// polyline.
std::vector<float> RandomSpectrum(size_t bins, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(0.0f, 2.0f);
    std::vector<float> p(bins + 1);
    for (float& v : p)
        v = value(random);
    return p;
}

// Negative codes travel as unsigned 32-bit values; -24 selects a second grid of 24 bands per
// octave, moved up by a quarter octave.
std::vector<uint32_t> AllResolutions()
{
    return {1, 3, 6, 12, 24, 48, static_cast<uint32_t>(-24)};
}
}

TEST(RTABandTable, GridsFollowTheFractionalOctaveFormula)
{
    struct Case {
        uint32_t code;
        int bandsPerOctave;
        double f0;
        uint32_t edges;
    };
    // A quarter octave is 6 steps of a 24-per-octave grid, which is why the shifted grid has 278 -
    // 6 = 272 edges below the same upper limit.
    const double shifted = 7.8125 * std::pow(2.0, 0.25);
    // The edge counts follow from log2(24000 / 7.8125) = 11.585 octaves. Edge j sits (j + 0.5) / b
    // octaves above f0, so with b = 3 the largest j is floor(34.755 - 0.5) = 34, giving 35 edges.
    const Case cases[] = {
        {1, 1, 7.8125, 12},   {3, 3, 7.8125, 35},     {6, 6, 7.8125, 70},
        {12, 12, 7.8125, 139}, {24, 24, 7.8125, 278}, {48, 48, 7.8125, 556},
        {static_cast<uint32_t>(-24), 24, shifted, 272},
    };
    // ReferenceAnalysis repeats this limit as a literal 1e6, so the two have to change together.
    EXPECT_EQ(Table().sampleClampLimit, 1e6f);
    for (const Case& c : cases) {
        const float* edges = nullptr;
        const float* centres = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(GetRTABands(Table(), c.code, &edges, &centres, &count), 1u);
        // A fatal check, because the loop below uses count to index through raw pointers.
        ASSERT_EQ(count, c.edges) << c.code;
        const RTABandPair& pair = Table().ForResolution(c.code);
        EXPECT_EQ(pair.centres.size() + 1, pair.edges.size());
        // Pointer equality shows that the caller receives the table's own storage and not a copy.
        EXPECT_EQ(centres, pair.centres.data());
        for (uint32_t j = 0; j < count; ++j) {
            // Edges lie half a step away from the centres, which are a whole number of steps above
            // f0, so a centre is the geometric middle of its band.
            EXPECT_NEAR(edges[j], c.f0 * std::pow(2.0, (j + 0.5) / c.bandsPerOctave), edges[j] * 1e-6);
            if (j + 1 < count) {
                EXPECT_NEAR(centres[j], c.f0 * std::pow(2.0, (j + 1.0) / c.bandsPerOctave), centres[j] * 1e-6);
            }
        }
        // Together these two checks fix where a grid stops: its last edge is at or below 24000 Hz,
        // and one further edge would exceed it.
        EXPECT_LE(edges[count - 1], 24000.0f);
        EXPECT_GT(c.f0 * std::pow(2.0, (count + 0.5) / c.bandsPerOctave), 24000.0);
    }
    // The unshifted grids have a centre on 1000 Hz.
    for (uint32_t code : {1u, 3u, 6u, 12u, 24u, 48u}) {
        // The centre falls there because 7.8125 * 2^7 = 1000, so index 7 * bandsPerOctave - 1
        // holds it; the search finds it without relying on that index.
        const auto& centres = Table().ForResolution(code).centres;
        const auto nearest = std::min_element(centres.begin(), centres.end(), [](float a, float b) {
            return std::fabs(a - 1000.0f) < std::fabs(b - 1000.0f);
        });
        EXPECT_NEAR(*nearest, 1000.0f, 1e-3f) << code;
    }
}

TEST(RTABandTable, CodesWithoutAGridGetOneBandPerOctave)
{
    const RTABandPair& octave = Table().ForResolution(1);
    // Comparing addresses proves the fallback is the octave grid itself. Values such as -3 and -48
    // show that negating a supported code does not make it supported.
    for (uint32_t code : {0u, 2u, 5u, 7u, 96u, static_cast<uint32_t>(-3), static_cast<uint32_t>(-48)})
        EXPECT_EQ(&Table().ForResolution(code), &octave) << code;
}

TEST(RTAFFT, MatchesNaiveDFTWithPositiveExponent)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int32_t n : {4, 8, 16, 32, 64, 512, 2048, 65536}) {
        // Complex values are interleaved, real part first, so n points take 2n floats and the
        // transform works in place.
        std::vector<float> data(2 * static_cast<size_t>(n));
        std::vector<std::complex<double>> x(static_cast<size_t>(n));
        double energy = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            data[2 * i] = value(random);
            data[2 * i + 1] = value(random);
            x[i] = {data[2 * i], data[2 * i + 1]};
            energy += std::norm(x[i]);
        }
        TransformRTAFFT(RTAFFTPlan{n}, data.data());
        // Large sizes are checked on the first bins only, which every stage reaches.
        const size_t bins = n <= 2048 ? static_cast<size_t>(n) : 24;
        const auto expected = NaiveDFT(x, bins);
        // Float rounding grows with the stage count, relative to |x|.
        const double tolerance = 4e-7 * std::log2(n) * std::sqrt(energy) * 4.0;
        for (size_t k = 0; k < bins; ++k) {
            EXPECT_NEAR(data[2 * k], expected[k].real(), tolerance) << n << " bin " << k;
            EXPECT_NEAR(data[2 * k + 1], expected[k].imag(), tolerance) << n << " bin " << k;
        }
    }
}

TEST(RTAFFT, RefusesSizesThatAreNoPowerOfTwo)
{
    // 1 and 2 are powers of two but are refused as well; 4 is the smallest accepted size.
    for (int64_t size : {0, 1, 2, 3, 6, 12, 1000, -4})
        EXPECT_FALSE(IsRTAFFTSize(size)) << size;
    for (int64_t size : {4, 8, 1024, 1 << 30})
        EXPECT_TRUE(IsRTAFFTSize(size)) << size;
    float data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A plan can be built with a bad size, so the transform itself has to leave the data alone.
    // Six complex points fill the 12 floats, and the first and last are checked.
    TransformRTAFFT(RTAFFTPlan{6}, data);
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[11], 12.0f);
}

TEST(FFTToBands, MatchesThePolylineIntegralAndInterpolation)
{
    std::mt19937 random(5);
    // 13 is included because the band code takes bin counts that are not powers of two.
    for (int32_t bins : {8, 13, 64, 2048}) {
        const std::vector<float> power = RandomSpectrum(static_cast<size_t>(bins), random);
        // At 8000 Hz the spectrum ends at 4000 Hz, so many bands lie past the top bin; at 96000 Hz
        // the whole grid fits below it.
        for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u}) {
            for (uint32_t code : AllResolutions()) {
                const RTABandPair& grid = Table().ForResolution(code);
                const uint32_t count = static_cast<uint32_t>(grid.edges.size());
                for (bool integrate : {true, false}) {
                    // The spectrum has no negative values, so a leftover -1 can't pass for a
                    // computed band.
                    std::vector<float> bands(count - 1, -1.0f);
                    EXPECT_EQ(FFTToBands(power.data(), bins, grid.edges.data(), grid.centres.data(), count,
                                         bands.data(), rate, integrate),
                              count - 1);
                    const auto expected = ReferenceBands(power, grid.edges.data(), grid.centres.data(), count,
                                                         rate, integrate);
                    for (uint32_t j = 0; j + 1 < count; ++j)
                        ASSERT_NEAR(bands[j], expected[j], 1e-5 * (1.0 + std::fabs(expected[j])))
                            << "bins " << bins << " rate " << rate << " code " << static_cast<int32_t>(code)
                            << " integrate " << integrate << " band " << j;
                }
            }
        }
    }
}

// With a constant height of 1 the integral of a band equals its width in bins, which tests the
// integration without ReferenceBands.
TEST(FFTToBands, FlatSpectrumIntegratesToBandWidthInBins)
{
    const int32_t bins = 512;
    const uint32_t rate = 44100;
    const std::vector<float> flat(bins + 1, 1.0f);
    const RTABandPair& grid = Table().ForResolution(12);
    const uint32_t count = static_cast<uint32_t>(grid.edges.size());
    std::vector<float> bands(count - 1);
    FFTToBands(flat.data(), bins, grid.edges.data(), grid.centres.data(), count, bands.data(), rate, true);
    for (uint32_t j = 0; j + 1 < count; ++j) {
        // Positions are cut off at the top bin. At 44100 Hz with 512 bins, 1000 Hz is at 23.2, and
        // edges above 22050 Hz are all held at 512.
        const double a = std::min<double>(bins, grid.edges[j] * 2.0 * bins / rate);
        const double b = std::min<double>(bins, grid.edges[j + 1] * 2.0 * bins / rate);
        EXPECT_NEAR(bands[j], b - a, 1e-4 * (1.0 + (b - a))) << j;
        // Both edges then sit on the top bin, so the result has to be exactly zero and not just
        // close to it.
        if (a >= bins) {
            EXPECT_EQ(bands[j], 0.0f) << j;  // above Nyquist
        }
    }
}

TEST(FFTToBands, PointModeOnWholeBinsAndAtTheTop)
{
    // 16 bins at 32 kHz: 1 kHz per bin.
    const std::vector<float> power = {0.5f, 1.25f, 3.0f, 0.75f, 2.0f, 4.0f, 1.0f, 0.25f, 6.0f,
                                      5.0f, 0.125f, 7.0f, 8.0f, 9.0f, 0.375f, 2.5f, 11.0f};
    struct Case {
        float centre;
        float power;
    };
    const Case cases[] = {
        {1000.0f, 1.25f}, {5000.0f, 4.0f}, {15000.0f, 2.5f}, {16000.0f, 11.0f}, {30000.0f, 11.0f},
        {1500.0f, 0.5f * (1.25f + 3.0f)}, {250.0f, 0.75f * 0.5f + 0.25f * 1.25f},
    };
    // A band of zero width would integrate to 0, so getting the interpolated value confirms point
    // mode. 1500 Hz is position 1.5 and gives (1.25 + 3.0) / 2 = 2.125; 30000 Hz is held at bin 16
    // and gives 11.
    for (const Case& c : cases) {
        const float edges[2] = {c.centre, c.centre};
        float band = -1.0f;
        EXPECT_EQ(FFTToBands(power.data(), 16, edges, &c.centre, 2, &band, 32000, false), 1u);
        EXPECT_FLOAT_EQ(band, c.power) << c.centre;
    }
}

TEST(FFTToBands, RefusedInputsWriteNothing)
{
    const std::vector<float> power(17, 1.0f);
    const float edges[3] = {100.0f, 200.0f, 400.0f};
    const float centres[2] = {141.0f, 283.0f};
    float bands[2] = {-1.0f, -1.0f};
    // A single edge encloses no band, so a count of 1 is refused just like 0.
    EXPECT_EQ(FFTToBands(power.data(), 16, edges, centres, 1, bands, 48000, true), 0u);
    EXPECT_EQ(FFTToBands(power.data(), 16, edges, centres, 0, bands, 48000, true), 0u);
    EXPECT_EQ(FFTToBands(power.data(), -16, edges, centres, 3, bands, 48000, true), 0u);
    EXPECT_EQ(FFTToBands(nullptr, 16, edges, centres, 3, bands, 48000, true), 0u);
    EXPECT_EQ(bands[0], -1.0f);
    // Caller grids with negative or unordered frequencies stay inside the spectrum.
    const float odd[3] = {-5000.0f, 1e9f, -1.0f};
    // The first band runs from -5000 Hz, held at bin 0, to 1e9 Hz, held at bin 16. Over a flat
    // spectrum of ones that makes 16.
    EXPECT_EQ(FFTToBands(power.data(), 16, odd, odd, 3, bands, 48000, true), 2u);
    EXPECT_FLOAT_EQ(bands[0], 16.0f);
    // Without a sample rate every frequency sits at the top bin.
    EXPECT_EQ(FFTToBands(power.data(), 16, edges, centres, 3, bands, 0, true), 2u);
    // Equal edge positions leave a zero-width band. The call still reports 2 bands, so a zero rate
    // is not a refusal.
    EXPECT_EQ(bands[0], 0.0f);
}

// Unlike FFTToBands, which returns the number of bands, this call returns the number of edges. A
// caller that loops up to the return value would read one slot that was not written.
TEST(CalcSpectrum, ReturnsTheEdgeCountAndWritesOneValueFewer)
{
    struct Case {
        uint32_t code;
        uint32_t edges;
    };
    // Code 5 has no grid of its own, so it reports the 12 edges of the octave grid.
    for (const Case& c : {Case{48, 556}, Case{5, 12}, Case{static_cast<uint32_t>(-24), 272}}) {
        const int32_t fftSize = 1024;
        const std::vector<float> power(fftSize / 2 + 1, 1.0f);
        // The buffer has one slot more than there are bands, and the marker must survive in that
        // last slot.
        std::vector<float> bands(c.edges, -7.0f);
        EXPECT_EQ(CalcSpectrum(Table(), power.data(), fftSize, bands.data(), 48000, c.code, 1), c.edges);
        EXPECT_NE(bands[c.edges - 2], -7.0f) << c.code;
        EXPECT_EQ(bands[c.edges - 1], -7.0f) << c.code;
    }
}

namespace {
// What a ring gives back: the newest samples of everything it accepted,
// with the zeros it starts with (and that a clear writes) before them. A
// ring of capacity c holds c - 1 unread samples and starts with one.
class RingReference {
public:
    // The capacity zeros at the start guarantee that a read of fewer than capacity samples has
    // enough history behind it. The unread count of 1 mirrors a new ring's indices, write at 1 and
    // read at 0.
    explicit RingReference(int32_t capacity_) : capacity(capacity_), history(capacity_, 0.0f), unread(1) {}

    bool Push(float x)
    {
        // A full ring turns the new sample away and keeps the old ones. With capacity 4, unread
        // goes 1, 2, 3 and the third push is refused.
        if (unread >= capacity - 1)
            return false;
        history.push_back(x);
        ++unread;
        return true;
    }

    std::vector<float> ReadNewest(int32_t n)
    {
        // Set before the length check, so even a read that is refused for its length frees the
        // ring for new samples.
        unread = 0;
        if (n >= capacity)
            return {};
        // Samples stay in the history after a read, so a second read without new pushes returns
        // the same ones.
        return std::vector<float>(history.end() - n, history.end());
    }

    // Zeros replace the contents, but unread stays as it was: clearing a full ring does not make
    // room in it.
    void Clear() { history.insert(history.end(), capacity, 0.0f); }

private:
    int32_t capacity;
    std::vector<float> history;
    int32_t unread;
};

std::vector<float> ReadRing(SampleRingBuffer& ring, int32_t n)
{
    // The marker value fills the imaginary slots so that the loop below can tell whether the ring
    // wrote to them. A refused read copies 0 samples and yields an empty vector.
    std::vector<float> complex(2 * static_cast<size_t>(n) + 2, -9.0f);
    const int32_t copied = ReadNewestSamples(ring, complex.data(), n);
    std::vector<float> out;
    for (int32_t i = 0; i < copied; ++i) {
        out.push_back(complex[2 * i]);
        EXPECT_EQ(complex[2 * i + 1], -9.0f);  // imaginary parts untouched
    }
    return out;
}
}

TEST(SampleRingBuffer, NewRingOfFourTakesTwoSamplesUntilARead)
{
    SampleRingBuffer ring{};
    ASSERT_TRUE(CreateSampleRing(ring, 4));
    EXPECT_EQ(ring.writeIndex->load(), 1);
    EXPECT_EQ(ring.readIndex->load(), 0);
    EXPECT_TRUE(PushSample(ring, 1.0f));
    EXPECT_TRUE(PushSample(ring, 2.0f));
    EXPECT_FALSE(PushSample(ring, 3.0f));
    // The leading zero is the sample a new ring starts with. Asking for three, the most that
    // capacity 4 allows, brings it out.
    EXPECT_EQ(ReadRing(ring, 3), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_TRUE(PushSample(ring, 4.0f));
}

TEST(SampleRingBuffer, BehavesAsTheReferenceOverRandomUse)
{
    std::mt19937 random(11);
    for (int32_t capacity : {2, 3, 4, 7, 16}) {
        SampleRingBuffer ring{};
        ASSERT_TRUE(CreateSampleRing(ring, capacity));
        RingReference reference(capacity);
        std::uniform_int_distribution<int> action(0, 9);
        // The range includes capacity itself, the one length that has to be refused.
        std::uniform_int_distribution<int32_t> length(1, capacity);
        for (int step = 0; step < 2000; ++step) {
            // Out of ten draws, seven push, two read and one clears, so small rings fill up often
            // and the refusal path is well used.
            const int a = action(random);
            if (a < 7) {
                // The step number makes pushed samples distinct and exact in float, so a lost or
                // reordered sample shows up in the comparison.
                const float x = static_cast<float>(step);
                ASSERT_EQ(PushSample(ring, x), reference.Push(x)) << capacity << " step " << step;
            } else if (a < 9) {
                const int32_t n = length(random);
                ASSERT_EQ(ReadRing(ring, n), reference.ReadNewest(n)) << capacity << " step " << step;
            } else {
                ClearSampleRing(ring);
                reference.Clear();
            }
        }
    }
}

TEST(SampleRingBuffer, RingsWithoutRoomRefuseEverything)
{
    SampleRingBuffer ring{};
    // A ring whose creation failed must still accept the calls below: a push reports false, a read
    // copies nothing and a clear returns.
    EXPECT_FALSE(CreateSampleRing(ring, 1));
    EXPECT_FALSE(CreateSampleRing(ring, 0));
    EXPECT_FALSE(PushSample(ring, 1.0f));
    float complex[4] = {};
    EXPECT_EQ(ReadNewestSamples(ring, complex, 2), 0);
    ClearSampleRing(ring);
}

TEST(FeedRTARing, FormsOneMonoSamplePerFrame)
{
    const float a[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    const float b[5] = {-1.0f, 2.0f, -3.0f, 4.0f, -5.0f};
    const float c[5] = {0.7f, 0.7f, -0.7f, 0.0f, 1.5f};
    const float* channels[3] = {a, b, c};
    struct Case {
        uint32_t count;
        uint32_t channel;
        int pick;  // channel fed, or -1 for the mean
    };
    // The selector is a zero-based channel index. One at or above the channel count selects the
    // mean, as in {3, 3}, where the first frame is (0.1 - 1.0 + 0.7) / 3. With a single channel,
    // that channel is fed whatever the selector says.
    const Case cases[] = {{1, 0, 0}, {1, 2, 0}, {3, 1, 1}, {3, 2, 2}, {3, 3, -1}, {2, 7, -1}, {3, 0, 0}};
    for (const Case& k : cases) {
        RealTimeAnalyzer analyser{};
        ASSERT_TRUE(CreateRealTimeAnalyzer(analyser, 100));
        FeedRTARing(analyser, k.channel, channels, k.count, 5);
        const std::vector<float> fed = ReadRing(analyser.ring, 5);
        ASSERT_EQ(fed.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            float expected = 0.0f;
            if (k.pick >= 0) {
                expected = channels[k.pick][i];
            } else {
                for (uint32_t ch = 0; ch < k.count; ++ch)
                    expected += channels[ch][i];
                expected /= static_cast<float>(k.count);
            }
            EXPECT_FLOAT_EQ(fed[i], expected) << k.count << "/" << k.channel << " frame " << i;
        }
        DisposeRealTimeAnalyzer(analyser);
    }

    RealTimeAnalyzer analyser{};
    ASSERT_TRUE(CreateRealTimeAnalyzer(analyser, 100));
    FeedRTARing(analyser, 0, channels, 3, 0);
    FeedRTARing(analyser, 0, channels, 3, -4);
    // The write index is still at its starting value of 1, so zero and negative frame counts fed
    // nothing.
    EXPECT_EQ(analyser.ring.writeIndex->load(), 1);
}

namespace {
// Lays out 11 bytes: index, a filler, the integrate flag, then size and code with the low byte
// first. Callers that pass a length of 10 leave out the top byte of the code, which is zero for
// the codes they use.
std::vector<uint8_t> AnalysisRequest(uint8_t index, uint8_t integrate, uint32_t fftSize, uint32_t code)
{
    std::vector<uint8_t> request = {index, 0xEE, integrate};
    for (uint32_t v : {fftSize, code})
        for (int byte = 0; byte < 4; ++byte)
            request.push_back(static_cast<uint8_t>(v >> (8 * byte)));
    return request;
}

// Bands of the newest N/2 samples, clamped, Hamming-windowed, zero-padded,
// through a naive DFT and the polyline reference.
std::vector<double> ReferenceAnalysis(const std::vector<float>& fed, int32_t n, uint32_t code, double rate,
                                      bool integrate)
{
    // Needs at least n / 2 fed samples, otherwise the index into fed would wrap.
    const int32_t half = n / 2;
    std::vector<std::complex<double>> x(static_cast<size_t>(n), 0.0);
    for (int32_t i = 0; i < half; ++i) {
        const double sample = std::clamp<double>(fed[fed.size() - half + i], -1e6, 1e6);
        // The window divides by half and not by half - 1, so it is 0.08 at i = 0 and reaches 1 at
        // i = half / 2. The rest of x stays zero as padding.
        x[i] = sample * (0.54 - 0.46 * std::cos(2.0 * kPi * i / half));
    }
    const auto spectrum = NaiveDFT(x, static_cast<size_t>(half) + 1);
    std::vector<float> power(static_cast<size_t>(half) + 1);
    // Inner bins count twice because their mirror images above n / 2 carry the same power; bin 0
    // and bin n / 2 have no mirror image.
    for (int32_t k = 0; k <= half; ++k)
        power[k] = static_cast<float>((k == 0 || k == half ? 1.0 : 2.0) * std::norm(spectrum[k]) / n / n);
    const RTABandPair& grid = Table().ForResolution(code);
    return ReferenceBands(power, grid.edges.data(), grid.centres.data(), static_cast<uint32_t>(grid.edges.size()),
                          rate, integrate);
}

// The second tolerance term scales with the loudest band, since float rounding from strong bins
// spreads into quiet ones. A failed ASSERT here leaves this helper but not the test that called
// it.
void ExpectBands(const RealTimeAnalyzer& analyser, const std::vector<double>& expected)
{
    double largest = 0.0;
    for (double v : expected)
        largest = std::max(largest, std::fabs(v));
    for (size_t j = 0; j < expected.size(); ++j)
        ASSERT_NEAR(analyser.bands[j], expected[j], 1e-3 * std::fabs(expected[j]) + 1e-5 * largest) << "band " << j;
}
}

TEST(AnalyzeRTA, TransformsTheNewestSamplesIntoBands)
{
    RealTimeAnalyzer analyser{};
    // The 8000 given here is the ring capacity and also the sample rate that the expected bands
    // below are computed with.
    ASSERT_TRUE(CreateRealTimeAnalyzer(analyser, 8000));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> fed;
    for (int i = 0; i < 3001; ++i) {
        float x = 0.8f * static_cast<float>(std::sin(2.0 * kPi * 1234.5 * i / 8000.0)) + noise(random);
        // Even multiples of 97 give 3e7 and odd ones -4e6, so both signs of the clamp are
        // exercised.
        if (i % 97 == 0)
            x = (i % 2 ? -4e6f : 3e7f);  // beyond the clamp
        fed.push_back(x);
    }
    const float* channel = fed.data();
    FeedRTARing(analyser, 0, &channel, 1, static_cast<int32_t>(fed.size()));

    const auto request = AnalysisRequest(1, 1, 4096, 3);
    uint8_t reply[16];
    // The fill pattern lets the check on byte 9 show that the reply ends after 9 bytes.
    std::memset(reply, 0xAB, sizeof(reply));
    ASSERT_EQ(AnalyzeRTA(analyser, Table(), request.data(), static_cast<uint32_t>(request.size()), reply), 9u);
    // The reply carries the address of the analyser's own band array, low byte first, so the next
    // analysis overwrites the values a reader finds there.
    uint64_t address = 0;
    for (int byte = 0; byte < 8; ++byte)
        address |= static_cast<uint64_t>(reply[byte]) << (8 * byte);
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(analyser.bands));
    EXPECT_EQ(reply[8], 0);
    EXPECT_EQ(reply[9], 0xAB);
    ExpectBands(analyser, ReferenceAnalysis(fed, 4096, 3, 8000.0, true));
    const RTAFFTPlan* plan = analyser.plan.get();

    // No new samples: the newest ones are read again.
    ASSERT_EQ(AnalyzeRTA(analyser, Table(), request.data(), 10, reply), 9u);
    // The same size keeps the existing plan object; a size change further down replaces it.
    EXPECT_EQ(analyser.plan.get(), plan);
    ExpectBands(analyser, ReferenceAnalysis(fed, 4096, 3, 8000.0, true));

    // Another size and resolution re-plan; point mode.
    const auto small = AnalysisRequest(1, 0, 256, 48);
    ASSERT_EQ(AnalyzeRTA(analyser, Table(), small.data(), 10, reply), 9u);
    EXPECT_EQ(analyser.plan->size, 256);
    ExpectBands(analyser, ReferenceAnalysis(fed, 256, 48, 8000.0, false));

    // A block of exactly 10 bytes is answered without reading past it.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[10]);
    std::memcpy(exact.get(), small.data(), 10);
    ASSERT_EQ(AnalyzeRTA(analyser, Table(), exact.get(), 10, reply), 9u);
    ExpectBands(analyser, ReferenceAnalysis(fed, 256, 48, 8000.0, false));
    DisposeRealTimeAnalyzer(analyser);
}

TEST(AnalyzeRTA, RefusesRequestsItCannotAnswer)
{
    RealTimeAnalyzer analyser{};
    ASSERT_TRUE(CreateRealTimeAnalyzer(analyser, 8000));
    uint8_t reply[9] = {};
    // The first five are not valid FFT sizes. 32768 is valid, but its half, 16384, exceeds the
    // ring of 8000, and 0x80000000 does not fit a positive 32-bit signed size.
    for (uint32_t size : {0u, 2u, 3u, 6u, 1000u, 32768u, 0x80000000u}) {
        const auto request = AnalysisRequest(0, 1, size, 3);
        EXPECT_EQ(AnalyzeRTA(analyser, Table(), request.data(), 10, reply), 0u) << size;
    }
    // Refusal comes before planning, so a bad request leaves no plan behind.
    EXPECT_FALSE(analyser.plan);
    const auto good = AnalysisRequest(0, 1, 8192, 3);  // half of it fits the ring of 8000
    EXPECT_EQ(AnalyzeRTA(analyser, Table(), good.data(), 9, reply), 0u);
    EXPECT_EQ(AnalyzeRTA(analyser, Table(), good.data(), 10, nullptr), 0u);
    EXPECT_EQ(AnalyzeRTA(analyser, Table(), nullptr, 10, reply), 0u);
    // The same request succeeds once its length and pointers are right, which ties the three
    // refusals above to the argument that was changed.
    EXPECT_EQ(AnalyzeRTA(analyser, Table(), good.data(), 10, reply), 9u);

    RealTimeAnalyzer noRing{};
    EXPECT_FALSE(CreateRealTimeAnalyzer(noRing, 0));
    EXPECT_EQ(AnalyzeRTA(noRing, Table(), good.data(), 10, reply), 0u);
    const float silence[4] = {};
    const float* channel = silence;
    // Has no result to check: feeding an analyser without a ring simply has to return.
    FeedRTARing(noRing, 0, &channel, 1, 4);
}

TEST(AnalyzeRTA, AHalfSizeEqualToTheRingReadsNothing)
{
    // Reading starts N/2 before the write index, which for a whole ring is
    // the write index itself.
    RealTimeAnalyzer analyser{};
    ASSERT_TRUE(CreateRealTimeAnalyzer(analyser, 64));
    std::vector<float> tone(40, 0.9f);
    const float* channel = tone.data();
    FeedRTARing(analyser, 0, &channel, 1, 40);
    uint8_t reply[9];
    // Fills the bands from 32 samples of the tone first, so the zeros found later can't be left
    // over from creation.
    const auto first = AnalysisRequest(0, 1, 64, 1);
    ASSERT_EQ(AnalyzeRTA(analyser, Table(), first.data(), 10, reply), 9u);
    // Half of 128 equals the capacity of 64. The request is still answered, unlike one whose half
    // exceeds the ring, but the transform runs on zeros.
    const auto whole = AnalysisRequest(0, 1, 128, 1);
    ASSERT_EQ(AnalyzeRTA(analyser, Table(), whole.data(), 10, reply), 9u);
    // Code 1 has 12 edges and therefore 11 bands.
    for (int j = 0; j < 11; ++j)
        EXPECT_EQ(analyser.bands[j], 0.0f) << j;
}

TEST(SetRTAEnabled, WaitsOutTheFeedingBlockAndClearsWhenSwitchedOff)
{
    RealTimeAnalyzer analyser{};
    ASSERT_TRUE(CreateRealTimeAnalyzer(analyser, 100));
    std::atomic<uint8_t> disable{0};
    RealTimePathFlags path{};
    EXPECT_FALSE(IsRTAFed(analyser, disable));

    // Plays the part of an audio block in progress, which the control thread has to wait for.
    path.busy.store(1);
    std::thread control([&] { SetRTAEnabled(analyser, disable, path, 1); });
    // Once disable is seen as nonzero, the control thread has begun the switch and is held by
    // busy, so the checks below look at the state halfway through.
    while (disable.load() == 0) {
    }
    EXPECT_FALSE(IsRTAFed(analyser, disable));
    EXPECT_EQ(analyser.enabled.load(), 0u);  // not before the block ends
    // Has to come before the join, because the control thread finishes only after busy drops.
    path.busy.store(0);
    control.join();
    EXPECT_EQ(analyser.enabled.load(), 1u);
    EXPECT_EQ(disable.load(), 0);
    EXPECT_TRUE(IsRTAFed(analyser, disable));

    const float samples[3] = {0.25f, 0.5f, 0.75f};
    const float* channel = samples;
    FeedRTARing(analyser, 0, &channel, 1, 3);
    const int32_t written = analyser.ring.writeIndex->load();
    // busy is 0 at this point, so the call can run on this thread without another one to release
    // it.
    SetRTAEnabled(analyser, disable, path, 0);
    EXPECT_EQ(analyser.enabled.load(), 0u);
    // Switching off zeroes the samples but leaves the write index in place, matching
    // RingReference::Clear.
    EXPECT_EQ(analyser.ring.writeIndex->load(), written);
    EXPECT_EQ(ReadRing(analyser.ring, 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    DisposeRealTimeAnalyzer(analyser);
}
