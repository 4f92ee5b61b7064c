#include "zvdsplib/Blowfish.h"
#include "zvdsplib/BlowfishPiTable.h"

#include <cstring>

namespace {
uint32_t Round(const BlowfishState& state, uint32_t x)
{
    return ((state.s[0][x >> 24] + state.s[1][(x >> 16) & 0xFF]) ^ state.s[2][(x >> 8) & 0xFF]) + state.s[3][x & 0xFF];
}
}

void BlowfishSetKey(BlowfishState& state, const uint8_t* key, size_t keyLength)
{
    std::memcpy(state.p, kBlowfishInitialP, sizeof(state.p));
    std::memcpy(state.s, kBlowfishInitialS, sizeof(state.s));

    // The key bytes are taken in a cycle, big-endian into each subkey; an
    // empty key leaves the initial subkeys as they are.
    if (key && keyLength > 0) {
        size_t at = 0;
        for (uint32_t& subkey : state.p) {
            uint32_t word = 0;
            for (int i = 0; i < 4; ++i) {
                word = (word << 8) | key[at];
                at = (at + 1) % keyLength;
            }
            subkey ^= word;
        }
    }

    uint32_t left = 0;
    uint32_t right = 0;
    for (size_t i = 0; i < 18; i += 2) {
        BlowfishEncipher(state, left, right);
        state.p[i] = left;
        state.p[i + 1] = right;
    }
    for (auto& box : state.s) {
        for (size_t i = 0; i < 256; i += 2) {
            BlowfishEncipher(state, left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

namespace {
// The sixteen Feistel rounds, taking the subkeys from `first` in steps of
// `step`: deciphering is enciphering with the subkeys in reverse.
void Feistel(const BlowfishState& state, uint32_t& left, uint32_t& right, int first, int step)
{
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= state.p[first + step * i];
        r ^= Round(state, l);
        const uint32_t t = l;
        l = r;
        r = t;
    }
    // Undo the last swap.
    const uint32_t t = l;
    l = r;
    r = t;
    r ^= state.p[first + step * 16];
    l ^= state.p[first + step * 17];
    left = l;
    right = r;
}
}

void BlowfishEncipher(const BlowfishState& state, uint32_t& left, uint32_t& right)
{
    Feistel(state, left, right, 0, 1);
}

void BlowfishDecipher(const BlowfishState& state, uint32_t& left, uint32_t& right)
{
    Feistel(state, left, right, 17, -1);
}
