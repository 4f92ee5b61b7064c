/*
 * Checks the pure lookups behind the browser helpers, without registry or disk: association to
 * maker and browser, browser name to executable and base folder, the paths joined from these
 * parts, and which names are accepted as a single folder.
 */
#include "miscapi/BrowserPaths.h"

#include <gtest/gtest.h>

TEST(BrowserPaths, ProgIdTableIsExact)
{
    EXPECT_STREQ(BrowserFromProgId(L"MSEdgeHTM").maker, L"Microsoft");
    EXPECT_STREQ(BrowserFromProgId(L"MSEdgeHTM").browser, L"Edge");
    EXPECT_STREQ(BrowserFromProgId(L"ChromeHTML").browser, L"Chrome");
    // The lookup is case-sensitive, and an unknown ProgId gives a null maker, not an error.
    EXPECT_EQ(BrowserFromProgId(L"chromeHTML").maker, nullptr);
    EXPECT_EQ(BrowserFromProgId(L"").maker, nullptr);
}

TEST(BrowserPaths, ExecutableByName)
{
    struct Case {
        const wchar_t* browser;
        BrowserFolder folder;
        const wchar_t* file;
    };
    // Unlike the ProgId, the browser name matches in any case: "EDGE" still finds msedge.exe.
    for (const Case& c : {Case{L"EDGE", BrowserFolder::ProgramFilesX86, L"msedge.exe"},
                          Case{L"Chrome", BrowserFolder::ProgramFiles, L"chrome.exe"},
                          Case{L"Brave", BrowserFolder::ProgramFiles, L"brave.exe"}}) {
        const BrowserExecutable exe = ExecutableOf(c.browser);
        EXPECT_EQ(exe.folder, c.folder);
        EXPECT_EQ(exe.file, c.file);
    }
    // The folder keeps the name as given.
    EXPECT_EQ(BrowserExecutablePath(L"C:\\PF", L"Microsoft", L"EDGE", L"msedge.exe"),
              L"C:\\PF\\Microsoft\\EDGE\\Application\\msedge.exe");
    EXPECT_EQ(ExtensionFolderPath(L"C:\\L", L"Google", L"Chrome", L"id"),
              L"C:\\L\\Google\\Chrome\\User Data\\Default\\Extensions\\id");
}

TEST(BrowserPaths, PlainFolderNames)
{
    for (const wchar_t* ok : {L"Google", L"Edge Beta", L"abc.def"})
        EXPECT_TRUE(IsPlainFolderName(ok)) << ok;
    // "C:x" has no separator, but its colon makes it relative to a drive, so it is refused too.
    for (const wchar_t* bad : {L"", L".", L"..", L"a\\b", L"a/b", L"C:x"})
        EXPECT_FALSE(IsPlainFolderName(bad));
}
