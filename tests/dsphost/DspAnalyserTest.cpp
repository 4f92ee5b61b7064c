// The spectrum analysers as a host reaches them: fed by the real-time paths,
// switched and read through the data channel, and the band integration
// exports on a spectrum the caller supplies.
#include "tests/dsphost/DspTestSupport.h"

#include "dsphost/realtime/AnalyserBandTables.h"
#include "zvdsplib/ProcessGlobals.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kDataAnalyse = -9;
constexpr int32_t kDataAnalyserChannel = -8;
constexpr int32_t kDataAnalyserEnable = -7;
constexpr uint32_t kThirdOctave = 3;
constexpr uint32_t kFftSize = 4096;

std::vector<uint8_t> AnalysisRequest(uint8_t index, uint32_t fftSize, uint32_t resolution, uint8_t integrate = 1)
{
    std::vector<uint8_t> request = {index, 0, integrate};
    for (uint32_t value : {fftSize, resolution})
        for (int shift = 0; shift < 32; shift += 8)
            request.push_back(static_cast<uint8_t>(value >> shift));
    return request;
}

// The band whose edges hold the frequency, on the third-octave grid.
size_t ThirdOctaveBandOf(float frequency)
{
    const float* edges = nullptr;
    const float* centres = nullptr;
    uint32_t count = 0;
    GetRTABands(g_rtaBandTable, kThirdOctave, &edges, &centres, &count);
    for (uint32_t j = 0; j + 1 < count; ++j)
        if (edges[j] <= frequency && frequency < edges[j + 1])
            return j;
    return count;
}

class DspAnalyserTest : public DspStereoHostTest {
protected:

    uint32_t Enable(uint8_t index, uint8_t on)
    {
        const uint8_t request[2] = {index, on};
        return ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyserEnable, request, sizeof(request), nullptr);
    }

    // Blocks of a tone per channel (0 Hz: silence) through the render path.
    void Render(float frequency0, float frequency1, int blocks)
    {
        const DspIOFormat format = MakeFormat(2, 0x3, kRate);
        for (int b = 0; b < blocks; ++b) {
            TestBlock block;
            for (uint32_t i = 0; i < 512; ++i, ++phase) {
                const double t = static_cast<double>(phase) / kRate;
                block.samples[0][i] = static_cast<float>(0.5 * std::sin(kTwoPi * frequency0 * t));
                block.samples[1][i] = static_cast<float>(0.5 * std::sin(kTwoPi * frequency1 * t));
            }
            ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
        }
    }

    // The band values of an analysis, read in place as a host does; empty
    // when the request is refused.
    std::vector<float> Analyse(uint8_t index)
    {
        const std::vector<uint8_t> request = AnalysisRequest(index, kFftSize, kThirdOctave);
        uint8_t reply[16];
        std::memset(reply, 0xEE, sizeof(reply));
        const uint32_t written = ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyse, request.data(),
                                                        static_cast<uint32_t>(request.size()), reply);
        if (written != 9)
            return {};
        EXPECT_EQ(reply[8], 0);
        EXPECT_EQ(reply[9], 0xEE);
        uint64_t address;
        std::memcpy(&address, reply, sizeof(address));
        const float* bands = reinterpret_cast<const float*>(static_cast<uintptr_t>(address));
        return std::vector<float>(bands, bands + ThirdOctaveBandCount());
    }

    static size_t ThirdOctaveBandCount() { return g_rtaBandTable.ForResolution(kThirdOctave).centres.size(); }

    // The band that holds the most power, and whether it holds far more
    // than every band not listed in `alsoLoud`.
    static size_t Peak(const std::vector<float>& bands)
    {
        size_t peak = 0;
        for (size_t j = 1; j < bands.size(); ++j)
            if (bands[j] > bands[peak])
                peak = j;
        return peak;
    }
    static bool StandsOut(const std::vector<float>& bands, std::vector<size_t> loud)
    {
        for (size_t j = 0; j < bands.size(); ++j) {
            bool isLoud = false;
            for (size_t k : loud)
                isLoud = isLoud || k == j;
            if (isLoud)
                continue;
            for (size_t k : loud)
                if (!(bands[k] > 100.0f * bands[j]))
                    return false;
        }
        return true;
    }

    static constexpr double kTwoPi = 6.283185307179586;
    uint64_t phase = 0;
};
}

