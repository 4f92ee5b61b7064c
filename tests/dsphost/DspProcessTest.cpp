// The real-time paths: ZVDSPAPI_Process and ZVDSPAPI_Record around a
// platform module double.
#include "tests/dsphost/DspTestSupport.h"

#include <windows.h>
#include <xmmintrin.h>

#include <cstring>
#include <utility>

namespace {
// Runs blocks of samples through the process and record entries and compares them with a copy
// taken before the call or with values worked out by hand. The module double logs its calls and
// can add an offset to the samples, so a test can tell whether the engine ran and on which
// samples. Engine state such as frame counters, stop requests and busy flags is read and set
// directly through the library context.
class DspProcessTest : public DspHostTest {
protected:
    // The weight at which a side channel is added to left or right. Centre and low-frequency
    // channels use 0.5 instead.
    static constexpr float kFold = 0.7083f;
};

}

TEST_F(DspProcessTest, RunsTheEngineOnTheConfiguredFormats)
{
    DoubleBehaviour behaviour;
    // The offset marks the samples that the double has touched.
    behaviour.processOffset = 0.25f;
    Recorder().SetBehaviour(kFloatModule, behaviour);
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    // Carries no frame count of 100; that comes only with the block's own format below, and the
    // engine must still see it.
    const DspIOFormat configured = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &configured, &configured);

    TestBlock block;
    block.FillDistinct(0x3, 100);
    const TestBlock original = block;
    const DspIOFormat blockFormat = MakeFormat(2, 0x3, 48000, 100);
    // The floating-point control word belongs to the calling thread, so it must be the same after
    // the call even though the engine runs under a different one.
    const uint32_t before = _mm_getcsr();
    ZVDSPAPI_Process(engine.get(), &block.buffers, &blockFormat, &blockFormat);
    EXPECT_EQ(_mm_getcsr(), before);

    const std::vector<DoubleCall> calls = Recorder().Calls(kFloatModule, DoubleEntry::Process);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handle, engine.get());
    // Flush-to-zero (0x8000), denormals-are-zero (0x0040) and the masked underflow exception
    // (0x0800) are all on while the engine runs, so tiny values neither slow it down nor trap.
    EXPECT_EQ(calls[0].controlWord & 0x8840u, 0x8840u);
    // The stored formats go to the engine, with this block's frame count.
    EXPECT_EQ(calls[0].formats[0].framesPerBlock, 100u);
    EXPECT_EQ(calls[0].formats[1].framesPerBlock, 100u);
    // The count is written into the stored format itself, not just into a copy handed to the
    // engine.
    EXPECT_EQ(engine.Context().storedOut.framesPerBlock, 100u);
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(block.samples[slot][0], original.samples[slot][0] + 0.25f);
        EXPECT_EQ(block.samples[slot][99], original.samples[slot][99] + 0.25f);
        // The first sample past the block's 100 frames must not get the offset.
        EXPECT_EQ(block.samples[slot][100], 0.0f);
    }
    // The third slot lies outside the two configured channels.
    EXPECT_EQ(block.samples[2][0], original.samples[2][0]);
    EXPECT_EQ(engine.Context().processedFrames, 100u);
    EXPECT_EQ(block.buffers.silence, 0u);
}

