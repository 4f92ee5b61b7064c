// The FIR filters as a host reaches them: tap sets and switches through the
// parameter channel, the play filter on the pink noise of channel 0, the
// record filters on the first four record channels, and tap sets replaced
// while the record path runs.
#include "tests/dsphost/DspTestSupport.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {
// The tests send packed tap sets and switches through the parameter channel, then pass blocks
// through the render or record path and compare the samples with an unfiltered copy or with the
// taps themselves. What the samples do not show, such as tap counts and reset requests, is read
// from DspLibraryContext. Filtering happens in place, so a block has to be copied or refilled
// before it is used again. The last test changes taps on one thread while another records, and
// asks that no block mixes two sets.
constexpr int32_t kParamPinkNoiseChannel0 = -17;
constexpr int32_t kParamPlayTaps = -16;
constexpr int32_t kParamPlayFirEnable = -15;
constexpr int32_t kParamRecordTaps = -14;
constexpr int32_t kParamRecordFirEnable = -13;
constexpr uint32_t kRate = 48000;

// u16 count, the u16 record channel when given, the taps.
PackedBytes TapBlock(const std::vector<float>& taps, int channel = -1)
{
    // The block's size tells the two layouts apart: ten taps take 2 + 40 = 42 bytes without a
    // channel and 44 with one. The default of -1 leaves the channel field out.
    PackedBytes block;
    block.U16(static_cast<uint16_t>(taps.size()));
    if (channel >= 0)
        block.U16(static_cast<uint16_t>(channel));
    for (float tap : taps)
        block.F32(tap);
    return block;
}

PackedBytes RecordEnable(uint8_t on, int channel)
{
    PackedBytes block;
    block.U8(on).U16(static_cast<uint16_t>(channel));
    return block;
}

class DspFirTest : public DspStereoHostTest {
protected:
    // Each call draws the next 512 frames of that engine's noise, so two engines can be compared
    // only while both have been called equally often.
    TestBlock RenderPink(DspEngineHandle handle)
    {
        TestBlock block;
        const DspIOFormat format = MakeFormat(2, 0x3, kRate);
        ZVDSPAPI_Process(handle, &block.buffers, &format, &format);
        return block;
    }
};
}

TEST_F(DspFirTest, PlayFilterRunsOnThePinkNoiseOfChannelZero)
{
    // Each engine draws its own pink sequence from the same start.
    CTestEngine plain;
    ASSERT_NE(plain.get(), nullptr);
    const DspIOFormat format = MakeFormat(2, 0x3, kRate);
    ZVDSPAPI_SetIOFormat(plain.get(), &format, &format);
    for (DspEngineHandle handle : {engine.get(), plain.get()})
        ASSERT_EQ(SetParameterByte(handle, 0, kParamPinkNoiseChannel0, 1), 1u);
    // A single tap of 0.5 makes the filter a plain gain. The result is the number of bytes taken,
    // 2 + 4.
    EXPECT_EQ(SetParameterBlock(engine.get(), kParamPlayTaps, TapBlock({0.5f})), 6u);
    EXPECT_EQ(SetParameterByte(engine.get(), 0, kParamPlayFirEnable, 1), 1u);

    for (int b = 0; b < 3; ++b) {
        const TestBlock filtered = RenderPink(engine.get());
        const TestBlock unfiltered = RenderPink(plain.get());
        for (uint32_t i = 0; i < 512; ++i) {
            // Halving a float loses no bits, so the comparison can be exact.
            ASSERT_EQ(filtered.samples[0][i], 0.5f * unfiltered.samples[0][i]) << b << " " << i;
            ASSERT_EQ(filtered.samples[1][i], 0.0f);
        }
        // Without this, two silent engines would pass the comparison above.
        EXPECT_NE(unfiltered.samples[0][100], 0.0f);
    }
    // Switched off, the noise goes out as it is.
    SetParameterByte(engine.get(), 0, kParamPlayFirEnable, 0);
    // Both engines have rendered three blocks by now, so their noise is still in step and must
    // match bit for bit.
    const TestBlock filtered = RenderPink(engine.get());
    const TestBlock unfiltered = RenderPink(plain.get());
    EXPECT_EQ(std::memcmp(filtered.samples[0], unfiltered.samples[0], 512 * sizeof(float)), 0);
}

