/*
 * Runs the lenient decoder, in its counted and NUL-terminated forms, and the strict one over a
 * table of valid and malformed UTF-8. Expected text is written as code points and turned into
 * wchar_t units by a helper, so one table serves platforms with 16-bit and 32-bit wchar_t. The
 * other tests spell out the units of one supplementary character by hand, which also checks that
 * helper's arithmetic, and cover null pointers.
 */
#include "zvdsplib/Utf8ToWide.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The wide form of a sequence of code points on this platform's wchar_t.
std::wstring Wide(const std::u32string& codePoints)
{
    std::wstring out;
    for (char32_t cp : codePoints) {
        // A 16-bit wchar_t needs a surrogate pair here. For U+1F600 the offset is 0xF600: its
        // upper bits, 0x3D, give 0xD83D and its low ten bits, 0x200, give 0xDE00.
        if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

}  // namespace

TEST(Utf8ToWide, DecodesValidTextAndReplacesEachMalformedSubsequence)
{
    struct Case {
        const char* what;
        std::string utf8;
        std::u32string expected;
        // Accepted by the strict form (which reads up to the first NUL).
        bool wellFormed;
    };
    const char32_t R = 0xFFFD;
    // One U+FFFD stands for the longest prefix that could still begin a valid sequence. So E2 82
    // before "b" gives one, but E0 80 AF gives three, since 80 cannot follow E0.
    const Case cases[] = {
        {"empty", "", U"", true},
        {"the replacement character itself", "\xEF\xBF\xBD", {R}, true},
        {"ascii", "abc", U"abc", true},
        {"two bytes", "\xC3\xA9", U"\u00E9", true},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC", true},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"embedded NUL", std::string("a\0b", 3), std::u32string(U"a\0b", 3), true},
        {"stray continuation", "\x80" "a", {R, U'a'}, false},
        {"invalid lead bytes", "\xC0\xC1\xF5\xFF", {R, R, R, R}, false},
        {"overlong two bytes", "\xC0\xAF", {R, R}, false},
        {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}, false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}, false},
        {"surrogate", "\xED\xA0\x80", {R, R, R}, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
        {"truncated at the end", "a\xE2\x82", {U'a', R}, false},
        {"truncated before ascii", "\xE2\x82" "b", {R, U'b'}, false},
        {"truncated before a valid sequence", "\xF0\x9F\x98\xC3\xA9", {R, U'\u00E9'}, false},
        {"lead byte alone at the end", "\xF0", {R}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8.data(), c.utf8.size()), Wide(c.expected)) << c.what;
        // Filled beforehand, so that a failed conversion which leaves the old text in place is
        // noticed.
        std::wstring strict = L"old";
        EXPECT_EQ(Utf8ToWideStrict(c.utf8.c_str(), strict), c.wellFormed) << c.what;
        // Both sides stop at the first NUL, so the embedded NUL case compares "a" with "a" here.
        EXPECT_EQ(strict, c.wellFormed ? Utf8ToWide(c.utf8.c_str()) : L"") << c.what;
    }
    std::wstring none = L"old";
    EXPECT_FALSE(Utf8ToWideStrict(nullptr, none));
    EXPECT_TRUE(none.empty());
}

TEST(Utf8ToWide, SupplementaryCharactersFollowTheWidthOfWchar)
{
    const std::wstring wide = Utf8ToWide("\xF0\x9F\x98\x80");
    if constexpr (sizeof(wchar_t) == 2)
        EXPECT_EQ(wide, std::wstring({wchar_t(0xD83D), wchar_t(0xDE00)}));
    else
        EXPECT_EQ(wide, std::wstring(1, wchar_t(0x1F600)));
}

TEST(Utf8ToWide, TerminatedFormStopsAtNulAndTakesNull)
{
    EXPECT_EQ(Utf8ToWide("ab\0cd"), L"ab");
    EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), L"");
    // A null pointer wins over the length: nothing is read although 5 bytes are claimed.
    EXPECT_EQ(Utf8ToWide(nullptr, 5), L"");
}