TEST_F(DspProcessTest, BlocksThatCannotBeProcessed)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    const DspIOFormat configured = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &configured, &configured);

    struct Case {
        const char* what;
        uint32_t frames;
        bool ready;
        bool stopRequested;
        bool silenced;  // else passed through unchanged
        int64_t counted;
    };
    // Refused blocks still move the frame counter. The count 0xFFFFFFFF is taken as -1, so the
    // counter goes from 1000 to 999 and no sample is touched.
    const Case cases[] = {
        {"more than 512 frames", 513, true, false, true, 513},
        {"a frame count that is negative as a signed number", 0xFFFFFFFFu, true, false, false, -1},
        {"library not ready", 64, false, false, true, 64},
        {"stop requested", 64, true, true, false, 64},
    };
    // One engine serves all cases, so the call log, the counter and both flags are set afresh each
    // time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        context.processedFrames = 1000;
        context.ready.store(c.ready ? 1 : 0);
        context.process.stopRequest.store(c.stopRequested ? 1 : 0);
        TestBlock block;
        block.FillDistinct(0x3, TestBlock::kFrames);
        const TestBlock original = block;
        const DspIOFormat format = MakeFormat(2, 0x3, 48000, c.frames);
        ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
        if (c.silenced) {
            // Silence covers the block's frames and no more: with 64 frames, samples 0 to 63
            // become zero and sample 64 keeps its value.
            for (int slot = 0; slot < 2; ++slot)
                for (uint32_t i = 0; i < TestBlock::kFrames; ++i)
                    ASSERT_EQ(block.samples[slot][i], i < c.frames ? 0.0f : original.samples[slot][i]);
        } else {
            EXPECT_TRUE(block.SameSamples(original));
        }
        EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::Process).empty());
        EXPECT_EQ(context.processedFrames, static_cast<uint64_t>(1000 + c.counted));
        // The early exits must release the busy mark too.
        EXPECT_EQ(context.process.busy.load(), 0);
    }
    context.ready.store(1);
    context.process.stopRequest.store(0);
}

TEST_F(DspProcessTest, SilenceFlagAfterMoreThanASecond)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    // No frame count is given, and the block counts below work out to 512 frames for each call.
    const DspIOFormat format = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    TestBlock block;
    block.Fill(0, 1e-6f);  // at the threshold: still silence
    // 93 blocks are 47616 frames, 94 are 48128.
    for (int i = 0; i < 93; ++i)
        ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    EXPECT_EQ(block.buffers.silence, 0u);
    ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    EXPECT_EQ(block.buffers.silence, 1u);
    // A single sample, the last one of the second channel, ends the run. It is negative, so the
    // comparison is on magnitude, and the flag drops in the same block.
    block.samples[1][511] = -2e-6f;
    ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    EXPECT_EQ(block.buffers.silence, 0u);
    EXPECT_EQ(engine.Context().silentFrames, 0u);

    // Hours of silence do not turn the flag off again.
    block.samples[1][511] = 0.0f;
    // Adding 512 gives 0x80000100, which would be negative if the counter were compared as a
    // signed number.
    engine.Context().silentFrames = 0x7FFFFF00u;
    ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    EXPECT_EQ(block.buffers.silence, 1u);
    // Adding 512 would wrap to 0x100 and look like a fresh start; the counter stops at its maximum
    // instead.
    engine.Context().silentFrames = 0xFFFFFF00u;
    ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    EXPECT_EQ(block.buffers.silence, 1u);
    EXPECT_EQ(engine.Context().silentFrames, 0xFFFFFFFFu);
}

// The block's layout is folded into the configured input layout before the
// engine runs (the engine here leaves the samples alone). Slot k of a
// speaker that the block has holds k + 1; the others hold silence.
TEST_F(DspProcessTest, FoldsTheBlockIntoTheConfiguredLayout)
{
    struct Case {
        const char* what;
        uint32_t blockMask;
        uint32_t configuredMask;
        float expected[8];
    };
    const float c = 3, lfe = 4, ls = 7, rs = 8;
    // For the second case the left slot gets 1 + 0.7083 * 7 + 1.5 + 2 = 9.4581. In the third the
    // target has its own centre and low-frequency speakers, so only the side is added: 5.9581.
    // Source slots keep their values after being folded. With no target layout, right is added to
    // left, giving 3.
    const Case cases[] = {
        {"same layout", 0x3, 0x3, {1, 2, 0, 0, 0, 0, 0, 0}},
        {"5.1 with sides into stereo", 0x60F, 0x3,
         {1 + kFold * ls + 0.5f * c + 0.5f * lfe, 2 + kFold * rs + 0.5f * c + 0.5f * lfe, c, lfe, 0, 0, ls, rs}},
        {"5.1 with sides into 5.1 with backs", 0x60F, 0x3F, {1 + kFold * ls, 2 + kFold * rs, c, lfe, 0, 0, ls, rs}},
        {"stereo into centre only", 0x3, 0x4, {1, 2, 1 + 2, 0, 0, 0, 0, 0}},
        {"no target layout", 0x3F, 0, {1 + 2, 2, 3, 4, 5, 6, 0, 0}},
    };
    // Slot numbers do not follow the bit positions: slots 6 and 7 are the side speakers at 0x200
    // and 0x400, with the bits between skipped.
    const uint32_t slotSpeakers[8] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        CTestEngine engine;
        ASSERT_NE(engine.get(), nullptr);
        const DspIOFormat configured = MakeFormat(2, test.configuredMask, 48000);
        ZVDSPAPI_SetIOFormat(engine.get(), &configured, &configured);
        TestBlock block;
        for (int slot = 0; slot < DspSlot_Count; ++slot)
            block.Fill(slot, (test.blockMask & slotSpeakers[slot]) ? static_cast<float>(slot + 1) : 0.0f, 16);
        // The channel count stays at 2 even for masks with six speakers, so the expected values
        // rest on the mask alone.
        const DspIOFormat in = MakeFormat(2, test.blockMask, 48000, 16);
        const DspIOFormat out = MakeFormat(2, 0x3, 48000, 16);
        ZVDSPAPI_Process(engine.get(), &block.buffers, &in, &out);
        for (int slot = 0; slot < DspSlot_Count; ++slot)
            EXPECT_FLOAT_EQ(block.samples[slot][15], test.expected[slot]) << "slot " << slot;
    }
}

