// Texts handed out in fixed buffers: terminated, and cut only at a
// character boundary.
#include "controlapi/TextBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

// The capacity counts the terminator, so a capacity of 4 holds three wchar_t units of text.
TEST(TextBuffers, AWideTextIsCutBeforeASurrogatePairItWouldPart)
{
    struct Case {
        std::wstring text;
        size_t capacity;
        std::wstring expected;
    };
    const std::wstring pair = L"\xD83D\xDE00";
    // "ab" plus the pair at capacity 4 has room for three units, which would end on the high
    // surrogate alone, so the result is "ab". With "a" in front, the pair fits exactly.
    const Case cases[] = {
        {L"abc", 8, L"abc"},
        {L"abc", 4, L"abc"},
        {L"abcd", 4, L"abc"},
        {L"ab" + pair, 4, L"ab"},
        {L"a" + pair, 4, L"a" + pair},
        {L"abc", 1, L""},
        {L"", 4, L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[16];
        // The filler makes a missing terminator or a write past the capacity visible. The buffer
        // is longer than the largest capacity used, so buffer[c.capacity] is always a valid
        // element.
        std::wmemset(buffer, L'?', 16);
        CopyToWideBuffer(c.text, buffer, c.capacity);
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.capacity;
        EXPECT_EQ(buffer[c.capacity], L'?') << "nothing beyond the capacity";
    }
    // With capacity 0 there isn't even room for a terminator, so nothing may be written. A null
    // buffer must be tolerated as well.
    wchar_t untouched = L'?';
    CopyToWideBuffer(L"abc", &untouched, 0);
    EXPECT_EQ(untouched, L'?');
    CopyToWideBuffer(L"abc", nullptr, 4);
}

TEST(TextBuffers, AUtf8TextIsCutBeforeTheFirstByteOfACharacterItWouldPart)
{
    struct Case {
        std::string text;
        size_t capacity;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC";
    const std::string emoji = "\xF0\x9F\x98\x80";
    // Two euro signs take six bytes, but capacity 6 leaves five for text, so the second sign goes
    // entirely. The four-byte emoji at capacity 4 leaves an empty text.
    const Case cases[] = {
        {"abc", 4, "abc"},
        {"abcd", 4, "abc"},
        {"a" + euro, 4, "a"},
        {"a" + euro, 5, "a" + euro},
        {euro + euro, 6, euro},
        {emoji, 4, ""},
        {"\xC3\xA9\xC3\xA9", 4, "\xC3\xA9"},
        {"ab", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, '?', sizeof(buffer));
        CopyToUtf8Buffer(c.text, buffer, c.capacity);
        EXPECT_EQ(std::string(buffer), c.expected) << c.capacity;
        EXPECT_EQ(buffer[c.capacity], '?');
    }
}
