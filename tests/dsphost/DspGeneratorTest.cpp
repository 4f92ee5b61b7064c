// The test-signal generators as a host reaches them: switched through the
// parameter and data channel, written into the render path's blocks, and
// rebuilt by format changes.
#include "tests/dsphost/DspTestSupport.h"

#include "dsphost/realtime/AnalyserBandTables.h"
#include "dsphost/realtime/MinStdRandom.h"
#include "dsphost/realtime/PinkNoiseGenerator.h"
#include "dsphost/realtime/PolarityToneGenerator.h"
#include "dsphost/realtime/SineSweepGenerator.h"
#include "dsphost/realtime/SineWaveGenerator.h"
#include "zvdsplib/ProcessGlobals.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Parameter ids and data ids are numbered separately: -17 is pink noise on channel 0 when sent as
// a parameter and the sweep when sent as data, so a test must pair each constant with the matching
// call.
constexpr int32_t kParamPinkNoiseChannel0 = -17;
constexpr int32_t kDataPolarityTone = -21;
constexpr int32_t kDataSineSweep = -17;
constexpr int32_t kDataSineWave = -15;
constexpr int32_t kDataPinkNoiseAllChannels = -14;
constexpr int32_t kDataWhiteNoise = -13;
constexpr int32_t kDataOutputMeter = -3;
constexpr uint32_t kRate = 48000;
// A block lasts 512 / 48000 s, about 10.7 ms. The sample positions worked out in the tests, such
// as 960 lying in the second block, depend on this length and on kRate.
constexpr uint32_t kFrames = 512;

// Appends the low byte first, so 1000 (0x03E8) goes out as E8 03.
void PutU16(std::vector<uint8_t>& block, uint16_t value)
{
    block.push_back(static_cast<uint8_t>(value));
    block.push_back(static_cast<uint8_t>(value >> 8));
}

// The defaults form a request the engine accepts, so a test changes just the field it is about. On
// the wire it is 14 bytes: two single bytes and six 16-bit values.
struct SweepRequest {
    uint8_t on = 1;
    uint8_t channel = 0;
    uint16_t startHz = 20;
    uint16_t endHz = 20000;
    uint16_t durationMs = 1000;
    uint16_t leadInMs = 10;
    uint16_t tailMs = 10;
    uint16_t resolution = 3;

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> block = {on, channel};
        // The order of this list is the wire order. Writing value by value keeps the request
        // independent of how the struct is laid out in memory.
        for (uint16_t value : {startHz, endHz, durationMs, leadInMs, tailMs, resolution})
            PutU16(block, value);
        return block;
    }
};

// Five bytes, the third being zero: ToneRequest(1, 1, 2) gives 01 01 00 02 00. The length is that
// of one half of the burst, so the whole burst lasts twice as long.
std::vector<uint8_t> ToneRequest(uint8_t on, uint8_t channel, uint16_t halfLengthMs)
{
    std::vector<uint8_t> block = {on, channel, 0};
    PutU16(block, halfLengthMs);
    return block;
}

// Three bytes: SineRequest(1, 1000) gives 01 E8 03. A frequency of 0 is meaningful and leaves the
// current one in place.
std::vector<uint8_t> SineRequest(uint8_t mode, uint16_t frequency)
{
    std::vector<uint8_t> block = {mode};
    PutU16(block, frequency);
    return block;
}

class DspGeneratorTest : public DspStereoHostTest {
protected:

    // Passes no reply buffer. For the sweep and the tone the result is 0 whether the request was
    // taken or refused, so tests have to look at the context or at the rendered block to tell the
    // two apart.
    uint32_t Send(int32_t dataId, const std::vector<uint8_t>& request)
    {
        return ZVDSPAPI_ReadWriteData(engine.get(), 0, dataId, request.data(), static_cast<uint32_t>(request.size()),
                                      nullptr);
    }
    void Switch(int32_t dataId, uint8_t on) { Send(dataId, {on}); }

    // One block of distinct input samples through the render path.
    TestBlock Render()
    {
        // The input is the same for every call, and the block is processed in place with equal
        // input and output formats. IsInput relies on this to build the input again for
        // comparison.
        TestBlock block;
        block.FillDistinct(0x3, kFrames);
        const DspIOFormat format = MakeFormat(2, 0x3, kRate, kFrames);
        ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
        return block;
    }

