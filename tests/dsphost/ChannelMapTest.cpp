/*
 * Runs the channel mixers in place on eight slot buffers and compares the samples with those of a
 * plain reference mixer. A Layout row holds a source mask, a target mask and the gains that have
 * to be added; ExpectMix fills a Block for it, keeps a copy as the input, has Reference compute
 * the result and calls the mixer once per frame count. Reference reads the untouched copy, so the
 * terms of a row describe sums of original samples, not of slots already folded. Null slots,
 * aliased buffers and frame counts of zero or less are tested by calling the mixers directly. The
 * last test checks the tables that BuildChannelMap derives from a mask.
 */
#include "dsphost/realtime/ChannelMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Slot numbers, not bit numbers: the side speakers are bits 9 and 10 of a mask but sit in slots 6
// and 7.
enum : int { FL = 0, FR, C, LFE, BL, BR, SL, SR };

constexpr uint32_t kStereo = 0x3;
constexpr uint32_t kCentre = 0x4;
constexpr uint32_t k51Back = 0x3F;
constexpr uint32_t k51Side = 0x60F;
constexpr uint32_t k71 = 0x63F;

// The digits matter. With a tolerance of 1e-5, a gain of 0.7071 would already fail on a sample of
// 0.5, where the two differ by 0.0006.
constexpr float kN = 0.7083f;
constexpr float kH = 0.5f;

// One term of an expected mix: slot dst receives gain * (input of slot src).
struct Fold {
    int dst;
    int src;
    float gain;
};

struct Layout {
    const char* name;
    uint32_t source;
    uint32_t target;
    std::vector<Fold> folds;
};

// The counts sit on both sides of 16 and include odd ones, so whole groups of samples and
// leftovers both occur. None may exceed kMaxFrames, the length of the slot buffers.
constexpr int kFrameCounts[] = {1, 7, 15, 16, 17, 33, 255, 512};
constexpr int kMaxFrames = 512;

// Eight slot buffers: random samples in the slots of the source's speakers,
// silence elsewhere, or random samples everywhere.
struct Block {
    std::array<std::vector<float>, 8> slot;
    // These point into the slot vectors of the Block that was constructed, and a copy of a Block
    // does not redirect them.
    std::array<float*, 8> pointers{};

    Block(uint32_t sourceMask, std::mt19937& random, bool dataEverywhere = false)
    {
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        for (int s = 0; s < 8; ++s) {
            slot[s].assign(kMaxFrames, 0.0f);
            if (dataEverywhere || (sourceMask & SlotSpeakerBit(s)))
                for (float& x : slot[s])
                    x = sample(random);
            pointers[s] = slot[s].data();
        }
    }
};

// Sample-by-sample mixer: every slot keeps its input and gains the listed
// terms, all taken from the input.
std::array<std::vector<float>, 8> Reference(const Block& input, const std::vector<Fold>& folds)
{
    std::array<std::vector<float>, 8> out;
    for (int s = 0; s < 8; ++s)
        out[s] = input.slot[s];
    // Terms for the same slot add up. With FL 0.2, SL 0.4 and C 0.6, the terms {FL, SL, kN} and
    // {FL, C, kH} give 0.2 + 0.28332 + 0.3 = 0.78332.
    for (const Fold& f : folds)
        for (int i = 0; i < kMaxFrames; ++i)
            out[f.dst][i] += f.gain * input.slot[f.src][i];
    return out;
}

using Mixer = void (*)(float* const*, uint32_t, uint32_t, int32_t);

// The generator comes by reference, so successive blocks hold different samples while a fixed seed
// keeps a failure repeatable.
void ExpectMix(Mixer mix, const Layout& layout, std::mt19937& random, bool dataEverywhere = false)
{
    for (const int frames : kFrameCounts) {
        Block block(layout.source, random, dataEverywhere);
        // The copy has samples of its own, but its pointers still lead into block. Read input
        // through slot; through its pointers you would see the mixed result.
        const Block input = block;
        auto expected = Reference(input, layout.folds);
        mix(block.pointers.data(), layout.source, layout.target, frames);
        // All eight slots are compared, so a folded source slot must keep its samples and an
        // unlisted slot must not change.
        for (int s = 0; s < 8; ++s) {
            for (int i = 0; i < kMaxFrames; ++i) {
                // Samples past the block are untouched.
                const float want = i < frames ? expected[s][i] : input.slot[s][i];
                ASSERT_NEAR(block.slot[s][i], want, 1e-5f)
                    << layout.name << ", frames " << frames << ", slot " << s << ", sample " << i;
            }
        }
    }
}

