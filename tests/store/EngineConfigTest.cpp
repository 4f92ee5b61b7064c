/*
 * Checks the fixed-size engine configuration record: looking up defaults by engine name, equality,
 * building a record from raw pairs, and its text form. Record builds the expected memory image
 * from a list of pairs, and ExpectRecord compares a record under test with that image. The three
 * pair lists serve as the expected contents for the look-ups, and one of them is also the starting
 * record of the equality checks.
 */
#include "store/EngineConfig.h"
#include "store/EngineDefaultConfigTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Pairs = std::vector<_ZVAPOCOMAPI_ComponentPair>;

// Expects at most 64 pairs, since the copy loop does not check the record's capacity.
_ZVAPOCOMAPI_EngineConfig Record(const Pairs& pairs)
{
    _ZVAPOCOMAPI_EngineConfig config;
    // Clears the unused pairs as well, because ExpectRecord compares the whole structure and not
    // just the part that Size covers.
    std::memset(&config, 0, sizeof(config));
    config.Count = static_cast<int32_t>(pairs.size());
    // Size counts 12 header bytes and 8 bytes for each pair, so two pairs give 28.
    config.Size = 12 + 8 * config.Count;
    for (size_t k = 0; k < pairs.size(); ++k)
        config.Pairs[k] = pairs[k];
    return config;
}

void ExpectRecord(const _ZVAPOCOMAPI_EngineConfig* config, const Pairs& pairs, const std::string& what)
{
    ASSERT_NE(config, nullptr) << what;
    // Byte for byte: the header, the pairs and zeros behind them.
    const _ZVAPOCOMAPI_EngineConfig expected = Record(pairs);
    EXPECT_EQ(std::memcmp(config, &expected, sizeof(expected)), 0) << what;
    EXPECT_EQ(config->Size, 12 + 8 * static_cast<int32_t>(pairs.size())) << what;
}

// Each pair gives the type first and the id second. The text form swaps them, so {3, 1} here
// appears there as { 1, 3 }.
const Pairs kPellis = {{1, 0}, {3, 1}, {2, 2}, {0, 3}, {4, 4}, {5, 5}};
const Pairs kCorvan = {{0, 0}, {1, 1}};
const Pairs kLumora = {{0, 0}};

}  // namespace

TEST(EngineDefaultConfigTable, EachNameOwnsItsEnginesRecord)
{
    struct Case {
        const char* shortName;
        const char* longName;
        const Pairs* pairs;
    };
    const Case cases[] = {
        {"ZVPLLS", "Zelvor.Pellis", &kPellis},
        {"ZVCRV", "Zelvor.Corvan", &kCorvan},
        {"QNLMRA", "QN.Lumora", &kLumora},
    };
    CEngineDefaultConfigTable table;
    for (const Case& c : cases) {
        const auto* shortRecord = table.Lookup(c.shortName);
        const auto* longRecord = table.Lookup(c.longName);
        ExpectRecord(shortRecord, *c.pairs, c.shortName);
        ExpectRecord(longRecord, *c.pairs, c.longName);
        // The short and the long name have records of their own: equal in content, at different
        // addresses.
        EXPECT_NE(shortRecord, longRecord) << c.shortName;
        EXPECT_TRUE(*shortRecord == *longRecord) << c.shortName;
        EXPECT_EQ(table.Lookup(c.shortName), shortRecord) << "a second look-up returns the same record";
    }
    EXPECT_FALSE(*table.Lookup("ZVPLLS") == *table.Lookup("ZVCRV"));
    EXPECT_FALSE(*table.Lookup("ZVCRV") == *table.Lookup("QNLMRA"));
}

TEST(EngineDefaultConfigTable, OtherNamesFallBackToTheDefaultEngine)
{
    CEngineDefaultConfigTable table;
    const auto* fallback = table.Lookup("ZVPLLS");
    // Names match whole and with their case: a lower-case spelling, a trailing space or an extra
    // suffix all miss. The result is compared by address, so a miss must return the short name's
    // own record and not an equal copy.
    const char* const names[] = {"Unknown", "", "zvplls", "ZVPLLS ", "ZVCRVX", "Zelvor.Pellis.DSP", nullptr};
    for (const char* name : names)
        EXPECT_EQ(table.Lookup(name), fallback) << (name ? name : "(null)");
}

