// ZVDSPAPI_Record and its measurements against known signals: capture into
// a client's buffers, the polarity of a channel, and the distortion along a
// sweep played by the render path and heard back through a loop that stands
// for a loudspeaker and a microphone.
#include "tests/dsphost/DspTestSupport.h"

#include "dsphost/BiquadRunner.h"
#include "dsphost/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {
// These ids go to ZVDSPAPI_ReadWriteData as the data id, through SendData except for the meter,
// which is read with no request at all.
constexpr int32_t kDataPolarityResult = -22;
constexpr int32_t kDataPolarityTone = -21;
constexpr int32_t kDataSweepBands = -20;
constexpr int32_t kDataCaptureStop = -19;
constexpr int32_t kDataCaptureSetUp = -18;
constexpr int32_t kDataSineSweep = -17;
constexpr int32_t kDataRecordMeter = -1;
// Negative on purpose: the counted samples start at 1 and only rise, so a captured sample can't be
// mistaken for an untouched place.
constexpr float kSentinel = -7.0f;

PackedBytes SweepRequest(uint16_t startHz, uint16_t endHz, uint16_t durationMs, uint16_t leadInMs, uint16_t tailMs)
{
    // The request is 14 bytes: two single bytes, then six 16-bit fields with the low byte first.
    // Order and widths are the format, so a field can't be moved or widened here alone.
    PackedBytes request;
    request.U8(1).U8(0).U16(startHz).U16(endHz).U16(durationMs).U16(leadInMs).U16(tailMs).U16(3);
    return request;
}

// What -20 reports for a channel.
struct SweepBands {
    uint32_t limit;
    uint32_t current;
    // An address taken from the reply, so the floats are read in place and not copied. The tests
    // read them only while the engine still exists.
    const float* results;
};

SweepBands ReadSweepBands(DspEngineHandle handle, uint8_t channel)
{
    // The reply holds limit at byte 0, current at 4 and a 64-bit address at 8. It starts zeroed,
    // so if a refused request writes nothing, limit is 0 and loops over the bands don't touch the
    // null pointer.
    uint8_t reply[16] = {};
    EXPECT_EQ(SendData(handle, kDataSweepBands, PackedBytes().U8(channel), reply), 16u);
    return {ReadAt<uint32_t>(reply, 0), ReadAt<uint32_t>(reply, 4),
            reinterpret_cast<const float*>(static_cast<uintptr_t>(ReadAt<uint64_t>(reply, 8)))};
}

// A client's capture buffers, each followed by sentinels, and their flags.
struct CaptureBuffers {
    // The four extra floats per buffer and the extra flag are never announced to the engine, so a
    // write past either end shows up as a changed guard value.
    CaptureBuffers(int count, uint32_t length) : samples(count, std::vector<float>(length + 4, kSentinel)), filled(count + 1, 0)
    {
        filled.back() = 0xAA;
    }

    // One entry for record channel 0, then the length when given.
    PackedBytes Request(bool oneShot, bool withLength, uint32_t length) const
    {
        PackedBytes request;
        // With three buffers and a length the request takes 3 + 3 * 8 + 8 + 1 + 4 = 40 bytes, and
        // 36 without the length. It carries raw addresses, so the vectors must neither be resized
        // nor destroyed while a capture may still write to them.
        request.U8(1).U8(0).U8(static_cast<uint8_t>(samples.size()));
        for (const std::vector<float>& buffer : samples)
            request.Address(buffer.data());
        request.Address(filled.data()).U8(oneShot ? 1 : 0);
        if (withLength)
            request.U32(length);
        return request;
    }

    bool Untouched() const
    {
        // Covers the four guard floats too, but not the flags. Exact comparison works because the
        // sentinel is stored and never computed.
        for (const std::vector<float>& buffer : samples)
            for (float x : buffer)
                if (x != kSentinel)
                    return false;
        return true;
    }

    std::vector<std::vector<float>> samples;
    std::vector<uint8_t> filled;
};