const std::vector<Layout>& DownMixLayouts()
{
    // The gain depends on both masks, not just on the pair of slots: the centre enters the fronts
    // at 0.5 when 5.1 goes into stereo, but at 1.0 when it is the whole source. An empty list
    // means that no slot may change.
    static const std::vector<Layout> layouts = {
        {"same layout", k51Back, k51Back, {}},
        {"7.1 into 7.1", k71, k71, {}},
        {"7.1 into stereo", k71, kStereo,
         {{FL, SL, kN}, {FL, BL, kN}, {FL, C, kH}, {FL, LFE, kH},
          {FR, SR, kN}, {FR, BR, kN}, {FR, C, kH}, {FR, LFE, kH}}},
        {"5.1 back into stereo", k51Back, kStereo,
         {{FL, BL, kN}, {FR, BR, kN}, {FL, C, kH}, {FR, C, kH}, {FL, LFE, kH}, {FR, LFE, kH}}},
        {"stereo into centre only: the centre takes both over", kStereo, kCentre, {{C, FL, 1.0f}, {C, FR, 1.0f}}},
        {"centre into stereo: the pair takes it over", kCentre, kStereo, {{FL, C, 1.0f}, {FR, C, 1.0f}}},
        {"5.1 side into 5.1 back: fronts come first", k51Side, k51Back, {{FL, SL, kN}, {FR, SR, kN}}},
        {"5.1 back into 5.1 side: sides take the backs over", k51Back, k51Side, {{SL, BL, 1.0f}, {SR, BR, 1.0f}}},
        {"7.1 into 5.1 back", k71, k51Back, {{FL, SL, kN}, {FR, SR, kN}}},
        {"5.1 back into L R C", k51Back, 0x7, {{FL, BL, kN}, {FR, BR, kN}, {C, LFE, kN}}},
        {"7.1 into low frequency only", k71, 0x8,
         {{LFE, FL, kH}, {LFE, FR, kH}, {LFE, SL, kH}, {LFE, SR, kH}, {LFE, BL, kH}, {LFE, BR, kH}, {LFE, C, kN}}},
        {"5.1 back into backs only", k51Back, 0x30,
         {{BL, FL, kN}, {BR, FR, kN}, {BL, C, kN}, {BR, C, kN}, {BL, LFE, kN}, {BR, LFE, kN}}},
        {"L R C into sides only", 0x7, 0x600, {{SL, FL, 1.0f}, {SR, FR, 1.0f}, {SL, C, 1.0f}, {SR, C, 1.0f}}},
        {"stereo into front left only: front right has no substitute", kStereo, 0x1, {}},
        {"stereo into a top speaker: everything is dropped", kStereo, 0x1000, {}},
    };
    return layouts;
}

}  // namespace

TEST(ChannelMap, MapChannelsFoldsTheSpeakersTheTargetLacks)
{
    std::mt19937 random(7);
    for (const Layout& layout : DownMixLayouts())
        ExpectMix(MapChannels, layout, random);
}

// Whatever a host leaves in the slots of speakers that the source lacks
// stays there and reaches no other slot: the same rows with data in every
// slot mix as they do with silence there.
TEST(ChannelMap, SlotsTheSourceLacksAreNotFolded)
{
    std::mt19937 random(9);
    for (const Layout& layout : DownMixLayouts())
        ExpectMix(MapChannels, layout, random, true);
}