    // Holds if the slot came through bit for bit. The mask and frame count must match those in
    // Render, or the rebuilt samples would not be the ones that went in.
    static bool IsInput(const TestBlock& block, int slot)
    {
        TestBlock input;
        input.FillDistinct(0x3, kFrames);
        return std::memcmp(block.samples[slot], input.samples[slot], sizeof(float) * kFrames) == 0;
    }

    // Compares as many samples as expected holds, so a shorter vector checks just the start of the
    // slot. The comparison is of bits, not values: a reference has to be produced by the same
    // operations in the same order, and even 0.0 against -0.0 would fail.
    static bool SameChannel(const TestBlock& block, int slot, const std::vector<float>& expected)
    {
        return std::memcmp(block.samples[slot], expected.data(), sizeof(float) * expected.size()) == 0;
    }
};

TEST_F(DspGeneratorTest, WhiteNoiseReplacesEveryChannelWithTheSharedSequence)
{
    Switch(kDataWhiteNoise, 1);
    // The sequence belongs to the process, not to the engine, so its state has to be read before
    // Render draws from it. Slot 0 then takes draws 1 to 512 and slot 1 draws 513 to 1024.
    uint32_t state = g_minStdRandomState.load();
    const TestBlock block = Render();

    // Channel after channel, one draw per sample.
    for (int slot = 0; slot < 2; ++slot)
        for (uint32_t i = 0; i < kFrames; ++i) {
            state = MinStdRandomNext(state);
            ASSERT_EQ(block.samples[slot][i], WhiteNoiseFromRandom(state)) << slot << " " << i;
            // The range is open below and closed above: a sample may be 1.0 but not -1.0.
            ASSERT_GT(block.samples[slot][i], -1.0f);
            ASSERT_LE(block.samples[slot][i], 1.0f);
        }

    Switch(kDataWhiteNoise, 0);
    // Switching off brings the input back at the next block, with nothing left of the noise.
    const TestBlock off = Render();
    EXPECT_TRUE(IsInput(off, 0) && IsInput(off, 1));
}