TEST_F(DspFirTest, RecordFiltersRunOnTheFirstFourChannels)
{
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(SetParameterBlock(engine.get(), kParamRecordTaps, TapBlock({0.5f}, c)), 8u);
        EXPECT_EQ(SetParameterBlock(engine.get(), kParamRecordFirEnable, RecordEnable(1, c)), 3u);
    }
    const DspIOFormat five = MakeFormat(5, 0x3F, kRate);
    TestBlock block;
    block.FillDistinct(0x1F);
    // ZVDSPAPI_Record writes its result into the buffers it is given, so the input has to be kept
    // for the comparison.
    const TestBlock original = block;
    ZVDSPAPI_Record(engine.get(), &block.buffers, &five);

    for (int slot = 0; slot < 5; ++slot)
        for (uint32_t i = 0; i < 512; ++i)
            ASSERT_EQ(block.samples[slot][i], slot < 4 ? 0.5f * original.samples[slot][i] : original.samples[slot][i])
                << slot << " " << i;
    const std::vector<DoubleCall> calls = Recorder().Calls(kFloatModule, DoubleEntry::Record);
    ASSERT_EQ(calls.size(), 1u);
    // The double noted the first samples it was handed, as raw bits. That they equal the filtered
    // output shows that the filters run ahead of the engine.
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(calls[0].firstSamples[slot], std::bit_cast<int32_t>(block.samples[slot][0])) << slot;
    EXPECT_EQ(calls[0].firstSamples[4], std::bit_cast<int32_t>(original.samples[4][0]));

    // Pink noise on channel 0 takes the filtering to the render path.
    SetParameterByte(engine.get(), 0, kParamPinkNoiseChannel0, 1);
    // The record filters are still switched on here; the samples stay as they were only because of
    // the pink noise switch.
    block = original;
    ZVDSPAPI_Record(engine.get(), &block.buffers, &five);
    EXPECT_TRUE(block.SameSamples(original));
}

