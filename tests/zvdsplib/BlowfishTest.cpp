/*
 * Checks the Blowfish block cipher against known results: the key setup, both directions, keys of
 * other lengths and the reuse of a state. A state is keyed with BlowfishSetKey first and then
 * turns 64-bit blocks into cipher text and back. The helpers convert between the 64-bit numbers of
 * the tables and the key bytes and 32-bit halves that the cipher takes.
 */
#include "zvdsplib/Blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {
// Written as numbers with the first byte on the left, so the key has to go through BigEndianBytes
// before use.
struct Vector {
    uint64_t key;
    uint64_t clear;
    uint64_t cipher;
};

// Eric Young's published test vectors for 8-byte keys.
constexpr Vector kVectors[] = {
    {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x51866FD5B85ECB8A},
    {0x3000000000000000, 0x1000000000000001, 0x7D856F9A613063F2},
    {0x1111111111111111, 0x1111111111111111, 0x2466DD878B963C9D},
    {0x0123456789ABCDEF, 0x1111111111111111, 0x61F9C3802281B096},
    {0x1111111111111111, 0x0123456789ABCDEF, 0x7D0CC630AFDA1EC7},
    {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0x0ACEAB0FC6A0A28D},
    {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x59C68245EB05282B},
    {0x0131D9619DC1376E, 0x5CD54CA83DEF57DA, 0xB1B8CC0B250F09A0},
    {0x49E95D6D4CA229BF, 0x02FE55778117F12A, 0xCF9C5D7A4986ADB5},
    {0x1C587F1C13924FEF, 0x305532286D6F295A, 0x55CB3774D13EF201},
};

std::vector<uint8_t> BigEndianBytes(uint64_t value)
{
    std::vector<uint8_t> bytes(8);
    // The shift falls from 56 to 0, so 0x0123456789ABCDEF gives 01, 23, 45 and so on to EF.
    // Copying the number from memory would reverse the bytes on a little-endian machine.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    return bytes;
}

uint64_t Encipher(const BlowfishState& state, uint64_t block)
{
    // The upper half is the left one: 0x0123456789ABCDEF splits into 0x01234567 and 0x89ABCDEF.
    // The cipher changes both halves in place.
    uint32_t left = static_cast<uint32_t>(block >> 32);
    uint32_t right = static_cast<uint32_t>(block);
    BlowfishEncipher(state, left, right);
    // `left` is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    return (uint64_t{left} << 32) | right;
}

uint64_t Decipher(const BlowfishState& state, uint64_t block)
{
    uint32_t left = static_cast<uint32_t>(block >> 32);
    uint32_t right = static_cast<uint32_t>(block);
    BlowfishDecipher(state, left, right);
    return (uint64_t{left} << 32) | right;
}
}

TEST(Blowfish, PublishedVectorsEncipherAndDecipher)
{
    auto state = std::make_unique<BlowfishState>();
    for (const Vector& v : kVectors) {
        const auto key = BigEndianBytes(v.key);
        BlowfishSetKey(*state, key.data(), key.size());
        EXPECT_EQ(Encipher(*state, v.clear), v.cipher) << std::hex << v.key;
        // Deciphers the published cipher text and not the output of Encipher, so errors that
        // cancel each other out cannot pass.
        EXPECT_EQ(Decipher(*state, v.cipher), v.clear) << std::hex << v.key;
    }
}

// Keys shorter and longer than 8 bytes are used in a cycle.
TEST(Blowfish, KeyBytesAreUsedInACycle)
{
    const uint8_t key[24] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B,
                             0x3C, 0x2D, 0x1E, 0x0F, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    // The lengths cut the same array short: 1 uses F0 over and over, 3 uses F0 E1 D2 F0 E1 D2 and
    // so on, and 24 shows that bytes after the eighth count too.
    const struct {
        size_t length;
        uint64_t cipher;
    } cases[] = {{1, 0xF9AD597C49DB005E}, {3, 0xE9C2B70A1BC65CF3}, {8, 0xE87A244E2CC85E82}, {24, 0x05044B62FA52D080}};
    auto state = std::make_unique<BlowfishState>();
    for (const auto& c : cases) {
        BlowfishSetKey(*state, key, c.length);
        EXPECT_EQ(Encipher(*state, 0xFEDCBA9876543210), c.cipher) << c.length;
    }
}

TEST(Blowfish, RekeyingStartsFromTheInitialTables)
{
    auto first = std::make_unique<BlowfishState>();
    auto second = std::make_unique<BlowfishState>();
    const auto keyA = BigEndianBytes(0x0123456789ABCDEF);
    const auto keyB = BigEndianBytes(0xFEDCBA9876543210);
    BlowfishSetKey(*first, keyA.data(), keyA.size());
    // Key setup changes the tables it works on. If it went on from those left by keyA, this state
    // would differ from one that only ever saw keyB.
    BlowfishSetKey(*first, keyB.data(), keyB.size());
    BlowfishSetKey(*second, keyB.data(), keyB.size());
    EXPECT_EQ(Encipher(*first, 0x0123456789ABCDEF), Encipher(*second, 0x0123456789ABCDEF));
    // Ties the result to a published vector, since two equally wrong states would also match each
    // other.
    EXPECT_EQ(Encipher(*second, 0x0123456789ABCDEF), 0x0ACEAB0FC6A0A28Du);
}