class DspRecordTest : public DspStereoHostTest {
protected:
    // Blocks of one channel whose samples count up from 1, at the record rate.
    void RecordCountingBlocks(DspEngineHandle handle, int blocks, uint32_t frames)
    {
        const DspIOFormat mono = MakeFormat(1, 0x4, 16000, frames);
        for (int b = 0; b < blocks; ++b) {
            // A new block each time, since the record path may change the samples in place, as the
            // loopback's check after recording allows for.
            TestBlock block;
            for (uint32_t i = 0; i < frames; ++i)
                block.samples[0][i] = static_cast<float>(counted + i + 1);
            // The count runs on across calls within one test, so a second call continues the
            // numbering and any sample tells its place in the whole stream.
            counted += frames;
            ZVDSPAPI_Record(handle, &block.buffers, &mono);
        }
    }

    uint32_t counted = 0;
};

// The render path's channel 0, clipped when asked, through a second-order
// high-pass at 100 Hz that stands for loudspeaker and microphone (or a plain
// wire), and a delay, into the record path's channel 0.
class CLoopback {
public:
    // The line starts with as many zeros as the delay. Without the high-pass, speaker stays a
    // pass-through, so the same Run code serves as a plain wire.
    CLoopback(bool highPass, float clip, uint32_t delay) : clip(clip), line(delay, 0.0f)
    {
        if (highPass)
            DesignHighPass(&speaker, 100.0, 0.7071, 48000.0);
        // state points into this same object, so a CLoopback has to stay where it was built.
        state.coefficients = &speaker;
    }

    // Filter state and delay line live on between calls, so two runs in a row make one unbroken
    // stream, which lets a test look at the bands midway.
    void Run(DspEngineHandle handle, int blocks)
    {
        const DspIOFormat stereo = MakeFormat(2, 0x3, 48000);
        const DspIOFormat mono = MakeFormat(1, 0x4, 48000);
        for (int b = 0; b < blocks; ++b) {
            TestBlock render;
            // The block goes in silent, so what channel 0 holds afterwards was put there by the
            // render path. It is processed in place.
            ZVDSPAPI_Process(handle, &render.buffers, &stereo, &stereo);
            TestBlock recorded;
            for (uint32_t i = 0; i < 512; ++i) {
                const float x = std::clamp(render.samples[0][i], -clip, clip);
                // Pushing before reading the front keeps the line at its starting length: with a
                // delay of 100, the value read is the one pushed 100 samples earlier, and with a
                // delay of 0 it would be the current one.
                line.push_back(ProcessBiquad(&state, x));
                recorded.samples[0][i] = line.front();
                line.erase(line.begin());
            }
            ZVDSPAPI_Record(handle, &recorded.buffers, &mono);
            for (uint32_t i = 0; i < 512; ++i)
                finite = finite && std::isfinite(recorded.samples[0][i]);
        }
    }

    bool finite = true;

private:
    float clip;
    std::vector<float> line;
    BiquadCoefficients speaker = kBiquadPassThrough;
    BiquadState state;
};

// The mean of the band results measured so far.
double MeanRatio(const SweepBands& bands, uint32_t first)
{
    double sum = 0.0;
    for (uint32_t b = first; b < bands.current; ++b)
        sum += bands.results[b];
    // The test comes before the unsigned subtraction and the division, so a sweep that measured
    // nothing gives 0.0 instead of dividing by zero.
    return bands.current > first ? sum / (bands.current - first) : 0.0;
}
}

TEST_F(DspRecordTest, OneShotCaptureFillsItsBuffersInTurnAndStops)
{
    constexpr uint32_t kLength = 300;
    CaptureBuffers client(3, kLength);
    EXPECT_EQ(SendData(engine.get(), kDataCaptureSetUp, client.Request(true, true, kLength)), 0u);
    EXPECT_EQ(engine.Context().captureFlags.load(), kCaptureActive);
    // 1280 samples for 900 places, so the capture has to end by itself. Buffers also change in the
    // middle of a block: sample 301, the first of the second buffer, sits at index 44 of the
    // second block.
    RecordCountingBlocks(engine.get(), 5, 256);

    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        for (uint32_t i = 0; i < kLength; ++i)
            ASSERT_EQ(client.samples[b][i], static_cast<float>(b * kLength + i + 1)) << i;
        for (uint32_t i = kLength; i < kLength + 4; ++i)
            ASSERT_EQ(client.samples[b][i], kSentinel);
        EXPECT_EQ(client.filled[b], 1);
    }
    EXPECT_EQ(client.filled[3], 0xAA);
    // A deep copy of the contents, against which two more blocks of higher numbers would show any
    // late write.
    const CaptureBuffers before = client;
    RecordCountingBlocks(engine.get(), 2, 256);
    EXPECT_EQ(client.samples, before.samples);

    EXPECT_EQ(SendData(engine.get(), kDataCaptureStop, PackedBytes()), 0u);
    EXPECT_EQ(engine.Context().captureFlags.load(), 0);
    EXPECT_EQ(engine.Context().captures[0].active, 0u);
}

