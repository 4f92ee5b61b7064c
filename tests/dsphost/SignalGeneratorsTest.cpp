// The test-signal generators against plain references: wide arithmetic for
// the random generator, the filter equations and a naive DFT for pink
// noise, direct sine and band-grid formulas for the oscillators and sweeps,
// closed-form powers for the burst.
#include "dsphost/realtime/GeneratorMath.h"
#include "dsphost/realtime/MinStdRandom.h"
#include "dsphost/realtime/PinkNoiseGenerator.h"
#include "dsphost/realtime/PolarityToneGenerator.h"
#include "dsphost/realtime/SineSweepGenerator.h"
#include "dsphost/realtime/SineWaveGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kUntouched = 42.0f;  // what a test buffer holds where nothing may write

// Read before any test runs: the generator's state is constant-initialised.
const uint32_t kStateAtLoad = g_minStdRandomState.load();

// Block sizes a real-time caller might hand in, odd ones included.
constexpr int32_t kBlockSizes[] = {1, 7, 64, 113, 480, 997};

// Splits `total` samples into blocks cycling through kBlockSizes.
template <typename F>
void InBlocks(int32_t total, F&& block)
{
    int32_t done = 0;
    for (size_t k = 0; done < total; ++k) {
        const int32_t n = std::min(kBlockSizes[k % std::size(kBlockSizes)], total - done);
        block(done, n);
        done += n;
    }
}

// Puts the process-wide random state back after a test that sets it.
class MinStdRandomTest : public ::testing::Test {
protected:
    void SetUp() override { saved = g_minStdRandomState.load(); }
    void TearDown() override { g_minStdRandomState.store(saved); }
    uint32_t saved = 0;
};

uint32_t WideMinStd(uint32_t state)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(state) * 16807u % 2147483647u);
}

TEST_F(MinStdRandomTest, StepMatchesWideArithmetic)
{
    EXPECT_EQ(kStateAtLoad, 1u);
    std::vector<uint32_t> states = {1, 2, 0xFFFF, 0x10000, 0x7FFF0000, 127773, 127774, 0x7FFFFFFE, 0x7FFFFFFD};
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> anyState(1, 0x7FFFFFFE);
    for (int i = 0; i < 20000; ++i)
        states.push_back(anyState(random));
    for (uint32_t s : states)
        ASSERT_EQ(MinStdRandomNext(s), WideMinStd(s)) << s;
}

TEST_F(MinStdRandomTest, WhiteNoiseFollowsTheSequenceWithinFullScale)
{
    g_minStdRandomState.store(kMinStdRandomSeed);
    float first;
    GenerateWhiteNoise(&first, 1);
    EXPECT_EQ(first, 1.0f - static_cast<float>(16807 / 128) / 8388608.0f);
    EXPECT_EQ(g_minStdRandomState.load(), 16807u);

    // The extremes of the generator's range stay inside (-1, 1].
    EXPECT_EQ(WhiteNoiseFromRandom(1), 1.0f);
    EXPECT_GT(WhiteNoiseFromRandom(0x7FFFFFFE), -1.0f);

    std::vector<float> out(4099, kUntouched);
    uint32_t r = g_minStdRandomState.load();
    GenerateWhiteNoise(out.data(), 4098);
    double sum = 0.0;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        r = WideMinStd(r);
        const double expected = 1.0 - std::floor(r / 128.0) * std::ldexp(1.0, -23);
        ASSERT_EQ(out[i], static_cast<float>(expected)) << i;
        ASSERT_GT(out[i], -1.0f);
        ASSERT_LE(out[i], 1.0f);
        sum += out[i];
    }
    EXPECT_EQ(out.back(), kUntouched);
    EXPECT_NEAR(sum / 4098, 0.0, 0.05);
}

// A scripted 0..32767 source for the pink generator.
std::vector<int> g_script;
size_t g_scriptNext = 0;
int Scripted()
{
    return g_script[g_scriptNext++ % g_script.size()];
}