TEST(EngineConfig, EqualityComparesSizeAndTheBytesItCovers)
{
    struct Case {
        const char* what;
        void (*change)(_ZVAPOCOMAPI_EngineConfig&);
        bool equal;
    };
    // The base record has two pairs and Size 28. Pairs[1] fills bytes 20 to 27 and counts, while
    // Pairs[5] starts at byte 52 and is ignored.
    const Case cases[] = {
        {"unchanged", [](_ZVAPOCOMAPI_EngineConfig&) {}, true},
        {"pair within the size", [](_ZVAPOCOMAPI_EngineConfig& c) { c.Pairs[1].componentId = 9; }, false},
        {"reserved field", [](_ZVAPOCOMAPI_EngineConfig& c) { c.Reserved = 1; }, false},
        {"pair past the size", [](_ZVAPOCOMAPI_EngineConfig& c) { c.Pairs[5].componentType = 9; }, true},
        {"size only", [](_ZVAPOCOMAPI_EngineConfig& c) { c.Size += 8; }, false},
    };
    const _ZVAPOCOMAPI_EngineConfig base = Record(kCorvan);
    for (const Case& c : cases) {
        _ZVAPOCOMAPI_EngineConfig other = base;
        c.change(other);
        EXPECT_EQ(base == other, c.equal) << c.what;
        // Compared both ways round, so the result may not depend on which side supplies the size.
        EXPECT_EQ(other == base, c.equal) << c.what;
    }

    // A negative size covers the whole record.
    _ZVAPOCOMAPI_EngineConfig a = base;
    a.Size = -1;
    _ZVAPOCOMAPI_EngineConfig b = a;
    EXPECT_TRUE(a == b);
    // The last pair of the record, far beyond the 28 bytes that the base's own size covered.
    b.Pairs[63].componentId = 1;
    EXPECT_FALSE(a == b);
}

TEST(EngineConfig, MakeEngineConfigTakesWholePairsUpToSixtyFour)
{
    // Six pairs more than a record holds, each with different values, so that a shifted or
    // repeated pair would show.
    std::vector<_ZVAPOCOMAPI_ComponentPair> block(70);
    for (size_t k = 0; k < block.size(); ++k)
        block[k] = {static_cast<int32_t>(k), static_cast<int32_t>(100 + k)};

    struct Case {
        size_t bytes;
        int32_t count;
    };
    // The byte count is divided by 8 and the rest dropped: 28 bytes hold three pairs and half of a
    // fourth, which gives 3. 560 bytes hold 70 pairs and are cut to 64.
    for (const Case c : {Case{0, 0}, Case{7, 0}, Case{8, 1}, Case{8 * 3 + 4, 3}, Case{8 * 64, 64}, Case{8 * 70, 64}}) {
        const EngineConfigPtr config = MakeEngineConfig(block.data(), c.bytes);
        ASSERT_NE(config, nullptr);
        ExpectRecord(config.get(), Pairs(block.begin(), block.begin() + c.count), std::to_string(c.bytes) + " bytes");
        EXPECT_EQ(config->Count, c.count) << c.bytes << " bytes";
    }
}

TEST(EngineConfig, TextFormListsIdThenType)
{
    CEngineDefaultConfigTable table;
    EXPECT_EQ(EngineConfigToString(*table.Lookup("ZVCRV")), L"{ 0, 0 }, { 1, 1 }");
    EXPECT_EQ(EngineConfigToString(*table.Lookup("QNLMRA")), L"{ 0, 0 }");
    EXPECT_EQ(EngineConfigToString(*table.Lookup("ZVPLLS")), L"{ 0, 1 }, { 1, 3 }, { 2, 2 }, { 3, 0 }, { 4, 4 }, { 5, 5 }");

    _ZVAPOCOMAPI_EngineConfig config = Record({{-3, 2147483647}});
    EXPECT_EQ(EngineConfigToString(config), L"{ 2147483647, -3 }");
    // Only Count changes from here on and Size stays at 20, so the text form must go by Count.
    // Zero and negative counts give an empty text.
    config.Count = 0;
    EXPECT_EQ(EngineConfigToString(config), L"");
    config.Count = -5;
    EXPECT_EQ(EngineConfigToString(config), L"");

    // A count past the record reads only its 64 pairs.
    config.Count = 1000;
    const std::wstring text = EngineConfigToString(config);
    size_t pairs = 0;
    // Each pair prints one opening brace, so counting braces counts pairs, the zeroed ones
    // included.
    for (size_t at = text.find(L'{'); at != std::wstring::npos; at = text.find(L'{', at + 1))
        ++pairs;
    EXPECT_EQ(pairs, 64u);
}