TEST_F(DspFirTest, TapSetsAndSwitchesAsTheParameterChannelTakesThem)
{
    const std::vector<float> ten(10, 0.25f);
    PackedBytes short41 = TapBlock(ten);
    // Leaves 41 bytes, one too few for the ten taps that the count announces.
    short41.Bytes().pop_back();
    PackedBytes odd43 = TapBlock(ten);
    // Makes 43 bytes: the added byte is half a channel field, so it is left over and the answer
    // stays 42.
    odd43.U8(2);
    struct Case {
        const char* what;
        int32_t paramId;
        PackedBytes block;
        uint32_t result;
        // The check sees the context after the block was sent. The optional step named before runs
        // on the finished engine just ahead of it, and the result is the number of bytes taken, or
        // 0 on refusal.
        std::function<void(DspLibraryContext&)> check;
        std::function<void(DspEngineHandle)> before = nullptr;
    };
    const Case cases[] = {
        {"-15 with the byte 2 switches the play filter on", kParamPlayFirEnable, PackedBytes().U8(2), 1,
         [](DspLibraryContext& c) { EXPECT_EQ(c.playFirEnable.load(), 1); }},
        {"-16 with 4097 taps is refused", kParamPlayTaps, TapBlock(std::vector<float>(4097, 0.5f)), 0,
         [](DspLibraryContext& c) {
             // These are the counts a new engine has after its format is set, so the refused set
             // changed neither the stored taps nor the filter.
             EXPECT_EQ(c.playTapCount, 128u);
             EXPECT_EQ(c.playFir.tapCount, 32);
         }},
        {"-16 with a block too short for its taps is refused", kParamPlayTaps, short41, 0,
         [](DspLibraryContext& c) { EXPECT_EQ(c.playFir.tapCount, 32); }},
        {"-16 of another count than the filter's raises the reset request", kParamPlayTaps, TapBlock(ten), 42,
         [](DspLibraryContext& c) {
             EXPECT_EQ(c.playTapCount, 10u);
             EXPECT_EQ(c.playFir.tapCount, 10);
             EXPECT_EQ(c.playTaps[9], 0.25f);
             // The filter had 32 taps and now has 10. A change of length asks for a reset, and the
             // filter is no longer held off once the call returns.
             EXPECT_EQ(c.playFirResetRequest.load(), 1);
             EXPECT_EQ(c.playFirDisabled.load(), 0);
         }},
        {"-16 of the filter's count replaces the taps and keeps the tail", kParamPlayTaps, TapBlock(ten), 42,
         [](DspLibraryContext& c) {
             EXPECT_EQ(c.playFir.taps[0], 0.25f);
             EXPECT_EQ(c.playFirResetRequest.load(), 0);
         },
         [&](DspEngineHandle h) {
             // Puts a set of ten in first, so that the case's own set meets a filter of its
             // length, and clears the request which that first change raised.
             SetParameterBlock(h, kParamPlayTaps, TapBlock(std::vector<float>(10, 1.0f)));
             ContextOf(h)->playFirResetRequest.store(0);
         }},
        {"-14 with 10 taps in 42 bytes is for record channel 0", kParamRecordTaps, TapBlock(ten), 42,
         [](DspLibraryContext& c) {
             EXPECT_EQ(c.recordTapCount[0], 10u);
             EXPECT_EQ(c.recordFirs[0].tapCount, 10);
             EXPECT_EQ(c.recordFirResetRequest.load(), 1);
         }},
        {"-14 with 10 taps in 44 bytes names its channel", kParamRecordTaps, TapBlock(ten, 2), 44,
         [](DspLibraryContext& c) {
             // Channel 0 keeps its 32 taps, which shows that the set went to channel 2 alone.
             EXPECT_EQ(c.recordFirs[0].tapCount, 32);
             EXPECT_EQ(c.recordFirs[2].tapCount, 10);
             EXPECT_EQ(c.recordTaps[2][0], 0.25f);
         }},
        {"-14 with a byte short of the channel field is for channel 0", kParamRecordTaps, odd43, 42,
         [](DspLibraryContext& c) { EXPECT_EQ(c.recordFirs[0].tapCount, 10); }},
        {"-14 on record channel 4 is refused", kParamRecordTaps, TapBlock(ten, 4), 0,
         [](DspLibraryContext& c) {
             for (const FFTFIR& fir : c.recordFirs)
                 EXPECT_EQ(fir.tapCount, 32);
         }},
        {"-13 with two bytes switches record channel 0", kParamRecordFirEnable, PackedBytes().U8(1).U8(3), 1,
         [](DspLibraryContext& c) {
             // The second byte, 3, is not read as a channel, since the field needs two bytes.
             // Channel 3 therefore stays off.
             EXPECT_EQ(c.recordFirEnable[0].load(), 1);
             EXPECT_EQ(c.recordFirEnable[3].load(), 0);
         }},
        {"-13 with three bytes names its channel", kParamRecordFirEnable, RecordEnable(7, 3), 3,
         [](DspLibraryContext& c) {
             EXPECT_EQ(c.recordFirEnable[0].load(), 0);
             // The 7 that was sent is stored as 1: a byte other than 0 means on.
             EXPECT_EQ(c.recordFirEnable[3].load(), 1);
         }},
        {"-13 on record channel 4 is refused", kParamRecordFirEnable, RecordEnable(1, 4), 0,
         [](DspLibraryContext& c) {
             for (const auto& enable : c.recordFirEnable)
                 EXPECT_EQ(enable.load(), 0);
         }},
        {"-17 raises the play filter's reset request", kParamPinkNoiseChannel0, PackedBytes().U8(1), 1,
         [](DspLibraryContext& c) { EXPECT_EQ(c.playFirResetRequest.load(), 1); },
         [](DspEngineHandle h) { ContextOf(h)->playFirResetRequest.store(0); }},
    };
    const DspIOFormat format = MakeFormat(2, 0x3, kRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestEngine fresh;
        ASSERT_NE(fresh.get(), nullptr);
        ZVDSPAPI_SetIOFormat(fresh.get(), &format, &format);
        // Cleared after the format is set, so that a request seen by a check can only come from
        // the case's block.
        fresh.Context().recordFirResetRequest.store(0);
        if (c.before)
            c.before(fresh.get());
        EXPECT_EQ(SetParameterBlock(fresh.get(), c.paramId, c.block), c.result);
        c.check(fresh.Context());
        // None of these reach the engine.
        for (const DoubleCall& call : Recorder().Calls(kFloatModule, DoubleEntry::SetParameter))
            EXPECT_NE(call.args[1], c.paramId);
    }
}