TEST_F(DspRecordTest, LoopingCaptureWraps)
{
    constexpr uint32_t kLength = 200;
    CaptureBuffers client(2, kLength);
    SendData(engine.get(), kDataCaptureSetUp, client.Request(false, true, kLength));
    RecordCountingBlocks(engine.get(), 5, 256);

    // Each place holds the last sample that reached it.
    std::vector<std::vector<float>> expected(2, std::vector<float>(kLength + 4, kSentinel));
    // The two buffers form a ring of 400 places. After 1280 samples, three rounds are complete and
    // 80 samples of the fourth are in, so buffer 0 begins with 1201 to 1280 and goes on with 881
    // to 1000, while buffer 1 holds 1001 to 1200.
    for (uint32_t s = 0; s < 5 * 256; ++s)
        expected[(s / kLength) % 2][s % kLength] = static_cast<float>(s + 1);
    EXPECT_EQ(client.samples, expected);
    // The flag is still set although buffer 0 is partly overwritten again by the fourth round.
    EXPECT_EQ(client.filled[0], 1);
    EXPECT_EQ(client.filled[1], 1);
    EXPECT_EQ(client.filled[2], 0xAA);
}

TEST_F(DspRecordTest, CaptureRequestsThatCaptureLessOrNothing)
{
    // Without the length no buffer could fill: nothing is captured.
    CaptureBuffers client(2, 100);
    SendData(engine.get(), kDataCaptureSetUp, client.Request(true, false, 0));
    EXPECT_EQ(engine.Context().captures[0].active, 1u);
    RecordCountingBlocks(engine.get(), 2, 256);
    EXPECT_TRUE(client.Untouched());

    // An entry for record channel 5 ends the entries that capture, and
    // writes nothing beyond the four records; the length after it still
    // counts for those before.
    CaptureBuffers second(1, 100);
    PackedBytes request;
    request.U8(2).U8(1).U8(1).Address(second.samples[0].data()).Address(second.filled.data()).U8(1);
    request.U8(5).U8(1).Address(client.samples[0].data()).Address(client.filled.data()).U8(1).U32(100);
    const DspLibraryContext& context = engine.Context();
    const auto* beyond = reinterpret_cast<const unsigned char*>(std::end(context.captures));
    const std::vector<unsigned char> before(beyond, reinterpret_cast<const unsigned char*>(&context + 1));
    SendData(engine.get(), kDataCaptureSetUp, request);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), beyond));
    EXPECT_EQ(context.captures[0].active, 0u);
    EXPECT_EQ(context.captures[1].active, 1u);
    EXPECT_EQ(context.captures[1].bufferLength, 100u);
    for (int k = 2; k < 4; ++k)
        EXPECT_EQ(context.captures[k].active, 0u);

    // Eight buffers are refused too.
    PackedBytes eight;
    eight.U8(1).U8(0).U8(8);
    for (int b = 0; b < 8; ++b)
        eight.Address(client.samples[0].data());
    eight.Address(client.filled.data()).U8(1).U32(100);
    SendData(engine.get(), kDataCaptureSetUp, eight);
    for (const RecordCapture& capture : context.captures)
        EXPECT_EQ(capture.active, 0u);

    // An address of 0, of a buffer or of the flags, is refused at set-up:
    // the record thread would write through it.
    for (const bool nullFlags : {false, true}) {
        SCOPED_TRACE(nullFlags ? "null flags" : "null buffer");
        PackedBytes nulls;
        nulls.U8(1).U8(0).U8(2).Address(client.samples[0].data());
        if (nullFlags)
            nulls.Address(client.samples[1].data()).Address(nullptr);
        else
            nulls.Address(nullptr).Address(client.filled.data());
        nulls.U8(1).U32(100);
        SendData(engine.get(), kDataCaptureSetUp, nulls);
        for (const RecordCapture& capture : context.captures)
            EXPECT_EQ(capture.active, 0u);
        RecordCountingBlocks(engine.get(), 2, 256);
    }
}