TEST_F(DspAnalyserTest, RenderedTonesLandInTheirBands)
{
    DspLibraryContext& context = engine.Context();
    EXPECT_EQ(Enable(0, 1), 0u);
    EXPECT_EQ(Enable(1, 1), 0u);
    EXPECT_EQ(context.analyserDisabled[0].load(), 0);
    EXPECT_EQ(context.analyserDisabled[1].load(), 0);
    const uint8_t channel = 1;
    ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyserChannel, &channel, 1, nullptr);
    Render(1000.0f, 4000.0f, 8);

    const size_t band1k = ThirdOctaveBandOf(1000.0f);
    const size_t band4k = ThirdOctaveBandOf(4000.0f);
    // The output analyser listens to the chosen channel.
    const std::vector<float> output = Analyse(1);
    ASSERT_EQ(output.size(), ThirdOctaveBandCount());
    EXPECT_EQ(Peak(output), band4k);
    EXPECT_TRUE(StandsOut(output, {band4k}));
    // The input analyser hears the mean of both channels.
    const std::vector<float> input = Analyse(0);
    ASSERT_EQ(input.size(), ThirdOctaveBandCount());
    EXPECT_TRUE(StandsOut(input, {band1k, band4k}));
    // A half-amplitude tone under a Hamming window: 0.25^2 / 2 power,
    // scaled by the window's mean square over the zero-padded length.
    EXPECT_NEAR(output[band4k] / input[band4k], 4.0f, 0.4f);
}

TEST_F(DspAnalyserTest, RecordedToneLandsInItsBand)
{
    EXPECT_EQ(Enable(2, 1), 0u);
    const uint32_t recordRate = engine.Context().recordSampleRate;
    const DspIOFormat format = MakeFormat(1, 0x4, recordRate, 512);
    for (int b = 0; b < 8; ++b) {
        TestBlock block;
        for (uint32_t i = 0; i < 512; ++i, ++phase)
            block.samples[0][i] = static_cast<float>(0.5 * std::sin(kTwoPi * 1000.0 * phase / recordRate));
        ZVDSPAPI_Record(engine.get(), &block.buffers, &format);
    }
    const std::vector<float> bands = Analyse(2);
    ASSERT_EQ(bands.size(), ThirdOctaveBandCount());
    EXPECT_EQ(Peak(bands), ThirdOctaveBandOf(1000.0f));
    EXPECT_TRUE(StandsOut(bands, {ThirdOctaveBandOf(1000.0f)}));
    // The render analysers heard nothing.
    for (float value : Analyse(1))
        EXPECT_EQ(value, 0.0f);
}

TEST_F(DspAnalyserTest, SwitchingOffStopsTheFeedAndClearsTheRing)
{
    DspLibraryContext& context = engine.Context();
    // Created disabled: a tone before the switch is not heard.
    Render(1000.0f, 1000.0f, 4);
    for (float value : Analyse(1))
        EXPECT_EQ(value, 0.0f);

    Enable(1, 1);
    EXPECT_NE(context.analysers[1].enabled.load(), 0u);
    Render(1000.0f, 1000.0f, 4);
    EXPECT_EQ(Peak(Analyse(1)), ThirdOctaveBandOf(1000.0f));

    Enable(1, 0);
    EXPECT_EQ(context.analysers[1].enabled.load(), 0u);
    EXPECT_EQ(context.analyserDisabled[1].load(), 0);
    Render(1000.0f, 1000.0f, 4);
    for (float value : Analyse(1))
        EXPECT_EQ(value, 0.0f);

    // A format change makes the analysers anew, switched off, at the new rates.
    Enable(0, 1);
    const DspIOFormat other = MakeFormat(2, 0x3, 44100);
    ZVDSPAPI_SetIOFormat(engine.get(), &other, &other);
    EXPECT_EQ(context.analysers[0].enabled.load(), 0u);
    EXPECT_EQ(context.analysers[0].sampleRate, 44100);
    EXPECT_EQ(context.analysers[2].sampleRate, static_cast<int32_t>(context.recordSampleRate));
}