void Script(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> uniform(0, 32767);
    g_script = {0, 32767, 16383};
    while (g_script.size() < count)
        g_script.push_back(uniform(random));
    g_scriptNext = 0;
}

// The filter bank as equations: pole and input gain of b0 to b5, then the
// direct term and the one-sample-late term b6.
std::vector<double> ReferencePink(const std::vector<int>& u)
{
    const double pole[6] = {0.99886, 0.99332, 0.969, 0.8665, 0.55, -0.7616};
    const double gain[6] = {0.0555179, 0.0750759, 0.153852, 0.3104856, 0.5329522, -0.016898};
    float b[7] = {};
    std::vector<double> out;
    for (int x : u) {
        const double w = x / 32767.0 - 0.5;
        const double s = 0.1953125;
        double y = 0.0;
        for (int k = 0; k < 6; ++k) {
            b[k] = static_cast<float>(pole[k] * b[k] + gain[k] * w * s);
            y += b[k];
        }
        y += b[6] + 0.5362 * w * s;
        b[6] = static_cast<float>(0.115926 * w * s);
        out.push_back(y);
    }
    return out;
}

TEST(PinkNoiseGenerator, FollowsTheFilterBankAcrossBlocksAndOffsets)
{
    constexpr int32_t kTotal = 6000;
    Script(kTotal, 5);
    const std::vector<double> expected = ReferencePink(g_script);

    PinkNoiseGenerator pink;
    ResetPinkNoise(pink);
    // Written channel after channel into one buffer at an offset, the way
    // pink noise on every channel continues one sequence.
    std::vector<float> out(kTotal + 3, kUntouched);
    InBlocks(kTotal, [&](int32_t done, int32_t n) { GeneratePinkNoise(pink, out.data() + 1, done, n, &Scripted); });
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(out[kTotal + 1], kUntouched);
    for (int32_t i = 0; i < kTotal; ++i) {
        ASSERT_NEAR(out[i + 1], expected[i], 1e-6) << i;
        ASSERT_LE(std::fabs(out[i + 1]), 1.0f);
    }

    // A reset starts the same sequence over.
    ResetPinkNoise(pink);
    g_scriptNext = 0;
    float again[5];
    GeneratePinkNoise(pink, again, 0, 5, &Scripted);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(again[i], expected[i], 1e-6);
}

// Power per octave is what makes the noise pink: the same in the octaves
// 375-750 Hz and 3-6 kHz at 48 kHz, where white noise would differ by 8.
TEST(PinkNoiseGenerator, HasEqualPowerPerOctave)
{
    constexpr int32_t kSize = 4096;
    constexpr int kSegments = 3;
    Script(kSize * kSegments + 2048, 9);
    PinkNoiseGenerator pink;
    ResetPinkNoise(pink);
    std::vector<float> settle(2048);
    GeneratePinkNoise(pink, settle.data(), 0, 2048, &Scripted);

    auto octavePower = [](const std::vector<float>& x, double lowHz) {
        const int first = static_cast<int>(lowHz * kSize / 48000.0);
        double power = 0.0;
        for (int k = first; k < 2 * first; ++k) {
            std::complex<double> bin;
            for (int n = 0; n < kSize; ++n)
                bin += static_cast<double>(x[n]) * std::polar(1.0, -2.0 * kPi * k * n / kSize);
            power += std::norm(bin);
        }
        return power;
    };
    double low = 0.0, high = 0.0;
    std::vector<float> x(kSize);
    for (int s = 0; s < kSegments; ++s) {
        GeneratePinkNoise(pink, x.data(), 0, kSize, &Scripted);
        low += octavePower(x, 375.0);
        high += octavePower(x, 3000.0);
    }
    EXPECT_GT(low / high, 0.6);
    EXPECT_LT(low / high, 1.6);
}