TEST_F(DspRecordTest, PolarityOfABurstsFirstEdge)
{
    struct Case {
        const char* what;
        float first, second;
        int32_t polarity;
    };
    // Silence comes last, right after a case that reported -1, so its 0 also shows that an earlier
    // result doesn't linger.
    const Case cases[] = {{"a positive spike, then a smaller negative one", 0.8f, -0.3f, 1},
                          {"its mirror image", -0.8f, 0.3f, -1},
                          {"silence", 0.0f, 0.0f, 0}};
    const DspIOFormat stereo = MakeFormat(2, 0x3, 16000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackedBytes tone;
        tone.U8(1).U8(1).U8(0).U16(10);
        // Sent anew for every case, because finding an edge clears the detector, as the check on
        // toneDetector below shows.
        EXPECT_EQ(SendData(engine.get(), kDataPolarityTone, tone), 0u);
        EXPECT_EQ(engine.Context().toneDetector[1], 1);
        // Two delay lengths (10 ms each at the render rate) of silence first.
        for (int b = 0; b < 4; ++b) {
            TestBlock block;
            // Three silent blocks of 512 frames at 16 kHz last 96 ms. The larger spike leads by
            // ten samples, and its sign is the expected answer.
            if (b == 3) {
                block.samples[1][100] = c.first;
                block.samples[1][110] = c.second;
            }
            ZVDSPAPI_Record(engine.get(), &block.buffers, &stereo);
        }
        uint8_t reply[4] = {};
        EXPECT_EQ(SendData(engine.get(), kDataPolarityResult, PackedBytes().U8(1), reply), 4u);
        EXPECT_EQ(ReadAt<int32_t>(reply, 0), c.polarity);
        EXPECT_EQ(engine.Context().toneDetector[1], c.polarity == 0 ? 1 : 0);
        // Channel 0 stayed silent and was not asked for, so its result must not pick up channel
        // 1's.
        EXPECT_EQ(engine.Context().polarityResult[0].load(), 0);
    }
    uint8_t reply[4] = {};
    EXPECT_EQ(SendData(engine.get(), kDataPolarityResult, PackedBytes().U8(8), reply), 0u);
    EXPECT_EQ(SendData(engine.get(), kDataPolarityResult, PackedBytes(), reply), 0u);
}

TEST_F(DspRecordTest, LoopbackFindsTheSweepAndMeasuresItsBands)
{
    CTestEngine::Options options;
    // Both paths run at 48 kHz, so CLoopback can hand over samples one for one without resampling.
    options.recordSampleRate = 48000;
    struct Run {
        const char* what;
        bool highPass;
        float clip;
        bool detected;
        double meanRatio = 0.0;
    };
    Run runs[] = {{"through the loudspeaker", true, 2.0f, true},
                  {"clipped at 0.3", true, 0.3f, true},
                  {"over a plain wire", false, 2.0f, false}};
    for (Run& run : runs) {
        SCOPED_TRACE(run.what);
        // An engine of its own for each run, so no bands or detection carry over. The fixture sets
        // a format only for its own engine, so this one needs the call below.
        CTestEngine loop(options);
        ASSERT_NE(loop.get(), nullptr);
        const DspIOFormat stereo = MakeFormat(2, 0x3, 48000);
        ZVDSPAPI_SetIOFormat(loop.get(), &stereo, &stereo);
        EXPECT_EQ(SendData(loop.get(), kDataSineSweep, SweepRequest(100, 10000, 1000, 200, 100)), 0u);
        const SweepBands start = ReadSweepBands(loop.get(), 0);
        EXPECT_EQ(start.limit, 34u);  // third-octave edges, less one
        EXPECT_EQ(start.current, 10u);  // the edge below 100 Hz
        for (uint32_t b = 0; b < start.limit; ++b)
            ASSERT_EQ(start.results[b], 1.0f);

        CLoopback loopback(run.highPass, run.clip, 100);
        // 60 blocks last 640 ms, inside the sweep after its 200 ms lead-in. The 80 that follow
        // bring the total to about 1493 ms, past the 1300 ms of lead-in, sweep and tail.
        loopback.Run(loop.get(), 60);
        const uint32_t midway = ReadSweepBands(loop.get(), 0).current;
        loopback.Run(loop.get(), 80);
        const SweepBands bands = ReadSweepBands(loop.get(), 0);
        EXPECT_TRUE(loopback.finite);
        EXPECT_EQ(loop.Context().measuring[0], run.detected ? 1 : 0);
        if (run.detected) {
            EXPECT_GT(midway, start.current);
            EXPECT_GT(bands.current, midway);
            EXPECT_GE(bands.current, 28u);
        } else {
            // With no band measured, MeanRatio returns 0.0 for this run, and the comparisons after
            // the loop leave it out.
            EXPECT_EQ(bands.current, start.current);
        }
        run.meanRatio = MeanRatio(bands, start.current);
    }
    // The notch leaves little of a clean sweep, and much of a clipped one.
    EXPECT_LT(runs[0].meanRatio, 0.05);
    EXPECT_GT(runs[1].meanRatio, 5.0 * runs[0].meanRatio);
}

