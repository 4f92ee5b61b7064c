#include "dsphost/realtime/ChannelMap.h"

#include <cstddef>
#include <cstring>

namespace {

// The float values of the layouts' fold gains (0.7083, not 1/sqrt(2)).
constexpr float kNeighbourGain = 0.7083f;
constexpr float kHalfGain = 0.5f;
// Undoes the neighbour gain: the inverse of 0.7083.
constexpr float kInverseNeighbourGain = 1.41183f;

constexpr uint32_t kSlotBits[kChannelMapSlotCount] = {
    kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLowFrequency,
    kSpeakerBackLeft,  kSpeakerBackRight,  kSpeakerSideLeft,    kSpeakerSideRight,
};

constexpr uint8_t kBitSlots[] = {
    kSlotFrontLeft,  kSlotFrontRight, kSlotCentre,    kSlotLowFrequency, kSlotBackLeft,  kSlotBackRight,
    kSlotFrontLeft,  kSlotFrontRight, kSlotCentre,    kSlotSideLeft,     kSlotSideRight, kSlotCentre,
    kSlotFrontLeft,  kSlotCentre,     kSlotFrontRight, kSlotBackLeft,    kSlotCentre,    kSlotBackRight,
};

constexpr int kNone = -1;

// One choice of a fold table: a speaker, or a pair of which the present
// members are used.
struct Neighbour {
    int first;
    int second;
    float gain;
};

struct SpeakerRule {
    int slot;
    Neighbour choices[4];
    int choiceCount;
};

// The order of the speakers is part of the result: a destination that gets
// several folds adds them in this order.
constexpr SpeakerRule kDownMixRules[] = {
    {kSlotFrontLeft,
     {{kSlotSideLeft, kNone, kNeighbourGain}, {kSlotBackLeft, kNone, kNeighbourGain},
      {kSlotCentre, kNone, kHalfGain}, {kSlotLowFrequency, kNone, kHalfGain}},
     4},
    {kSlotFrontRight,
     {{kSlotSideRight, kNone, kNeighbourGain}, {kSlotBackRight, kNone, kNeighbourGain},
      {kSlotCentre, kNone, kHalfGain}, {kSlotLowFrequency, kNone, kHalfGain}},
     4},
    {kSlotSideLeft,
     {{kSlotFrontLeft, kNone, kNeighbourGain}, {kSlotBackLeft, kNone, kNeighbourGain},
      {kSlotCentre, kNone, kHalfGain}, {kSlotLowFrequency, kNone, kHalfGain}},
     4},
    {kSlotSideRight,
     {{kSlotFrontRight, kNone, kNeighbourGain}, {kSlotBackRight, kNone, kNeighbourGain},
      {kSlotCentre, kNone, kHalfGain}, {kSlotLowFrequency, kNone, kHalfGain}},
     4},
    {kSlotBackLeft,
     {{kSlotSideLeft, kNone, kNeighbourGain}, {kSlotFrontLeft, kNone, kNeighbourGain},
      {kSlotCentre, kNone, kHalfGain}, {kSlotLowFrequency, kNone, kHalfGain}},
     4},
    {kSlotBackRight,
     {{kSlotSideRight, kNone, kNeighbourGain}, {kSlotFrontRight, kNone, kNeighbourGain},
      {kSlotCentre, kNone, kHalfGain}, {kSlotLowFrequency, kNone, kHalfGain}},
     4},
    {kSlotCentre,
     {{kSlotFrontLeft, kSlotFrontRight, kHalfGain}, {kSlotSideLeft, kSlotSideRight, kNeighbourGain},
      {kSlotBackLeft, kSlotBackRight, kNeighbourGain}, {kSlotLowFrequency, kNone, kNeighbourGain}},
     4},
    {kSlotLowFrequency,
     {{kSlotCentre, kNone, kNeighbourGain}, {kSlotFrontLeft, kSlotFrontRight, kHalfGain},
      {kSlotSideLeft, kSlotSideRight, kNeighbourGain}, {kSlotBackLeft, kSlotBackRight, kNeighbourGain}},
     4},
};

// Up-mixing copies a neighbour at its own level, a mono centre into a pair
// at -3 dB, and a pair into the centre at -3 dB each (at the full level of
// the one member when the source has only one). The low-frequency speaker
// is never synthesised: that would need a crossover.
constexpr SpeakerRule kUpMixRules[] = {
    {kSlotFrontLeft,
     {{kSlotSideLeft, kNone, 1.0f}, {kSlotBackLeft, kNone, 1.0f}, {kSlotCentre, kNone, kNeighbourGain},
      {kSlotLowFrequency, kNone, kNeighbourGain}},
     4},
    {kSlotFrontRight,
     {{kSlotSideRight, kNone, 1.0f}, {kSlotBackRight, kNone, 1.0f}, {kSlotCentre, kNone, kNeighbourGain},
      {kSlotLowFrequency, kNone, kNeighbourGain}},
     4},
    {kSlotSideLeft, {{kSlotBackLeft, kNone, 1.0f}, {kSlotFrontLeft, kNone, kNeighbourGain}}, 2},
    {kSlotSideRight, {{kSlotBackRight, kNone, 1.0f}, {kSlotFrontRight, kNone, kNeighbourGain}}, 2},
    {kSlotBackLeft, {{kSlotSideLeft, kNone, 1.0f}, {kSlotFrontLeft, kNone, kNeighbourGain}}, 2},
    {kSlotBackRight, {{kSlotSideRight, kNone, 1.0f}, {kSlotFrontRight, kNone, kNeighbourGain}}, 2},
    // The down-mixer folds the centre into the low-frequency speaker at the
    // neighbour gain; the last choice undoes that.
    {kSlotCentre,
     {{kSlotFrontLeft, kSlotFrontRight, kNeighbourGain}, {kSlotSideLeft, kSlotSideRight, kNeighbourGain},
      {kSlotBackLeft, kSlotBackRight, kNeighbourGain}, {kSlotLowFrequency, kNone, kInverseNeighbourGain}},
     4},
};

bool Has(uint32_t mask, int slot)
{
    return slot != kNone && (mask & kSlotBits[slot]) != 0;
}

bool Overlap(const float* a, const float* b, int32_t frames)
{
    const auto begin1 = reinterpret_cast<uintptr_t>(a);
    const auto begin2 = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(frames) * sizeof(float);
    return begin1 < begin2 + bytes && begin2 < begin1 + bytes;
}

void FoldDisjoint(float* __restrict dst, const float* __restrict src, float gain, int32_t frames)
{
    int32_t i = 0;
    for (; i + 16 <= frames; i += 16)
        for (int k = 0; k < 16; ++k)
            dst[i + k] += gain * src[i + k];
    for (; i < frames; ++i)
        dst[i] += gain * src[i];
}

// dst += gain * src, sample by sample.
void Fold(float* dst, const float* src, float gain, int32_t frames)
{
    if (Overlap(dst, src, frames)) {
        for (int32_t i = 0; i < frames; ++i)
            dst[i] += gain * src[i];
        return;
    }
    FoldDisjoint(dst, src, gain, frames);
}

// The first choice whose speakers `present` has (any member of a pair).
const Neighbour* FirstPresent(const SpeakerRule& rule, uint32_t present)
{
    for (int c = 0; c < rule.choiceCount; ++c) {
        const Neighbour& choice = rule.choices[c];
        if (Has(present, choice.first) || Has(present, choice.second))
            return &choice;
    }
    return nullptr;
}

}  // namespace