TEST_F(DspAnalyserTest, MalformedRequestsAreRefused)
{
    DspLibraryContext& context = engine.Context();
    uint8_t reply[16] = {};
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
    };
    std::vector<uint8_t> shortRequest = AnalysisRequest(1, kFftSize, kThirdOctave);
    shortRequest.resize(9);
    const Case cases[] = {
        {"short", shortRequest},
        {"analyser 3", AnalysisRequest(3, kFftSize, kThirdOctave)},
        {"analyser 255", AnalysisRequest(255, kFftSize, kThirdOctave)},
        {"size not a power of two", AnalysisRequest(1, 3000, kThirdOctave)},
        {"size below 4", AnalysisRequest(1, 2, kThirdOctave)},
        {"half the size beyond the ring", AnalysisRequest(1, 131072, kThirdOctave)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyse, c.request.data(),
                                         static_cast<uint32_t>(c.request.size()), reply),
                  0u);
    }
    const std::vector<uint8_t> good = AnalysisRequest(1, kFftSize, kThirdOctave);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyse, good.data(), 10, nullptr), 0u);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyse, nullptr, 10, reply), 0u);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyse, good.data(), 10, reply), 9u);
    // Ten bytes hold the resolution code but its top byte, which reads as
    // 0; the request is answered from the bytes the block holds.
    std::vector<uint8_t> tenBytes = AnalysisRequest(1, kFftSize, static_cast<uint32_t>(-24));
    tenBytes.resize(10);
    tenBytes.shrink_to_fit();
    ASSERT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyse, tenBytes.data(), 10, reply), 9u);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyse, good.data(), 11, reply), 9u);

    // Switching: a short request or an index above 2 changes nothing.
    const uint8_t one[1] = {1};
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataAnalyserEnable, one, 1, nullptr), 0u);
    EXPECT_EQ(Enable(3, 1), 0u);
    for (uint32_t i = 0; i < kDspAnalyserCount; ++i) {
        EXPECT_EQ(context.analysers[i].enabled.load(), 0u);
        EXPECT_EQ(context.analyserDisabled[i].load(), 0);
    }

    // Without a format there is no ring to analyse.
    CTestEngine fresh;
    ASSERT_NE(fresh.get(), nullptr);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(fresh.get(), 0, kDataAnalyse, good.data(), 10, reply), 0u);
}

TEST(DspAnalyserExportsTest, CalcSpectrumUsesTheResolutionsGrid)
{
    constexpr int32_t kSize = 1024;
    constexpr uint32_t kRate = 48000;
    const std::vector<float> flat(kSize / 2 + 1, 1.0f);
    std::vector<float> bands(600, -1.0f);
    EXPECT_EQ(ZVDSPAPI_RTA_CalcSpectrum(flat.data(), kSize, bands.data(), kRate, 48, 1), 556u);
    EXPECT_NE(bands[554], -1.0f);
    EXPECT_EQ(bands[555], -1.0f);

    // Integrated over a flat spectrum of 1, a band holds its width in bins.
    std::fill(bands.begin(), bands.end(), -1.0f);
    EXPECT_EQ(ZVDSPAPI_RTA_CalcSpectrum(flat.data(), kSize, bands.data(), kRate, 5, 1), 12u);
    const std::vector<float>& edges = g_rtaBandTable.ForResolution(1).edges;
    const double bins = kSize / 2;
    for (size_t j = 0; j < 11; ++j) {
        const double a = std::min(bins, edges[j] * 2.0 * bins / kRate);
        const double b = std::min(bins, edges[j + 1] * 2.0 * bins / kRate);
        EXPECT_NEAR(bands[j], b - a, 1e-3 * (b - a) + 1e-6) << j;
    }
    EXPECT_EQ(bands[11], -1.0f);
}

TEST(DspAnalyserExportsTest, FFTToBandsOnTheCallersGrid)
{
    // Bins of 46.875 Hz; the centres sit on bins 4 and 8; P[k] = k.
    constexpr int32_t kBins = 512;
    std::vector<float> ramp(kBins + 1);
    for (int32_t k = 0; k <= kBins; ++k)
        ramp[k] = static_cast<float>(k);
    const float edges[3] = {100.0f, 300.0f, 500.0f};
    const float centres[2] = {187.5f, 375.0f};
    float bands[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(ZVDSPAPI_RTA_FFTToBands(ramp.data(), kBins, edges, centres, 3, bands, 48000, 0), 2u);
    EXPECT_FLOAT_EQ(bands[0], 4.0f);
    EXPECT_FLOAT_EQ(bands[1], 8.0f);
    EXPECT_EQ(bands[2], -1.0f);

    // The integral of a straight line is exact: (b^2 - a^2) / 2.
    EXPECT_EQ(ZVDSPAPI_RTA_FFTToBands(ramp.data(), kBins, edges, centres, 3, bands, 48000, 7), 2u);
    const double x[3] = {100.0 / 46.875, 300.0 / 46.875, 500.0 / 46.875};
    EXPECT_NEAR(bands[0], (x[1] * x[1] - x[0] * x[0]) / 2, 1e-4);
    EXPECT_NEAR(bands[1], (x[2] * x[2] - x[1] * x[1]) / 2, 1e-4);

    EXPECT_EQ(ZVDSPAPI_RTA_FFTToBands(nullptr, kBins, edges, centres, 3, bands, 48000, 1), 0u);
    EXPECT_EQ(ZVDSPAPI_RTA_FFTToBands(ramp.data(), kBins, edges, centres, 1, bands, 48000, 1), 0u);
}