// A null slot is left out, as source or as target; the other folds happen
// as they would.
TEST(ChannelMap, NullSlotsAreSkipped)
{
    std::mt19937 random(10);
    Block block(k71, random);
    const Block input = block;
    // The samples stay in the slot vector and in input; the mixer merely has no way to reach them.
    block.pointers[SL] = nullptr;
    block.pointers[C] = nullptr;
    MapChannels(block.pointers.data(), k71, kStereo, kMaxFrames);
    // The terms from SL and C are gone, while the others keep their gains and are not raised to
    // make up for the loss.
    const auto expected = Reference(input, {{FL, BL, kN}, {FR, SR, kN}, {FR, BR, kN}, {FL, LFE, kH}, {FR, LFE, kH}});
    for (int s : {FL, FR})
        for (int i = 0; i < kMaxFrames; ++i)
            ASSERT_NEAR(block.slot[s][i], expected[s][i], 1e-5f) << s << " " << i;

    // A null slot of the target takes nothing; the other receives its folds.
    Block target(k71, random);
    const Block targetInput = target;
    target.pointers[FR] = nullptr;
    MapChannels(target.pointers.data(), k71, kStereo, kMaxFrames);
    const auto left = Reference(targetInput, {{FL, SL, kN}, {FL, BL, kN}, {FL, C, kH}, {FL, LFE, kH}});
    for (int i = 0; i < kMaxFrames; ++i)
        ASSERT_NEAR(target.slot[FL][i], left[FL][i], 1e-5f) << i;

    // No value is checked here; the call has to return without touching the missing slot.
    block.pointers[FR] = nullptr;
    MapChannels(block.pointers.data(), kStereo, 0, kMaxFrames);  // mono without its right slot
}

TEST(ChannelMap, MonoTargetAddsRightIntoLeftOnly)
{
    // Target 0 stands for mono in the front left slot. The other six channels of 7.1 are dropped,
    // and for source 0 the slots are silent, so the sum changes nothing.
    std::mt19937 random(11);
    for (const uint32_t source : {kStereo, k71, 0u})
        ExpectMix(MapChannels, {"mono target", source, 0, {{FL, FR, 1.0f}}}, random);
}

TEST(ChannelMap, DownMixerIsMapChannelsWithoutTheMonoCase)
{
    std::mt19937 random(13);
    for (const Layout& layout : DownMixLayouts())
        ExpectMix(DownMixChannels, layout, random);
    // The one difference between the two functions in these tests: for target 0 this one does not
    // even add the right channel.
    ExpectMix(DownMixChannels, {"mono target drops all", k71, 0, {}}, random);
}

TEST(ChannelMap, UpMixerFillsMissingSpeakersFromTheirNeighbours)
{
    // A pair enters the centre at kN per side, a lone member at 1.0. The 1.41183 is 1 / 0.7083, so
    // a centre that was folded into the low frequency slot at kN comes back at full level.
    const std::vector<Layout> layouts = {
        {"stereo into 7.1", kStereo, k71,
         {{SL, FL, kN}, {SR, FR, kN}, {BL, FL, kN}, {BR, FR, kN}, {C, FL, kN}, {C, FR, kN}}},
        {"centre into L R C", kCentre, 0x7, {{FL, C, kN}, {FR, C, kN}}},
        {"5.1 side into 7.1: backs copy the sides", k51Side, k71, {{BL, SL, 1.0f}, {BR, SR, 1.0f}}},
        {"front left into L R C: a lone pair member at full level", 0x1, 0x7, {{C, FL, 1.0f}}},
        {"low frequency into centre", 0x8, kCentre, {{C, LFE, 1.41183f}}},
        {"target within the source", k71, kStereo, {}},
    };
    std::mt19937 random(17);
    for (const Layout& layout : layouts)
        ExpectMix(UpMixChannels, layout, random);
}

TEST(ChannelMap, UpMixerTreatsAnEmptySourceAsMonoInFrontLeft)
{
    std::mt19937 random(19);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::array<std::vector<float>, 8> slot;
    std::array<float*, 8> pointers{};
    for (int s = 0; s < 8; ++s) {
        slot[s].assign(kMaxFrames, 0.0f);
        pointers[s] = slot[s].data();
    }
    for (float& x : slot[FL])
        x = sample(random);
    const std::vector<float> left = slot[FL];
    UpMixChannels(pointers.data(), 0, 0x7, 33);
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(slot[FR][i], left[i]);
        // Front right is filled with the left samples first, and then both fronts go into the
        // centre at kN, hence the factor 2. A left sample of 0.5 gives 0.7083.
        EXPECT_NEAR(slot[C][i], kN * 2.0f * left[i], 1e-5f);
    }
    // The first sample past the 33 frames must still be silent.
    EXPECT_EQ(slot[FR][33], 0.0f);
}

