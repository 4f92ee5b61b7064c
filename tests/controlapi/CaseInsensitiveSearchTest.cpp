// The case-insensitive substring searches against a plain reference: fold
// both texts, search with the standard library.
#include "controlapi/CaseInsensitiveSearch.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace {
// Folding replaces each character by exactly one other, so an index found in the folded copy holds
// for the original and the result points into `text` itself. An empty pattern is found at 0.
const wchar_t* Reference(const wchar_t* text, const wchar_t* pattern)
{
    std::wstring t(text), p(pattern);
    for (auto& c : t)
        c = static_cast<wchar_t>(std::towlower(c));
    for (auto& c : p)
        c = static_cast<wchar_t>(std::towlower(c));
    const size_t at = t.find(p);
    return at == std::wstring::npos ? nullptr : text + at;
}
}

TEST(CaseInsensitiveSearch, WideSearchFindsTheFirstFoldedOccurrence)
{
    const wchar_t* cases[][2] = {
        {L"SWD\\MMDEVAPI\\{0.0.0.00000000}", L"mmdevapi"},
        {L"HDAUDIO\\FUNC_01&VEN_10EC", L"hdaudio\\func_01&ven_10ec&dev_0256"},
        {L"aaab", L"aab"},          // the retry starts one after the partial match
        {L"abcabd", L"ABD"},
        {L"abc", L""},
        {L"", L""},
        {L"", L"a"},
        {L"Speakers", L"speakers"},
        {L"Speakers", L"peakerz"},
        {L"xXyY", L"xy"},
    };
    // The pointers are compared, not the characters behind them, so a later occurrence would fail.
    for (const auto& c : cases)
        EXPECT_EQ(wcsistr(c[0], c[1]), Reference(c[0], c[1])) << c[0] << L" / " << c[1];
    const wchar_t* text = L"ABC";
    EXPECT_EQ(wcsistr(text, L""), text);
    EXPECT_EQ(wcsistr(nullptr, L"a"), nullptr);
    EXPECT_EQ(wcsistr(text, nullptr), nullptr);
}

TEST(CaseInsensitiveSearch, NarrowSearchFoldsAsciiLetters)
{
    const char* text = "Out: Default Device";
    EXPECT_EQ(stristr(text, "DEFAULT"), text + 5);
    // "Out: " is 5 characters and "Default " 8 more, which puts the match at 13.
    EXPECT_EQ(stristr(text, "device"), text + 13);
    EXPECT_EQ(stristr(text, ""), text);
    EXPECT_EQ(stristr(text, "devices"), nullptr);
    const char* repeated = "aaab";
    // At 0 the third letter fails, a against b; the search has to resume at 1, as going on from 2
    // would miss the match.
    EXPECT_EQ(stristr(repeated, "AAB"), repeated + 1);
    EXPECT_EQ(stristr(nullptr, "a"), nullptr);
}
