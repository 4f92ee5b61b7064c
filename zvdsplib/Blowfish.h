// The standard Blowfish cipher state and its key schedule.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlowfishState {
    uint32_t p[18];
    uint32_t s[4][256];
};

void BlowfishSetKey(BlowfishState& state, const uint8_t* key, size_t keyLength);
void BlowfishEncipher(const BlowfishState& state, uint32_t& left, uint32_t& right);
void BlowfishDecipher(const BlowfishState& state, uint32_t& left, uint32_t& right);