TEST_F(DspGeneratorTest, PinkNoiseOnAllChannelsContinuesOneStateAcrossChannels)
{
    Switch(kDataPinkNoiseAllChannels, 1);
    // The C library's sequence has nothing to do with it.
    std::srand(7);
    const TestBlock block = Render();

    PinkNoiseGenerator reference{};
    ResetPinkNoise(reference);
    // One generator makes 1024 samples in one run. The first 512 must turn up in slot 0 and the
    // rest in slot 1, which would fail if each channel had a state of its own or if the state
    // restarted between channels.
    std::vector<float> expected(2 * kFrames);
    GeneratePinkNoise(reference, expected.data(), 0, static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(SameChannel(block, 0, std::vector<float>(expected.begin(), expected.begin() + kFrames)));
    EXPECT_TRUE(SameChannel(block, 1, std::vector<float>(expected.begin() + kFrames, expected.end())));
    // Matching the reference would also succeed if both were silent, so the peak is checked by
    // itself: above zero and below full scale.
    float peak = 0.0f;
    for (int slot = 0; slot < 2; ++slot)
        for (uint32_t i = 0; i < kFrames; ++i)
            peak = std::max(peak, std::fabs(block.samples[slot][i]));
    EXPECT_GT(peak, 0.0f);
    EXPECT_LT(peak, 1.0f);

    Switch(kDataPinkNoiseAllChannels, 0);
    const TestBlock off = Render();
    EXPECT_TRUE(IsInput(off, 0) && IsInput(off, 1));
}

TEST_F(DspGeneratorTest, PinkNoiseOnChannelZeroSilencesTheRestAndBypassesTheEngine)
{
    // Room for a four-byte head and one float for each of eight channels. A stereo engine fills 4
    // + 4 * 2 = 12 bytes of it.
    uint8_t reply[4 + 4 * 8];
    // This block gives the output meter real peaks and the read below clears them. A peak of 0
    // later on then shows that the noise block was not metered, rather than that the meter had
    // never run.
    Render();
    ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataOutputMeter, nullptr, 0, reply);  // peaks to 0
    EXPECT_EQ(SetParameterByte(engine.get(), 0, kParamPinkNoiseChannel0, 1), 1u);
    // Forgets the block just rendered, so the checks on Process calls cover the blocks from here
    // on.
    Recorder().Reset();

    // Another engine's noise draws on a sequence of its own.
    CTestEngine other;
    const DspIOFormat format = MakeFormat(2, 0x3, kRate, kFrames);
    ZVDSPAPI_SetIOFormat(other.get(), &format, &format);
    SetParameterByte(other.get(), 0, kParamPinkNoiseChannel0, 1);
    TestBlock elsewhere;
    // The other engine renders between this engine's switch and its first block. Both must still
    // start at the beginning of the sequence, so a state shared by the engines would show up in
    // one of the two comparisons.
    ZVDSPAPI_Process(other.get(), &elsewhere.buffers, &format, &format);

    const TestBlock block = Render();
    PinkNoiseGenerator reference{};
    ResetPinkNoise(reference);
    std::vector<float> expected(kFrames);
    GeneratePinkNoise(reference, expected.data(), 0, kFrames);
    EXPECT_TRUE(SameChannel(block, 0, expected));
    EXPECT_TRUE(SameChannel(elsewhere, 0, expected));
    // The remaining channel is zeroed, not passed through: its distinct input samples must be
    // gone.
    EXPECT_TRUE(SameChannel(block, 1, std::vector<float>(kFrames, 0.0f)));
    // The block does not reach the platform module at all, and the meter below stays at 0 although
    // slot 0 carries noise.
    EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::Process).empty());
    ASSERT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataOutputMeter, nullptr, 0, reply), 4u + 4u * 2u);
    float peak;
    // Copied out because a float at an offset in a byte array can't be read through a cast
    // pointer. The first channel's peak follows the four-byte head.
    std::memcpy(&peak, reply + 4, sizeof(peak));
    EXPECT_EQ(peak, 0.0f);

    // It wins over the other generators.
    Switch(kDataWhiteNoise, 1);
    const TestBlock stillPink = Render();
    // Slot 1 is the telling one: white noise would fill it, while pink noise on channel 0 leaves
    // it silent. Slot 0 can't be compared with expected here because its noise has moved on by a
    // block.
    EXPECT_TRUE(SameChannel(stillPink, 1, std::vector<float>(kFrames, 0.0f)));
    Switch(kDataWhiteNoise, 0);

    // The result tells how many bytes were taken: 0 for the empty block, 1 for the switch that
    // follows.
    EXPECT_EQ(ZVDSPAPI_SetParameter(engine.get(), 0, kParamPinkNoiseChannel0, 0, nullptr, 0), 0u);
    EXPECT_EQ(SetParameterByte(engine.get(), 0, kParamPinkNoiseChannel0, 0), 1u);
    const TestBlock off = Render();
    EXPECT_TRUE(IsInput(off, 0) && IsInput(off, 1));
    // Of all blocks since the recorder was reset, just this last one went through the module.
    EXPECT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::Process).size(), 1u);
}

TEST_F(DspGeneratorTest, SineModeDrivesEachChannelWithItsOscillator)
{
    Send(kDataSineWave, SineRequest(1, 1000));
    const TestBlock block = Render();

    SineWaveGenerator reference{};
    CreateSineWave(reference, kRate);
    // The frequency is set after creation, since a newly created oscillator has the default one.
    SetSineWaveFrequency(reference, 1000, kRate);
    std::vector<float> expected(kFrames);
    GenerateSineWave(reference, expected.data(), 0, kFrames);
    EXPECT_TRUE(SameChannel(block, 0, expected));
    // Both slots match one reference because the two oscillators start at the same phase and have
    // the same frequency.
    EXPECT_TRUE(SameChannel(block, 1, expected));
    // 1000 Hz at 48 kHz: one cycle in 48 samples.
    for (uint32_t i = 0; i + 48 < kFrames; ++i)
        ASSERT_NEAR(block.samples[0][i + 48], block.samples[0][i], 1e-4f) << i;

    // A frequency of 0 switches the mode and keeps the oscillators' frequency.
    Send(kDataSineWave, SineRequest(0, 0));
    EXPECT_EQ(engine.Context().sineWaves[0].frequency, 1000);
    const TestBlock off = Render();
    EXPECT_TRUE(IsInput(off, 0) && IsInput(off, 1));

    Send(kDataSineWave, SineRequest(1, 440));
    // The request names no channel, so it has to reach all the oscillators.
    for (const SineWaveGenerator& sine : engine.Context().sineWaves)
        EXPECT_EQ(sine.frequency, 440);
    Send(kDataSineWave, SineRequest(0, 0));
}