TEST(GeneratorMath, RandomDoubleAndCeilLog2)
{
    Script(3, 1);  // 0, 32767, 16383
    EXPECT_EQ(RandomDouble(2.5, &Scripted), 0.0);
    EXPECT_EQ(RandomDouble(2.5, &Scripted), 2.5);
    EXPECT_NEAR(RandomDouble(2.5, &Scripted), 2.5 * 16383 / 32767, 1e-12);
    // The default source keeps to 0..32767 whatever the C library's range.
    int largest = 0;
    for (int i = 0; i < 20000; ++i) {
        const int u = CLibraryRandom();
        ASSERT_GE(u, 0);
        ASSERT_LE(u, 32767);
        largest = std::max(largest, u);
        const double r = RandomDouble(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
    }
    EXPECT_GT(largest, 32000);

    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {{1.0, 0.0}, {2.0, 1.0}, {3.0, 2.0}, {-5.0, 3.0}, {1024.0, 10.0}, {0.3, -1.0}, {0.25, -2.0}};
    for (const Case& c : cases)
        EXPECT_EQ(CeilLog2Magnitude(c.x), c.expected) << c.x;
    EXPECT_EQ(CeilLog2Magnitude(0.0), -std::numeric_limits<double>::infinity());
}

TEST(SineWaveGenerator, IncrementsFollowRateAndFrequency)
{
    SineWaveGenerator sine;
    for (int32_t rate : {8000, 44100, 48000, 96000, 192000}) {
        CreateSineWave(sine, rate);
        EXPECT_EQ(sine.frequency, 1000);
        EXPECT_EQ(sine.phase, 0.0);
        EXPECT_FLOAT_EQ(sine.phaseIncrement, static_cast<float>(2 * kPi * 1000 / rate));
        EXPECT_FLOAT_EQ(sine.increment20Hz, static_cast<float>(2 * kPi * 20 / rate));
        EXPECT_FLOAT_EQ(sine.increment20kHz, static_cast<float>(2 * kPi * 20000 / rate));
        EXPECT_FLOAT_EQ(sine.piOverRate, static_cast<float>(kPi / rate));
    }

    // A new rate keeps frequency and phase.
    CreateSineWave(sine, 48000);
    float block[100];
    GenerateSineWave(sine, block, 0, 100);
    const double phase = sine.phase;
    SetSineWaveFrequency(sine, 440, 48000);
    SetSineWaveRate(sine, 44100);
    EXPECT_EQ(sine.frequency, 440);
    EXPECT_EQ(sine.phase, phase);
    EXPECT_FLOAT_EQ(sine.phaseIncrement, static_cast<float>(2 * kPi * 440 / 44100));
    EXPECT_FLOAT_EQ(sine.piOverRate, static_cast<float>(kPi / 44100));

    // A frequency at another rate brings the rate's increments along.
    SetSineWaveFrequency(sine, 5000, 96000);
    EXPECT_EQ(sine.sampleRate, 96000);
    EXPECT_FLOAT_EQ(sine.phaseIncrement, static_cast<float>(2 * kPi * 5000 / 96000));
    EXPECT_FLOAT_EQ(sine.increment20kHz, static_cast<float>(2 * kPi * 20000 / 96000));

    // The recomputations alone read the stored rate and frequency.
    sine.sampleRate = 32000;
    sine.frequency = 100;
    RecomputeSineWaveRateIncrements(sine);
    EXPECT_FLOAT_EQ(sine.increment20Hz, static_cast<float>(2 * kPi * 20 / 32000));
    EXPECT_FLOAT_EQ(sine.phaseIncrement, static_cast<float>(2 * kPi * 5000 / 96000));
    RecomputeSineWavePhaseIncrement(sine);
    EXPECT_FLOAT_EQ(sine.phaseIncrement, static_cast<float>(2 * kPi * 100 / 32000));
}

TEST(SineWaveGenerator, WritesTheToneAcrossBlocksAndWrapsThePhase)
{
    struct Case {
        int32_t rate;
        int32_t frequency;
    };
    const Case cases[] = {{48000, 1000}, {44100, 997}, {96000, 20000}, {8000, 3999}, {48000, 25000}};
    for (const Case& c : cases) {
        SineWaveGenerator sine;
        CreateSineWave(sine, c.rate);
        SetSineWaveFrequency(sine, c.frequency, c.rate);
        const double increment = sine.phaseIncrement;
        constexpr int32_t kTotal = 30000;
        std::vector<float> out(kTotal + 2, kUntouched);
        InBlocks(kTotal, [&](int32_t done, int32_t n) {
            GenerateSineWave(sine, out.data() + 1, done, n);
            // Wrapped at block ends only, and only once past 200 pi.
            const double unwrapped = (done + n) * increment;
            const double wrapped = std::fmod(unwrapped, 200 * kPi);
            ASSERT_LT(sine.phase, 200 * kPi);
            ASSERT_NEAR(sine.phase, wrapped, 1e-6 * (1 + unwrapped / (200 * kPi)));
        });
        EXPECT_EQ(out.front(), kUntouched);
        EXPECT_EQ(out.back(), kUntouched);
        for (int32_t n = 0; n < kTotal; ++n)
            ASSERT_NEAR(out[n + 1], std::sin(n * increment), 2e-5) << c.frequency << " " << n;
    }
}

TEST(SineWaveGenerator, CompletesOneCycleEvery48SamplesAt48kHz)
{
    SineWaveGenerator sine;
    CreateSineWave(sine, 48000);
    std::vector<float> out(4800 + 480);
    GenerateSineWave(sine, out.data(), 0, 4000);
    const double beforeWrap = sine.phase;
    EXPECT_GT(beforeWrap, 199 * kPi * 0.8);
    EXPECT_LT(beforeWrap, 200 * kPi);
    // This block passes 200 pi (100 cycles, 4800 samples) and is wrapped at its end.
    GenerateSineWave(sine, out.data(), 4000, 1280);
    EXPECT_NEAR(sine.phase, 480 * sine.phaseIncrement, 1e-4);
    for (int n = 0; n + 48 < 5280; ++n)
        ASSERT_NEAR(out[n + 48], out[n], 1e-4) << n;
    EXPECT_NEAR(out[12], 1.0f, 1e-6);
    EXPECT_NEAR(out[36], -1.0f, 1e-6);
}

TEST(SineWaveGenerator, WithoutARateStaysSilentAndRecovers)
{
    SineWaveGenerator sine;
    CreateSineWave(sine, 0);
    float out[64];
    GenerateSineWave(sine, out, 0, 64);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
    SetSineWaveRate(sine, 48000);
    GenerateSineWave(sine, out, 0, 64);
    for (int n = 0; n < 64; ++n)
        EXPECT_NEAR(out[n], std::sin(n * 2 * kPi / 48), 1e-5);
}

// The analysers' band edges for N bands per octave from 7.8125 Hz:
// f0 * 2^((j + 0.5) / N) up to 24 kHz.
std::vector<float> BandEdges(int bandsPerOctave)
{
    std::vector<float> edges;
    for (int j = 0;; ++j) {
        const double e = 7.8125 * std::pow(2.0, (j + 0.5) / bandsPerOctave);
        if (e > 24000.0)
            return edges;
        edges.push_back(static_cast<float>(e));
    }
}

// The start band and span from the edge grid by counting: the first edge
// above f has the index of the number of edges not above it. An end above
// every edge sweeps to the last one.
struct Bands {
    int32_t startBand;
    int32_t span;
};
Bands ReferenceBands(const std::vector<float>& edges, int32_t start, int32_t end)
{
    const auto notAbove = [&](double f) {
        return static_cast<int32_t>(std::count_if(edges.begin(), edges.end(), [f](float e) { return e <= f; }));
    };
    const int32_t size = static_cast<int32_t>(edges.size());
    const int32_t startBand = notAbove(start) == size ? 0 : std::max(notAbove(start) - 1, 0);
    const int32_t span = std::max(notAbove(end) - startBand, 0);
    return {startBand, span};
}

TEST(SineSweepGenerator, FindsItsBandsAndLengths)
{
    const std::vector<float> third = BandEdges(3);
    const std::vector<float> octave = BandEdges(1);
    ASSERT_EQ(third.size(), 35u);
    ASSERT_EQ(octave.size(), 12u);

    // The defaults start from the third-octave edge below 20 Hz (17.5 Hz).
    SineSweepGenerator sweep{};
    ResetSineSweep(sweep, 48000, third.data(), 35);
    EXPECT_EQ(sweep.startBand, 3);
    EXPECT_NEAR(third[3], 17.54, 0.01);
    EXPECT_EQ(sweep.startFrequency, 20);
    EXPECT_EQ(sweep.endFrequency, 20000);
    EXPECT_EQ(sweep.durationMs, 10000);
    EXPECT_EQ(sweep.resolutionCode, 3);
    EXPECT_EQ(sweep.currentFrequency, 20.0);

    struct Case {
        const std::vector<float>* edges;
        int32_t rate, start, end, duration;
        float leadIn, tail;
        int64_t leadInLength, sweepLength, tailLength;
    };
    const Case cases[] = {
        {&third, 48000, 20, 20000, 10000, 500, 500, 24000, 480000, 24000},
        {&third, 44100, 1000, 2000, 1500, 33.3f, -10, 1468, 66150, 0},
        {&octave, 48000, 100, 1000, 1000, -1, 0.01f, 0, 48000, 0},
        {&third, 8000, 5, 30, 1, 1, 1, 8, 8, 8},           // start below the first edge
        {&third, 48000, 20, 30000, 100, 0, 0, 0, 4800, 0},  // end above the last edge: up to it
        {&third, 48000, 30000, 40000, 100, 0, 0, 0, 4800, 0},  // start above it too (set-ups refuse it)
        {&octave, 48000, 15000, 20000, 100, 0, 0, 0, 4800, 0},  // a single band
        {&octave, 48000, 1000, 500, 100, 0, 0, 0, 4800, 0},     // end below start
    };
    for (const Case& c : cases) {
        SetUpSineSweep(sweep, c.rate, c.start, c.end, c.duration, c.leadIn, c.tail, 3, c.edges->data(),
                       static_cast<int32_t>(c.edges->size()));
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        const Bands bands = ReferenceBands(*c.edges, c.start, c.end);
        EXPECT_EQ(sweep.startBand, bands.startBand);
        EXPECT_EQ(sweep.bandSpan, bands.span);
        EXPECT_EQ(sweep.leadInLength, c.leadInLength);
        EXPECT_EQ(sweep.sweepLength, c.sweepLength);
        EXPECT_EQ(sweep.tailLength, c.tailLength);
        EXPECT_EQ(sweep.totalLength, c.leadInLength + c.sweepLength + c.tailLength);
        EXPECT_EQ(sweep.position, 0);
        EXPECT_EQ(sweep.phase, 0.0);
        EXPECT_EQ(sweep.bandPosition, bands.startBand);
        EXPECT_DOUBLE_EQ(sweep.bandStep, (bands.span - 1) / static_cast<double>(c.sweepLength));
        EXPECT_EQ(sweep.currentFrequency, c.start);
        EXPECT_EQ(sweep.leadInMs, std::max(c.leadIn, 0.0f));
        EXPECT_EQ(sweep.tailMs, std::max(c.tail, 0.0f));
    }

    // A start on or above the last edge (22627.4 Hz in thirds) has no band to sweep.
    EXPECT_TRUE(SineSweepStartsBelowTopEdge(third.data(), 35, 22627));
    EXPECT_FALSE(SineSweepStartsBelowTopEdge(third.data(), 35, 22628));
    EXPECT_FALSE(SineSweepStartsBelowTopEdge(octave.data(), 12, 30000));
}

// The sweep written sample by sample from its definition: silence for the
// lead-in, then sin of the summed per-sample phase steps at the frequency
// interpolated on the edge grid at start band + m * step, held in range.
std::vector<float> ReferenceSweep(const std::vector<float>& edges, const SineSweepGenerator& setUp, int32_t total,
                                  std::vector<double>* frequencies)
{
    std::vector<float> out(total);
    double phase = 0.0;
    const double top = static_cast<double>(edges.size()) - 2;
    for (int32_t n = 0; n < total; ++n) {
        const int64_t m = n - setUp.leadInLength;
        if (m < 0)
            continue;
        const double b = std::clamp(setUp.startBand + m * setUp.bandStep, 0.0, top);
        const int i = static_cast<int>(b);
        const double f = edges[i] + (static_cast<double>(edges[i + 1]) - edges[i]) * (b - i);
        out[n] = static_cast<float>(std::sin(phase));
        phase += f * 2 * kPi / setUp.sampleRate;
        frequencies->push_back(f);
    }
    return out;
}

TEST(SineSweepGenerator, WritesTheSweepAfterItsLeadIn)
{
    const std::vector<float> third = BandEdges(3);
    struct Case {
        int32_t rate, start, end, duration;
        float leadIn;
    };
    const Case cases[] = {{8000, 20, 3000, 1000, 50}, {44100, 200, 12000, 300, 10}, {48000, 30000, 40000, 50, 3}};
    for (const Case& c : cases) {
        SineSweepGenerator sweep{};
        SetUpSineSweep(sweep, c.rate, c.start, c.end, c.duration, c.leadIn, 20, 3, third.data(),
                       static_cast<int32_t>(third.size()));
        // Beyond the sweep length, to see it hold at the top.
        const int32_t total = static_cast<int32_t>(sweep.totalLength + sweep.sweepLength / 2);
        std::vector<double> frequencies;
        const std::vector<float> expected = ReferenceSweep(third, sweep, total, &frequencies);

        SineSweepGenerator twin = sweep;
        std::vector<float> out(total + 1, kUntouched);
        InBlocks(total, [&](int32_t done, int32_t n) {
            GenerateSineSweep(sweep, out.data(), done, n);
            for (int32_t k = 0; k < n; ++k)
                StepSineSweep(twin);
            ASSERT_EQ(twin.position, sweep.position);
            ASSERT_EQ(twin.phase, sweep.phase);
            ASSERT_EQ(twin.currentFrequency, sweep.currentFrequency);
        });
        EXPECT_EQ(out.back(), kUntouched);
        for (int32_t n = 0; n < total; ++n)
            ASSERT_NEAR(out[n], expected[n], 1e-4) << c.start << " " << n;
        EXPECT_NEAR(sweep.currentFrequency, frequencies.back(), 1e-6 * frequencies.back());

        // Over the sweep length: from the edge below the start to the last edge
        // not above the end, which the band position holds at the
        // second-highest edge.
        const int32_t last = std::min(sweep.startBand + sweep.bandSpan - 1, static_cast<int32_t>(third.size()) - 2);
        EXPECT_NEAR(frequencies.front(), third[sweep.startBand], 1e-3);
        EXPECT_NEAR(frequencies[sweep.sweepLength], third[last], 1e-2 * third[last]);

        // Left on, it rises on to the second-highest edge and holds there.
        if (sweep.bandStep > 0) {
            for (int64_t k = 0; k < 100 * sweep.sweepLength && twin.bandPosition < 33.0; ++k)
                StepSineSweep(twin);
            StepSineSweep(twin);
            StepSineSweep(twin);
            EXPECT_EQ(twin.bandPosition, 33.0);
            EXPECT_EQ(twin.currentFrequency, third[33]);
        }
    }
}

TEST(SineSweepGenerator, DegenerateSetUpsStayFinite)
{
    const std::vector<float> third = BandEdges(3);
    struct Case {
        int32_t rate, start, end, duration;
    };
    // An empty sweep over one band (0 / 0 as a step), an empty sweep over
    // many, and a rate of 0.
    const Case cases[] = {{48000, 20, 21, 0}, {48000, 20, 20000, 0}, {0, 20, 20000, 10000}};
    for (const Case& c : cases) {
        SineSweepGenerator sweep{};
        SetUpSineSweep(sweep, c.rate, c.start, c.end, c.duration, 1, 1, 3, third.data(), 35);
        float out[333];
        GenerateSineSweep(sweep, out, 0, 333);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x)) << c.end;
        EXPECT_TRUE(std::isfinite(sweep.bandPosition));
        EXPECT_GE(sweep.bandPosition, 0.0);
        EXPECT_LE(sweep.bandPosition, 33.0);
        EXPECT_EQ(sweep.position, 333);
    }
}