// The configured layout's frame count is the input block's; the buffers are
// only sure to hold the output's. The fold takes the smaller, and a null
// slot is left out.
TEST_F(DspProcessTest, FoldsOverTheShorterFrameCountAndSkipsNullSlots)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    const DspIOFormat configured = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &configured, &configured);
    TestBlock block;
    block.FillDistinct(0x60F, TestBlock::kFrames);
    const TestBlock original = block;
    // The left channel of the 5.1 to stereo fold: left, side left, centre and low-frequency.
    const auto folded = [&](int i) {
        return original.samples[0][i] + kFold * original.samples[6][i] + 0.5f * original.samples[2][i] +
               0.5f * original.samples[3][i];
    };
    // Input frames, output frames: either may be the shorter.
    for (const auto& [inFrames, outFrames] : {std::pair<uint32_t, uint32_t>{100, 512}, {512, 100}}) {
        SCOPED_TRACE(inFrames);
        block = original;
        const DspIOFormat in = MakeFormat(6, 0x60F, 48000, inFrames);
        const DspIOFormat out = MakeFormat(2, 0x3, 48000, outFrames);
        ZVDSPAPI_Process(engine.get(), &block.buffers, &in, &out);
        // Both orders fold exactly 100 frames; from sample 100 on, the left channel keeps its old
        // value.
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ(block.samples[0][i], i < 100 ? folded(i) : original.samples[0][i]) << i;
    }

    block = original;
    // Only the pointer goes; the samples behind it stay filled, so the expected value is the full
    // fold less the side-left share.
    block.slots[6] = nullptr;
    const DspIOFormat same = MakeFormat(6, 0x60F, 48000, 512);
    const DspIOFormat out = MakeFormat(2, 0x3, 48000, 512);
    ZVDSPAPI_Process(engine.get(), &block.buffers, &same, &out);
    EXPECT_FLOAT_EQ(block.samples[0][7], folded(7) - kFold * original.samples[6][7]);
    block.slots[6] = block.samples[6];
}

TEST_F(DspProcessTest, WithAPresetPathOnlyTheChannelsAreMapped)
{
    DoubleBehaviour behaviour;
    // Would show up in the sums below if the engine ran.
    behaviour.processOffset = 0.25f;
    Recorder().SetBehaviour(kFloatModule, behaviour);
    CTestEngine::Options options;
    options.presetPath = "C:\\Presets\\Preset.bin";
    CTestEngine engine(options);
    ASSERT_NE(engine.get(), nullptr);
    // This layout has a centre speaker, so folding into it would leave left and right as they
    // were. The expected 2.5 and 3.5 come from the stereo output layout.
    const DspIOFormat configured = MakeFormat(6, 0x3F, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &configured, &configured);
    TestBlock block;
    for (int slot = 0; slot < 3; ++slot)
        block.Fill(slot, static_cast<float>(slot + 1), 16);
    // Folded into the block's own output layout, not the configured one.
    const DspIOFormat in = MakeFormat(2, 0x7, 48000, 16);
    const DspIOFormat out = MakeFormat(2, 0x3, 48000, 16);
    ZVDSPAPI_Process(engine.get(), &block.buffers, &in, &out);
    EXPECT_FLOAT_EQ(block.samples[0][0], 1 + 0.5f * 3);
    EXPECT_FLOAT_EQ(block.samples[1][0], 2 + 0.5f * 3);
    EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::Process).empty());
}

