// Channel mapping by speaker layout: folds the speakers that a target layout
// lacks into the ones it has, in place in the eight slot buffers of a block,
// and describes a speaker mask as per-channel slot codes and per-slot
// position codes.
//
// Free of the exported records on purpose: the process path hands in the
// masks and frame count of its formats and the slot-buffer array of its
// buffer record. Everything here is real-time safe (no allocation, lock,
// wait or trace).
#pragma once

#include <cstdint>

// Slots of the buffer array, by speaker.
enum ChannelMapSlot : uint8_t {
    kSlotFrontLeft = 0,
    kSlotFrontRight = 1,
    kSlotCentre = 2,
    kSlotLowFrequency = 3,
    kSlotBackLeft = 4,
    kSlotBackRight = 5,
    kSlotSideLeft = 6,
    kSlotSideRight = 7,
};
constexpr int kChannelMapSlotCount = 8;

// WAVEFORMATEXTENSIBLE channel-mask bits.
enum SpeakerMaskBit : uint32_t {
    kSpeakerFrontLeft = 0x1,
    kSpeakerFrontRight = 0x2,
    kSpeakerFrontCentre = 0x4,
    kSpeakerLowFrequency = 0x8,
    kSpeakerBackLeft = 0x10,
    kSpeakerBackRight = 0x20,
    kSpeakerFrontLeftOfCentre = 0x40,
    kSpeakerFrontRightOfCentre = 0x80,
    kSpeakerBackCentre = 0x100,
    kSpeakerSideLeft = 0x200,
    kSpeakerSideRight = 0x400,
    kSpeakerTopCentre = 0x800,
    kSpeakerTopFrontLeft = 0x1000,
    kSpeakerTopFrontCentre = 0x2000,
    kSpeakerTopFrontRight = 0x4000,
    kSpeakerTopBackLeft = 0x8000,
    kSpeakerTopBackCentre = 0x10000,
    kSpeakerTopBackRight = 0x20000,
};

// The mask bit that a slot stands for when the folds ask whether a layout
// "has" that speaker (0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400).
uint32_t SlotSpeakerBit(int slot);

// The slot that carries speaker-mask bit `bitIndex` (0 to 31); bits that
// no slot names go to front left.
uint8_t SpeakerBitSlot(unsigned bitIndex);

// Walks the set bits of the mask from the lowest up, one per channel for
// channels 0 to 7: slotCodes[channel] gets the bit's slot, and
// positionCodes[slot] the bit's 1-based index (a later bit that shares a
// slot wins). Channels without a further bit get slot 0; slots without a
// speaker get position 0.
void BuildChannelMap(uint32_t speakerMask, uint8_t slotCodes[kChannelMapSlotCount],
                     uint8_t positionCodes[kChannelMapSlotCount]);

// Folds, in place over `frames` samples of each slot buffer, every speaker
// of `sourceMask`'s layout that `targetMask` lacks into the speakers it has.
// A target mask of 0 means mono: front right is added into front left.
// Folded slots themselves are left as they are, and slots whose speaker the
// source lacks are not read. `slots` holds eight buffers of at least
// `frames` samples, a null one being skipped; frames <= 0 does nothing.
void MapChannels(float* const* slots, uint32_t sourceMask, uint32_t targetMask, int32_t frames);

// The fold of MapChannels without the mono case: a target mask of 0 drops
// every speaker and leaves the buffers alone.
void DownMixChannels(float* const* slots, uint32_t sourceMask, uint32_t targetMask, int32_t frames);

// Fills every speaker that the target has and the source lacks from the
// first neighbour that the source has (see ChannelMap.cpp for the table).
// An empty source mask is mono in front left: it is first copied into front
// right, and the source then counts as the front pair.
void UpMixChannels(float* const* slots, uint32_t sourceMask, uint32_t targetMask, int32_t frames);