// The burst from its closed form: -1e-5 * g^(n+1) on the ramp, 1.0 at the
// half length, k^m after it, 0 at twice the half length.
double ReferenceBurst(int32_t n, int32_t half, double k)
{
    if (n < half)
        return -1e-5 * std::pow(2.0 - k, n + 1);
    if (n == half)
        return 1.0;
    return std::pow(k, n - half);
}

TEST(PolarityToneGenerator, RampsStepsAndDecaysThenReportsItsEnd)
{
    struct Case {
        int32_t rate;
        float halfMs;
        int32_t half;
    };
    const Case cases[] = {{48000, 100, 4800}, {44100, 250.5f, 11047}, {8000, 7, 56}, {96000, 1, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        PolarityToneGenerator tone;
        SetPolarityTone(tone, c.rate, c.halfMs);
        EXPECT_EQ(tone.halfLength, c.half);
        EXPECT_EQ(tone.peakIndex, -1);
        const double k = std::pow(1e-5, 1000.0 / (c.rate * static_cast<double>(c.halfMs)));

        std::vector<float> out(2 * c.half + 2000, kUntouched);
        int32_t written = 0;
        int32_t result = 1;
        int32_t peakAt = -1;
        for (size_t b = 0; result == 1; ++b) {
            const int32_t n = kBlockSizes[b % std::size(kBlockSizes)];
            result = GeneratePolarityTone(tone, out.data(), written, n);
            if (tone.peakIndex >= 0 && peakAt < 0)
                peakAt = written + tone.peakIndex;
            written += n;
        }
        EXPECT_EQ(peakAt, c.half);
        for (int32_t n = 0; n < 2 * c.half; ++n) {
            const double expected = ReferenceBurst(n, c.half, k);
            ASSERT_NEAR(out[n], expected, 1e-3 * std::fabs(expected)) << n;
        }
        if (c.half >= 4800) {
            EXPECT_LT(out[c.half - 1], -0.9f);  // about five decades up
            EXPECT_NEAR(out[2 * c.half - 1], 1e-5, 1e-7);
        }
        EXPECT_EQ(out[2 * c.half], 0.0f);    // the end writes one 0
        EXPECT_EQ(out[2 * c.half + 1], kUntouched);
        EXPECT_EQ(tone.value, 0.0f);
        // Once over, it stays over.
        float again[3] = {kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(GeneratePolarityTone(tone, again, 1, 2), 0);
        EXPECT_EQ(again[0], kUntouched);
        EXPECT_EQ(again[1], 0.0f);
        EXPECT_EQ(again[2], kUntouched);
    }
}

TEST(PolarityToneGenerator, EmptyAndOversizedBursts)
{
    const float emptyLengths[] = {0.0f, -3.0f, 0.01f};
    for (float ms : emptyLengths) {
        PolarityToneGenerator tone;
        SetPolarityTone(tone, 48000, ms);
        EXPECT_EQ(tone.halfLength, 0);
        float out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(GeneratePolarityTone(tone, out, 0, 4), 0);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], kUntouched);
    }

    // Lengths from outside that overflow the 32-bit position are held.
    PolarityToneGenerator tone;
    SetPolarityTone(tone, std::numeric_limits<int32_t>::max(), 32767.5f);
    EXPECT_EQ(tone.halfLength, std::numeric_limits<int32_t>::max() / 2);
    EXPECT_TRUE(std::isfinite(tone.decay));
    SetPolarityTone(tone, 0, 100.0f);
    EXPECT_EQ(tone.halfLength, 0);
    EXPECT_TRUE(std::isfinite(tone.growth));
}
}