TEST(ChannelMap, OverlappingBuffersFoldSampleBySample)
{
    // Front right starts one sample before front left in the same array, so
    // each sum must see the previous, already folded sample.
    std::vector<float> storage(kMaxFrames + 1);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (float& x : storage)
        x = sample(random);
    std::vector<float> expected = storage;
    // A running sum: 1, 2, 3 becomes 1, 3, 6. A mixer that loaded several samples before storing
    // any would give 1, 3, 5, so overlapping buffers need one sample at a time, in ascending
    // order.
    for (int i = 0; i < 100; ++i)
        expected[i + 1] += expected[i];

    std::vector<float> silence(kMaxFrames, 0.0f);
    std::array<float*, 8> pointers{};
    // The unused slots can share one buffer because a mono target reads and writes just the two
    // front slots.
    pointers.fill(silence.data());
    pointers[FR] = storage.data();
    pointers[FL] = storage.data() + 1;
    MapChannels(pointers.data(), kStereo, 0, 100);
    for (int i = 0; i <= kMaxFrames; ++i)
        ASSERT_NEAR(storage[i], expected[i], 1e-4f) << "sample " << i;
}

TEST(ChannelMap, NoFramesTouchNothing)
{
    std::mt19937 random(29);
    for (const int32_t frames : {0, -1, -512}) {
        Block block(k71, random);
        const Block input = block;
        MapChannels(block.pointers.data(), k71, kStereo, frames);
        // With an empty source and a positive count, this call would copy front left into front
        // right.
        UpMixChannels(block.pointers.data(), 0, k71, frames);
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(block.slot[s], input.slot[s]) << "frames " << frames << ", slot " << s;
    }
}

// slots[i] is the slot of the i-th set bit, counted from the lowest; positions[slot] is the number
// of the bit in that slot plus one, with 0 for an empty slot. Mask 0x101 has bits 0 and 8, which
// go to slots 0 and 2, so positions[0] is 1 and positions[2] is 9. Unused entries of slots are 0
// as well, which is also the number of front left.
TEST(ChannelMap, BuildChannelMapDescribesTheMask)
{
    struct Case {
        uint32_t mask;
        std::array<uint8_t, 8> slots;
        std::array<uint8_t, 8> positions;
    };
    const Case cases[] = {
        {0x0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {kStereo, {0, 1, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}},
        {k51Back, {0, 1, 2, 3, 4, 5, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}},
        {k51Side, {0, 1, 2, 3, 6, 7, 0, 0}, {1, 2, 3, 4, 0, 0, 10, 11}},
        {k71, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 10, 11}},
        // Back centre and the top speakers share slots with the main ones.
        {0x101, {0, 2, 0, 0, 0, 0, 0, 0}, {1, 0, 9, 0, 0, 0, 0, 0}},
        {0x3F800, {2, 0, 2, 1, 4, 2, 5, 0}, {13, 15, 17, 0, 16, 18, 0, 0}},
        // Only the lowest eight set bits; a later bit in a slot wins.
        {0x3FFFF, {0, 1, 2, 3, 4, 5, 0, 1}, {7, 8, 3, 4, 5, 6, 0, 0}},
        // A bit no slot names goes to front left with its own index.
        {0x80000000u, {0, 0, 0, 0, 0, 0, 0, 0}, {32, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 8> slots;
        std::array<uint8_t, 8> positions;
        // No expected value is 0xEE, so an entry the function forgets to write shows up, including
        // the zeros at the end.
        slots.fill(0xEE);
        positions.fill(0xEE);
        BuildChannelMap(c.mask, slots.data(), positions.data());
        EXPECT_EQ(slots, c.slots) << std::hex << "mask 0x" << c.mask;
        EXPECT_EQ(positions, c.positions) << std::hex << "mask 0x" << c.mask;
    }
}