uint32_t SlotSpeakerBit(int slot)
{
    return slot >= 0 && slot < kChannelMapSlotCount ? kSlotBits[slot] : 0;
}

uint8_t SpeakerBitSlot(unsigned bitIndex)
{
    return bitIndex < sizeof(kBitSlots) ? kBitSlots[bitIndex] : uint8_t{kSlotFrontLeft};
}

void BuildChannelMap(uint32_t speakerMask, uint8_t slotCodes[kChannelMapSlotCount],
                     uint8_t positionCodes[kChannelMapSlotCount])
{
    for (int i = 0; i < kChannelMapSlotCount; ++i) {
        slotCodes[i] = kSlotFrontLeft;
        positionCodes[i] = 0;
    }
    int channel = 0;
    for (unsigned bit = 0; bit < 32 && channel < kChannelMapSlotCount; ++bit) {
        if ((speakerMask & (uint32_t{1} << bit)) == 0)
            continue;
        const uint8_t slot = SpeakerBitSlot(bit);
        slotCodes[channel++] = slot;
        positionCodes[slot] = static_cast<uint8_t>(bit + 1);
    }
}

void DownMixChannels(float* const* slots, uint32_t sourceMask, uint32_t targetMask, int32_t frames)
{
    if (frames <= 0)
        return;
    for (const SpeakerRule& rule : kDownMixRules) {
        if (Has(targetMask, rule.slot))
            continue;
        // A slot whose speaker the source lacks carries nothing of the
        // source, whatever the host left in it.
        if (!Has(sourceMask, rule.slot) || !slots[rule.slot])
            continue;
        const Neighbour* choice = FirstPresent(rule, targetMask);
        if (!choice)
            continue;  // no substitute in the target: the speaker is dropped
        const int members[2] = {choice->first, choice->second};
        for (const int dst : members) {
            if (!Has(targetMask, dst) || !slots[dst])
                continue;
            // A substitute the source lacks holds silence and takes the
            // speaker over at full level.
            const float gain = Has(sourceMask, dst) ? choice->gain : 1.0f;
            Fold(slots[dst], slots[rule.slot], gain, frames);
        }
    }
}

void MapChannels(float* const* slots, uint32_t sourceMask, uint32_t targetMask, int32_t frames)
{
    if (frames <= 0)
        return;
    if (targetMask == 0) {
        if (slots[kSlotFrontLeft] && slots[kSlotFrontRight])
            Fold(slots[kSlotFrontLeft], slots[kSlotFrontRight], 1.0f, frames);
        return;
    }
    DownMixChannels(slots, sourceMask, targetMask, frames);
}

void UpMixChannels(float* const* slots, uint32_t sourceMask, uint32_t targetMask, int32_t frames)
{
    if (frames <= 0)
        return;
    if (sourceMask == 0) {
        float* right = slots[kSlotFrontRight];
        const float* left = slots[kSlotFrontLeft];
        for (int32_t i = 0; i < frames; ++i)
            right[i] = left[i];
        sourceMask = kSpeakerFrontLeft | kSpeakerFrontRight;
    }
    for (const SpeakerRule& rule : kUpMixRules) {
        if (!Has(targetMask, rule.slot) || Has(sourceMask, rule.slot))
            continue;
        const Neighbour* choice = FirstPresent(rule, sourceMask);
        if (!choice)
            continue;
        const bool both = Has(sourceMask, choice->first) && Has(sourceMask, choice->second);
        const int members[2] = {choice->first, choice->second};
        for (const int src : members) {
            if (!Has(sourceMask, src))
                continue;
            const float gain = choice->second == kNone || both ? choice->gain : 1.0f;
            Fold(slots[rule.slot], slots[src], gain, frames);
        }
    }
}