TEST_F(DspProcessTest, FixedPointPlatformsSeeTwentyFourBitWords)
{
    DoubleBehaviour behaviour;
    behaviour.processOffset = -0.25f;
    Recorder().SetBehaviour(kSecondModule, behaviour);
    CTestEngine::Options options;
    // This platform name brings in the second module double, so the behaviour is set on that one.
    options.platformName = "HiFi2";
    CTestEngine engine(options);
    ASSERT_NE(engine.get(), nullptr);
    // Two channels of a layout with a centre: the centre slot is not folded,
    // and as the third slot it is not converted either.
    const DspIOFormat format = MakeFormat(2, 0x7, 48000, 8);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    TestBlock block;
    block.Fill(0, 1.0f, 8);
    block.Fill(1, -1.0f, 8);
    block.Fill(2, 0.3f, 8);
    ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);

    const std::vector<DoubleCall> calls = Recorder().Calls(kSecondModule, DoubleEntry::Process);
    ASSERT_EQ(calls.size(), 1u);
    // Full scale 1.0 would be 8388608, one more than a signed 24-bit word holds, so it is clamped;
    // -1.0 fits exactly. The factor 256 puts the word in the upper 24 bits of a 32-bit sample.
    EXPECT_EQ(calls[0].firstSamples[0], 8388607 * 256);
    EXPECT_EQ(calls[0].firstSamples[1], -8388608 * 256);
    EXPECT_EQ(block.samples[0][7], 8388607.0f / 8388608.0f - 0.25f);
    EXPECT_EQ(block.samples[2][7], 0.3f);

    // Without an engine offset the round trip still quantises to 24 bits.
    Recorder().SetBehaviour(kSecondModule, DoubleBehaviour{});
    block.Fill(0, 1.0f / 3.0f, 8);
    block.Fill(1, -1.0f, 8);
    ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    // A third of full scale is about 2796202.67, which is cut to 2796202 and not rounded up.
    EXPECT_EQ(block.samples[0][0], static_cast<float>(static_cast<int32_t>(8388608.0f / 3.0f)) / 8388608.0f);
    EXPECT_EQ(block.samples[1][0], -1.0f);
}

TEST_F(DspProcessTest, RecordRunsTheRecordEntryAndMeter)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    TestBlock block;
    block.Fill(0, 0.5f, 32);
    block.Fill(4, 0.9f, 32);  // the fifth channel is not metered
    // Five channels are declared, but the meter stops at four. No format was configured
    // beforehand; recording works from the block's own.
    const DspIOFormat format = MakeFormat(5, 0x3F, 16000, 32);
    ZVDSPAPI_Record(engine.get(), &block.buffers, &format);
    ASSERT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::Record).size(), 1u);
    EXPECT_EQ(context.recordMeter.channelCount, 4u);
    EXPECT_EQ(context.recordMeter.peaks[0], 0.5f);
    EXPECT_EQ(context.recordTiming.framesTimed, 32u);

    // At 600 frames the block is refused before the engine and before the timing.
    const DspIOFormat tooLong = MakeFormat(2, 0x3, 16000, 600);
    ZVDSPAPI_Record(engine.get(), &block.buffers, &tooLong);
    context.record.stopRequest.store(1);
    ZVDSPAPI_Record(engine.get(), &block.buffers, &format);
    context.record.stopRequest.store(0);
    EXPECT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::Record).size(), 1u);
    // A refused block is not timed; a held-off one is.
    EXPECT_EQ(context.recordTiming.framesTimed, 64u);
    EXPECT_EQ(context.record.busy.load(), 0);
}
