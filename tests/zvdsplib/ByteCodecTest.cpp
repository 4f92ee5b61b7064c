/*
 * Checks three small sets of helpers with tables of inputs and exact results: byte writers and
 * readers that move a cursor through a buffer, conversions between linear levels and decibels, and
 * the lookup of a value behind a key in a command line. The writers and readers depend on order,
 * as each continues where the one before stopped.
 */
#include "zvdsplib/ByteCodec.h"
#include "zvdsplib/CmdLine.h"
#include "zvdsplib/LevelConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(ByteCodec, WritersStoreBytesAndAdvance)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so one table can hold
        // writers of different types.
        void (*write)(uint8_t*&);
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"u8", [](uint8_t*& c) { WriteUInt8(0xAB, c); }, {0xAB}},
        {"u32", [](uint8_t*& c) { WriteUInt32(0x11223344u, c); }, {0x44, 0x33, 0x22, 0x11}},
        {"u64", [](uint8_t*& c) { WriteUInt64(0x0102030405060708ull, c); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float", [](uint8_t*& c) { WriteFloat(1.0f, c); }, {0x00, 0x00, 0x80, 0x3F}},
        {"floatBE", [](uint8_t*& c) { WriteFloatBE(1.0f, c); }, {0x3F, 0x80, 0x00, 0x00}},
        {"double", [](uint8_t*& c) { WriteDouble(1.0, c); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"doubleBE", [](uint8_t*& c) { WriteDoubleBE(1.0, c); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        uint8_t buffer[16] = {};
        uint8_t* cursor = buffer;
        c.write(cursor);
        // The cursor must move by exactly the size written, or the next value would overlap this
        // one or leave a gap.
        EXPECT_EQ(cursor - buffer, static_cast<long>(c.bytes.size())) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.bytes.size()), c.bytes) << c.what;
    }
}

TEST(ByteCodec, ReadersRoundTripAndZeroExtend)
{
    // All bits set, so a reader that sign-extended would give 4294967295 in place of 65535.
    uint8_t block[64] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t* cursor = block;
    EXPECT_EQ(ReadUInt16(cursor), 65535u);
    cursor = block;
    EXPECT_EQ(ReadUInt16Alt(cursor), 65535u);
    EXPECT_EQ(ReadUInt8(cursor), 255u);

    uint8_t* w = block;
    WriteUInt32(0xDEADBEEF, w);
    WriteFloat(-2.5f, w);
    WriteFloatBE(3.25f, w);
    WriteDouble(1e300, w);
    WriteDoubleBE(-7.0, w);
    WriteUInt64(~0ull, w);
    const uint8_t raw[3] = {1, 2, 3};
    WriteBytes(raw, w, 3);
    // A length of zero writes nothing and leaves the cursor where it is.
    WriteBytes(raw, w, 0);
    // 39 bytes in all, within the 64 of the block.
    EXPECT_EQ(w - block, 4 + 4 + 4 + 8 + 8 + 8 + 3);

    // Reads must follow the order of the writes, since the bytes carry no types. The
    // floating-point values are compared exactly because their bits are only moved.
    uint8_t* r = block;
    EXPECT_EQ(ReadUInt32(r), 0xDEADBEEFu);
    EXPECT_EQ(ReadFloat(r), -2.5f);
    EXPECT_EQ(ReadFloatBE(r), 3.25f);
    EXPECT_EQ(ReadDouble(r), 1e300);
    EXPECT_EQ(ReadDoubleBE(r), -7.0);
    EXPECT_EQ(ReadUInt64(r), ~0ull);
    // Finds the first raw byte at offset 36, which shows that the reads before it advanced
    // correctly.
    EXPECT_EQ(ReadUInt8(r), 1u);
}

TEST(LevelConversions, Table)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in, out;
    };
    // A level is 20 * log10(x), so 10 gives 20 dB. 1e-7 would give -140 and is raised to the floor
    // of -130, which also stands in for zero, negative and NaN inputs that have no logarithm.
    for (const Case c : {Case{1.0f, 0.0f}, Case{0.0f, -130.0f}, Case{-1.0f, -130.0f}, Case{1e-7f, -130.0f},
                         Case{nan, -130.0f}, Case{10.0f, 20.0f}})
        EXPECT_NEAR(LinearToDb(c.in), c.out, 1e-4) << c.in;
    EXPECT_EQ(DbToLinear(0.0f), 1.0f);
    EXPECT_NEAR(DbToLinear(-6.0f), 0.501f, 1e-3);
    // NaN fails every ordered comparison, so a plain "less than the floor" test would let it
    // through.
    EXPECT_EQ(FloorDb(nan), -130.0f);
    EXPECT_EQ(FloorDb(-3.0f), -3.0f);
}

TEST(CmdLine, Table)
{
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // A value runs from the end of the key to the next space, so "iepid: 5" gives an empty one.
    // The key is found even inside a longer word, as in "aiepid:7", and the first of two matches
    // wins.
    const Case cases[] = {
        {"iepid:12 oepid:34", "iepid:", "12"},
        {"iepid:12 oepid:34", "oepid:", "34"},
        {"iepid:12 oepid:34", "presetver:", ""},
        {"x /wrpresetbinoff iepid:", "iepid:", ""},
        {"iepid: 5", "iepid:", ""},
        {"aiepid:7", "iepid:", "7"},
        {"iepid:1 iepid:2", "iepid:", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCmdLineParam(c.text, c.key), c.value) << c.text << " / " << c.key;
        // Widens character by character, which is right only because the table is plain ASCII.
        const std::wstring wtext(c.text, c.text + strlen(c.text));
        const std::wstring wkey(c.key, c.key + strlen(c.key));
        const std::wstring wvalue(c.value, c.value + strlen(c.value));
        EXPECT_EQ(GetCmdLineParam(wtext, wkey), wvalue);
    }
    EXPECT_EQ(GetCmdLineParam(static_cast<const char*>(nullptr), "iepid:"), "");
}