TEST_F(DspRecordTest, SweepBeyondHalfTheRecordRateStaysFinite)
{
    // Recorded at 16 kHz, a sweep up to 20 kHz passes 8 kHz.
    EXPECT_EQ(SendData(engine.get(), kDataSineSweep, SweepRequest(1000, 20000, 300, 40, 20)), 0u);
    const DspIOFormat mono = MakeFormat(1, 0x4, 16000);
    bool finite = true;
    for (int b = 0; b < 40; ++b) {
        TestBlock block;
        if (b == 3) {
            block.samples[0][50] = 1.0f;  // the burst's edge
            block.samples[0][53] = -0.5f;
        } else if (b > 3) {
            // The phase counts frames over all blocks, so the sine has no jumps at block borders.
            // At 0.4 radians per sample and 16 kHz it lies near 1019 Hz.
            for (uint32_t i = 0; i < 512; ++i)
                block.samples[0][i] = 0.5f * std::sin(0.4f * static_cast<float>(b * 512 + i));
        }
        ZVDSPAPI_Record(engine.get(), &block.buffers, &mono);
        for (uint32_t i = 0; i < 512; ++i)
            finite = finite && std::isfinite(block.samples[0][i]);
    }
    EXPECT_EQ(engine.Context().measuring[0], 1);
    // Proves that the sweep really went past half the record rate; otherwise the finite checks
    // would say nothing about that range.
    EXPECT_GT(engine.Context().recordSweeps[0].currentFrequency, 8000.0);
    EXPECT_TRUE(finite);
    const SweepBands bands = ReadSweepBands(engine.get(), 0);
    for (uint32_t b = 0; b < bands.limit; ++b)
        EXPECT_TRUE(std::isfinite(bands.results[b])) << b;
    // Room for eight floats after the first four bytes; only 8 bytes come back here, with the
    // value at offset 4.
    uint8_t reply[4 + 4 * 8] = {};
    ASSERT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, kDataRecordMeter, nullptr, 0, reply), 8u);
    EXPECT_TRUE(std::isfinite(ReadAt<float>(reply, 4)));
    // Channels beyond the eight have no measurement.
    EXPECT_EQ(SendData(engine.get(), kDataSweepBands, PackedBytes().U8(8), reply), 0u);
}

TEST_F(DspRecordTest, UnderAStopRequestOnlyTheTimingRuns)
{
    DspLibraryContext& context = engine.Context();
    context.record.stopRequest.store(1);
    const uint64_t timed = context.recordTiming.framesTimed;
    TestBlock block;
    block.FillDistinct();
    // The copy has its own samples, so changes that Record makes in block can't reach it.
    const TestBlock original = block;
    const DspIOFormat stereo = MakeFormat(2, 0x3, 16000, 256);
    ZVDSPAPI_Record(engine.get(), &block.buffers, &stereo);
    EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::Record).empty());
    EXPECT_TRUE(block.SameSamples(original));
    // Timing counts the block's 256 frames although the module double was never called and the
    // samples are unchanged.
    EXPECT_EQ(context.recordTiming.framesTimed, timed + 256);
    EXPECT_EQ(context.record.busy.load(), 0);
    context.record.stopRequest.store(0);
    // With the request cleared, the same block reaches the module once, so the silence before was
    // due to the request and not to the set-up.
    ZVDSPAPI_Record(engine.get(), &block.buffers, &stereo);
    EXPECT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::Record).size(), 1u);
}