// Impulses through record filter 0 while another thread installs tap sets
// of two lengths in turn, each once more with other values of the same
// length: every block comes out as one whole tap set, or as the bare
// impulse while the filter is held off.
TEST_F(DspFirTest, TapSetsChangeBetweenBlocksNeverWithinOne)
{
    // The tap values lie between 0.25 and 0.75 in size, so sets of opposite sign differ by at
    // least 0.5 at each tap. A block made from two sets cannot pass as either of them.
    auto taps = [](int count, float sign) {
        std::vector<float> t(count);
        for (int k = 0; k < count; ++k)
            t[k] = sign * (0.5f + 0.25f * std::sin(0.3f * k));
        return t;
    };
    // The fifth set stands for the bare impulse of a filter that is held off. The control thread
    // installs only the first four.
    const std::vector<std::vector<float>> sets = {taps(128, 1.0f), taps(128, -1.0f), taps(32, 1.0f),
                                                  taps(32, -1.0f), {1.0f}};
    ASSERT_EQ(SetParameterBlock(engine.get(), kParamRecordFirEnable, RecordEnable(1, 0)), 3u);
    const DspIOFormat mono = MakeFormat(1, 0x4, kRate);

    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    // This thread watches the done flag and nothing else. Leaving the test before the flag is set,
    // by a failed ASSERT for instance, would block for ever when the jthread joins on destruction.
    std::jthread control([&] {
        while (!done.load()) {
            for (size_t s = 0; s < 4 && !done.load(); ++s) {
                EXPECT_EQ(SetParameterBlock(engine.get(), kParamRecordTaps, TapBlock(sets[s], 0)),
                          4 + 4 * sets[s].size());
                ++loads;
            }
        }
    });
    // An impulse of 1 brings out the taps themselves followed by zeros. The tolerance leaves room
    // for the filter's rounding.
    auto matches = [](const float* out, const std::vector<float>& set) {
        for (size_t i = 0; i < 512; ++i) {
            const float want = i < set.size() ? set[i] : 0.0f;
            if (std::fabs(out[i] - want) > 1e-4f)
                return false;
        }
        return true;
    };
    TestBlock block;
    int torn = 0;
    // Runs on past 3000 blocks until at least 40 sets were installed, so a slow control thread
    // cannot make the test pass without any changes.
    for (int b = 0; b < 3000 || loads.load() < 40; ++b) {
        // The last block's output is still in the buffer. The longest set has 128 taps, so its
        // response ends well inside 512 frames and nothing spills into the next block.
        std::fill(block.samples[0], block.samples[0] + 512, 0.0f);
        block.samples[0][0] = 1.0f;
        ZVDSPAPI_Record(engine.get(), &block.buffers, &mono);
        bool whole = false;
        for (const std::vector<float>& set : sets)
            whole = whole || matches(block.samples[0], set);
        torn += whole ? 0 : 1;
        // Keeps the list of recorded calls from growing with each block of the long run.
        if (b % 500 == 0)
            Recorder().Reset();
    }
    // Has to come before the join, which would otherwise wait for a loop that does not end.
    done.store(true);
    control.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GE(loads.load(), 40);
}