TEST_F(DspGeneratorTest, SweepStartsWithItsBurstAndRisesFromTheStartBand)
{
    // 40 ms of lead-in at 48 kHz: 1920 samples, filled by a burst whose step
    // lies at sample 960, in the second block.
    SweepRequest request;
    request.leadInMs = 40;
    EXPECT_EQ(Send(kDataSineSweep, request.Bytes()), 0u);

    const float* edges = nullptr;
    uint32_t count = 0;
    // Code 3 selects the third-octave edges. It has to equal the request's resolution, or the
    // reference would sweep through other bands than the engine does.
    GetRTABands(g_rtaBandTable, 3, &edges, nullptr, &count);
    SineSweepGenerator sweep{};
    SetUpSineSweep(sweep, kRate, 20, 20000, 1000, 40.0f, 10.0f, 3, edges, static_cast<int32_t>(count));
    PolarityToneGenerator burst{};
    // The burst's half length is half the lead-in, 20 ms of 40, so its two halves of 960 samples
    // fill the 1920 samples exactly.
    SetPolarityTone(burst, kRate, 20.0f);
    // Five blocks are 2560 samples, enough to pass the end of the lead-in at sample 1920 and reach
    // the sine.
    for (int b = 0; b < 5; ++b) {
        const TestBlock block = Render();
        std::vector<float> expected(kFrames);
        GenerateSineSweep(sweep, expected.data(), 0, kFrames);
        // The position is read after the sweep has generated the block, and the burst then writes
        // over the sweep's output. Swapping these steps would change the block in which the
        // lead-in ends, and the comparison with the engine would fail there.
        const bool inLeadIn = sweep.position < sweep.leadInLength;
        if (inLeadIn)
            GeneratePolarityTone(burst, expected.data(), 0, kFrames);
        EXPECT_TRUE(SameChannel(block, 0, expected)) << b;
        EXPECT_TRUE(IsInput(block, 1)) << b;
        if (b == 0) {
            EXPECT_LT(block.samples[0][0], 0.0f);
        }
        if (b == 1) {
            // Sample 960 is index 448 of the second block. The burst jumps there from its negative
            // half to exactly 1.0.
            EXPECT_EQ(block.samples[0][960 - 512], 1.0f);
        }
        EXPECT_EQ(engine.Context().sweepStarted[0], 1);
    }
    // By the fifth block the sine runs, from the third-octave edge below 20 Hz.
    const int32_t startBand = engine.Context().sweeps[0].startBand;
    // The start band is the one that contains 20 Hz: its lower edge is at or below it and the next
    // edge above it. About 640 samples of sine, 13 ms of the 1000 ms sweep, have run by now, so
    // the frequency is still inside that band.
    EXPECT_LE(edges[startBand], 20.0f);
    EXPECT_GT(edges[startBand + 1], 20.0f);
    EXPECT_GE(engine.Context().sweeps[0].currentFrequency, edges[startBand]);
    EXPECT_LT(engine.Context().sweeps[0].currentFrequency, edges[startBand + 1]);

    // Stopping sends the whole request again with the on byte cleared; a shorter one would be
    // refused.
    request.on = 0;
    Send(kDataSineSweep, request.Bytes());
    EXPECT_EQ(engine.Context().sweepStarted[0], 0);
    const TestBlock stopped = Render();
    EXPECT_TRUE(IsInput(stopped, 0));
}

