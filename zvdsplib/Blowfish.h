// The standard Blowfish cipher state and its key schedule.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlowfishState {
    uint32_t p[18];
    uint32_t s[4][256];
};

// Starts the state from its initial tables and runs the key schedule over
// the key (1 to 56 bytes, used in a cycle).
void BlowfishSetKey(BlowfishState& state, const uint8_t* key, size_t keyLength);
// One 64-bit block as its big-endian halves, in place.
void BlowfishEncipher(const BlowfishState& state, uint32_t& left, uint32_t& right);
void BlowfishDecipher(const BlowfishState& state, uint32_t& left, uint32_t& right);