TEST_F(DspGeneratorTest, SweepRequestsOutsideTheirLimitsChangeNothing)
{
    SweepRequest reversed;
    reversed.startHz = 2000;
    reversed.endHz = 1000;
    SweepRequest noStart;
    noStart.startHz = 0;
    SweepRequest noDuration;
    noDuration.durationMs = 0;
    SweepRequest badChannel;
    // Channels run from 0 to 7, so 8 is the first one out of range.
    badChannel.channel = 8;
    SweepRequest aboveTheLastEdge;  // third-octave edges end at 22627 Hz
    // Just 1 Hz above the last edge, so no band contains the start. An end up there is allowed, as
    // the next test shows; a start is not.
    aboveTheLastEdge.startHz = 22628;
    aboveTheLastEdge.endHz = 24000;
    std::vector<uint8_t> shortRequest = SweepRequest{}.Bytes();
    // Leaves 13 of the 14 bytes.
    shortRequest.pop_back();
    for (const std::vector<uint8_t>& request :
         {reversed.Bytes(), noStart.Bytes(), noDuration.Bytes(), badChannel.Bytes(), aboveTheLastEdge.Bytes(),
          shortRequest}) {
        EXPECT_EQ(Send(kDataSineSweep, request), 0u);
        // Looks at all channels, since a request with a bad channel number might otherwise have
        // switched on a different one.
        for (uint32_t k = 0; k < kDspGeneratorChannelCount; ++k)
            EXPECT_EQ(engine.Context().sweepOn[k], 0);
        // A refused request must not be stored in part either: the end frequency still has its
        // default.
        EXPECT_EQ(engine.Context().sweeps[0].endFrequency, kSineSweepDefaultEndHz);
    }
    const TestBlock block = Render();
    EXPECT_TRUE(IsInput(block, 0) && IsInput(block, 1));
}

// An end above the last edge sweeps up to it: 20 Hz to 24 kHz at 48 kHz
// rises through the bands instead of holding at the lowest edge.
TEST_F(DspGeneratorTest, SweepToTheTopOfTheBandRises)
{
    SweepRequest request;
    request.endHz = 24000;
    request.leadInMs = 0;
    request.durationMs = 100;
    Send(kDataSineSweep, request.Bytes());
    // A reference into the live context, so the reads in the loop see what each Render has just
    // done.
    const SineSweepGenerator& sweep = engine.Context().sweeps[0];
    // The span reaches the end of the edge table when the requested end lies above the last edge.
    EXPECT_EQ(sweep.startBand + sweep.bandSpan, sweep.bandEdgeCount);
    EXPECT_GT(sweep.bandStep, 0.0);
    double previous = 0.0;
    // Nine blocks are 4608 samples, 96 ms. With no lead-in that stays within the 100 ms sweep, so
    // the frequency must be higher after each block; a tenth block would run past the end.
    for (int b = 0; b < 9; ++b) {
        Render();
        EXPECT_GT(sweep.currentFrequency, previous) << b;
        previous = sweep.currentFrequency;
    }
    EXPECT_GT(previous, 10000.0);
    request.on = 0;
    Send(kDataSineSweep, request.Bytes());
}

TEST_F(DspGeneratorTest, PolarityToneBurstsOnceAndSwitchesItselfOff)
{
    // 2 ms at 48 kHz: a half length of 96 samples, over at sample 192.
    EXPECT_EQ(Send(kDataPolarityTone, ToneRequest(1, 1, 2)), 0u);
    const TestBlock block = Render();

    PolarityToneGenerator reference{};
    SetPolarityTone(reference, kRate, 2.0f);
    TestBlock input;
    input.FillDistinct(0x3, kFrames);
    // Starts out as the input because the generator writes just the burst and leaves later samples
    // alone.
    std::vector<float> expected(input.samples[1], input.samples[1] + kFrames);
    // A result of 0 means the burst ended within this block, which is what makes the engine clear
    // toneOn.
    EXPECT_EQ(GeneratePolarityTone(reference, expected.data(), 0, kFrames), 0);
    EXPECT_TRUE(SameChannel(block, 1, expected));
    for (uint32_t i = 0; i < 96; ++i)
        ASSERT_LT(block.samples[1][i], 0.0f) << i;
    EXPECT_EQ(block.samples[1][96], 1.0f);
    // The burst writes one sample beyond its two halves: 0 to 95 are negative, 96 starts the
    // positive half, 192 is set to zero, and the input is back from 193.
    EXPECT_EQ(block.samples[1][192], 0.0f);
    EXPECT_EQ(block.samples[1][193], input.samples[1][193]);
    EXPECT_TRUE(IsInput(block, 0));
    EXPECT_EQ(engine.Context().toneOn[1], 0);
    // The started mark stays set after the tone has switched itself off, so it can't be used to
    // tell whether a tone is still running.
    EXPECT_EQ(engine.Context().toneStarted[1], 1);

    const TestBlock after = Render();
    EXPECT_TRUE(IsInput(after, 1));

    // Short requests and channels beyond the eighth are refused.
    EXPECT_EQ(Send(kDataPolarityTone, {1, 1, 0, 2}), 0u);
    EXPECT_EQ(Send(kDataPolarityTone, ToneRequest(1, 8, 2)), 0u);
    for (uint32_t k = 0; k < kDspGeneratorChannelCount; ++k)
        EXPECT_EQ(engine.Context().toneOn[k], 0);
}

TEST_F(DspGeneratorTest, ShortSwitchRequestsAreRefused)
{
    for (int32_t dataId : {kDataWhiteNoise, kDataPinkNoiseAllChannels, kDataSineWave})
        EXPECT_EQ(Send(dataId, {}), 0u) << dataId;
    // The mode byte is there but the frequency is cut in half. The request must be refused as a
    // whole, so neither the mode nor the frequency may change.
    EXPECT_EQ(Send(kDataSineWave, {1, 0xE8}), 0u);
    DspLibraryContext& context = engine.Context();
    EXPECT_EQ(context.whiteNoise.load(), 0);
    EXPECT_EQ(context.pinkNoiseAllChannels.load(), 0);
    EXPECT_EQ(context.sineMode.load(), 0);
    EXPECT_EQ(context.sineWaves[0].frequency, kSineWaveDefaultFrequency);
}

TEST_F(DspGeneratorTest, FormatChangesRebuildTheGeneratorsAndKeepTheSwitches)
{
    Send(kDataSineWave, SineRequest(1, 440));
    SweepRequest request;
    request.endHz = 5000;
    Send(kDataSineSweep, request.Bytes());
    // A request with the on byte clear, so no tone is running when the format changes.
    Send(kDataPolarityTone, ToneRequest(0, 2, 7));

    const DspIOFormat format = MakeFormat(2, 0x3, 44100);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    DspLibraryContext& context = engine.Context();
    // What survives a format change is whether a generator is on, not how it was set up: the 440
    // Hz and the 5000 Hz end are replaced by the defaults checked below.
    EXPECT_EQ(context.sineMode.load(), 1);
    EXPECT_EQ(context.sweepOn[0], 1);
    for (const SineWaveGenerator& sine : context.sineWaves) {
        EXPECT_EQ(sine.sampleRate, 44100);
        EXPECT_EQ(sine.frequency, kSineWaveDefaultFrequency);
        EXPECT_EQ(sine.phase, 0.0);
    }
    for (const SineSweepGenerator& sweep : context.sweeps) {
        EXPECT_EQ(sweep.sampleRate, 44100);
        EXPECT_EQ(sweep.endFrequency, kSineSweepDefaultEndHz);
        EXPECT_EQ(sweep.resolutionCode, kSineSweepDefaultResolution);
        EXPECT_EQ(sweep.currentFrequency, 20.0);
    }
    for (const PolarityToneGenerator& tone : context.polarityTones)
        EXPECT_EQ(tone.halfLength, 4410);
    Send(kDataSineWave, SineRequest(0, 0));
    request.on = 0;
    Send(kDataSineSweep, request.Bytes());

    // Component -1 gives the oscillators a new rate and keeps their frequency.
    Send(kDataSineWave, SineRequest(0, 440));
    // The two rates differ on purpose: the checks below show that the first one, 32000, is used
    // and not 16000.
    ZVDSPAPI_CreateComponent(engine.get(), 0, -1, 32000, 16000);
    for (const SineWaveGenerator& sine : context.sineWaves) {
        EXPECT_EQ(sine.sampleRate, 32000);
        EXPECT_EQ(sine.frequency, 440);
    }
    EXPECT_EQ(context.sampleRate, 32000u);
}
}
