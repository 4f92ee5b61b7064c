/*
 * Tests the browser helpers through the library's exported functions, against real registry keys,
 * folders and processes. The fixture looks the exports up once per test, plants an https
 * association in the current user's registry and removes it again afterwards. Extension and start
 * tests build folders for an invented maker under the local application data and program folders,
 * which stay behind, so their set-up accepts what an earlier run left. The last test needs a
 * second process, because a search path and the libraries already loaded belong to a whole
 * process; its exit code carries the findings back as bits.
 */
#include "include/ZVMISCAPI.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LibraryUnderTest.h"
#include "tests/support/TestRole.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

namespace {
// Creates missing parent folders as well. A folder that already exists counts as success, so the
// tests can run repeatedly; the path has to be absolute.
bool MakeFolders(const std::wstring& path)
{
    const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

// With no buffer the call returns the size needed, terminator included, so even an empty value
// gives 1 and only an unset variable gives 0.
bool PlantedCopyLoaded()
{
    return GetEnvironmentVariableW(L"ZV_PLANTED_SESSION_LIBRARY", nullptr, 0) != 0;
}

// Wine prefers its own system libraries to a copy found on the search path
// unless an override for the program says otherwise; Windows loads the
// first file it finds. The override lives while this does.
class NativeFirstForThisProgram {
public:
    explicit NativeFirstForThisProgram(const wchar_t* library)
    {
        wchar_t exe[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        const std::wstring path(exe, length);
        // Wine looks up per-program settings by bare file name, so C:\\t\\tests.exe becomes
        // AppDefaults\\tests.exe. Without a separator, npos + 1 wraps to 0 and the whole string is
        // kept.
        key = L"Software\\Wine\\AppDefaults\\" + path.substr(path.find_last_of(L"\\/") + 1);
        const std::wstring overrides = key + L"\\DllOverrides";
        const wchar_t value[] = L"native,builtin";
        // The size is in bytes and includes the terminator: 15 characters of two bytes each make
        // 30.
        RegSetKeyValueW(HKEY_CURRENT_USER, overrides.c_str(), library, REG_SZ, value, sizeof(value));
    }
    // Removes the program's whole key, with DllOverrides below it, so other settings stored there
    // for this program go too.
    ~NativeFirstForThisProgram() { RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }

private:
    std::wstring key;
};

const wchar_t kUserChoice[] = L"SOFTWARE\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice";

class BrowserHelpers : public testing::Test {
protected:
    // Creates the association key if it is absent and sets its ProgId. The 64-bit view is named
    // here and in TearDown, so that both reach the same key whatever the bitness of the test.
    void SetProgId(const wchar_t* progId)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUserChoice, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"ProgId", 0, REG_SZ, reinterpret_cast<const BYTE*>(progId),
                       static_cast<DWORD>((wcslen(progId) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    void TearDown() override { RegDeleteKeyExW(HKEY_CURRENT_USER, kUserChoice, KEY_WOW64_64KEY, 0); }

    // Has to stay ahead of the function pointers: members are initialised in declaration order,
    // and each pointer is looked up through it.
    LibraryUnderTest lib;
    decltype(&ZVMISCAPI_GetDefaultBrowser) getDefault = lib.Proc<decltype(ZVMISCAPI_GetDefaultBrowser)>(
        "ZVMISCAPI_GetDefaultBrowser");
    decltype(&ZVMISCAPI_IsBrowserExtensionInstalled) hasExtension =
        lib.Proc<decltype(ZVMISCAPI_IsBrowserExtensionInstalled)>("ZVMISCAPI_IsBrowserExtensionInstalled");
    decltype(&ZVMISCAPI_OpenBrowser) open = lib.Proc<decltype(ZVMISCAPI_OpenBrowser)>("ZVMISCAPI_OpenBrowser");
};
}

TEST_F(BrowserHelpers, DefaultBrowserSizeRules)
{
    ASSERT_TRUE(getDefault && hasExtension && open);
    SetProgId(L"MSEdgeHTM");
    wchar_t maker[16] = L"untouched";
    // "Microsoft" needs 10 characters with its terminator, so 9 is one too few. The failed call
    // must leave both the buffer and the size alone.
    int32_t makerSize = 9, browserSize = 0;
    EXPECT_EQ(getDefault(maker, &makerSize, nullptr, &browserSize), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_STREQ(maker, L"untouched");
    EXPECT_EQ(makerSize, 9);

    makerSize = 10;
    EXPECT_EQ(getDefault(maker, &makerSize, nullptr, &browserSize), 0u);
    EXPECT_STREQ(maker, L"Microsoft");
    EXPECT_EQ(makerSize, 10);
    // A null browser buffer with size 0 asks for the size: "Edge" and its terminator make 5. The
    // call still succeeds.
    EXPECT_EQ(browserSize, 5);

    // Here the maker's size pointer itself is null, which is refused, unlike a null buffer.
    EXPECT_EQ(getDefault(nullptr, nullptr, nullptr, &browserSize), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SetProgId(L"ChromeHTML");
    wchar_t browser[16] = {};
    browserSize = 16;
    EXPECT_EQ(getDefault(maker, &makerSize, browser, &browserSize), 0u);
    EXPECT_STREQ(maker, L"Google");
    EXPECT_STREQ(browser, L"Chrome");
}

TEST_F(BrowserHelpers, UnknownOrMissingAssociation)
{
    // No association has been set yet, so the key is missing. Once a ProgId exists but differs in
    // case from a known one, the error changes to "not supported".
    int32_t makerSize = 0, browserSize = 0;
    EXPECT_EQ(getDefault(nullptr, &makerSize, nullptr, &browserSize), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetProgId(L"chromehtml");
    EXPECT_EQ(getDefault(nullptr, &makerSize, nullptr, &browserSize), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(BrowserHelpers, ExtensionFolderMustBeAFolder)
{
    wchar_t* local = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
    const std::wstring extensions = std::wstring(local) + L"\\ZvMaker\\ZvBrowser\\User Data\\Default\\Extensions";
    CoTaskMemFree(local);
    ASSERT_TRUE(MakeFolders(extensions));
    CreateDirectoryW((extensions + L"\\abcdef").c_str(), nullptr);
    HANDLE file = CreateFileW((extensions + L"\\plainfile").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);

    // 0 means the extension's folder exists, 1 that it does not; a plain file of that name counts
    // as absent.
    EXPECT_EQ(hasExtension(L"ZvMaker", L"ZvBrowser", L"abcdef"), 0u);
    EXPECT_EQ(hasExtension(L"ZvMaker", L"ZvBrowser", L"plainfile"), 1u);
    EXPECT_EQ(hasExtension(L"ZvMaker", L"ZvBrowser", L"missing"), 1u);
    // Names are single folder names: nothing may lead the lookup elsewhere.
    EXPECT_EQ(hasExtension(L"..", L"ZvBrowser", L"abcdef"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The extension name is checked like the maker's. If it were followed, it would climb to
    // ZvBrowser\\Extensions\\abcdef, which is not there, and give 1, so the exact error code shows
    // that the name itself was refused.
    EXPECT_EQ(hasExtension(L"ZvMaker", L"ZvBrowser", L"..\\..\\..\\Extensions\\abcdef"),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(BrowserHelpers, OpenBrowserStartsTheProgramFromItsFolder)
{
    // A stand-in browser: a copy of a Windows program under the expected path.
    wchar_t* programFiles = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &programFiles), S_OK);
    const std::wstring app = std::wstring(programFiles) + L"\\ZvMaker\\ZvTool\\Application";
    CoTaskMemFree(programFiles);
    ASSERT_TRUE(MakeFolders(app));
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\cmd.exe").c_str(), (app + L"\\zvtool.exe").c_str(), FALSE));

    const std::wstring marker = app + L"\\ran.txt";
    // A marker left by an earlier run would let the test pass without the program having started.
    DeleteFileW(marker.c_str());
    std::wstring command = L"zvtool.exe /c echo ran > \"" + marker + L"\"";
    EXPECT_EQ(open(L"ZvMaker", L"ZvTool", command.data(), FALSE), 0u);
    // The started program writes the marker in its own time, so the test polls for up to 100 times
    // 50 ms, about 5 seconds.
    for (int i = 0; i < 100 && GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    EXPECT_NE(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(open(L"ZvMaker\\..\\..", L"ZvTool", command.data(), FALSE), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(BrowserHelpers, OpenBrowserReportsAProgramThatCannotStart)
{
    std::wstring command = L"zvmissing.exe";
    const DWORD result = open(L"ZvMaker", L"ZvMissing", command.data(), FALSE);
    // Which of the two errors comes back depends on whether the folder or only the file is
    // missing, so both are accepted.
    EXPECT_TRUE(result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) << result;
}

// The second process: a planted copy of the session library waits in the
// folder given, which is on the search path ahead of the system folder.
// Bit 0 of the result: the helpers loaded it; bit 1: a load by bare name
// does, so the check could have seen it.
ZV_TEST_ROLE(browser_helpers_with_planted_session_library)
{
    // Must come before the library is loaded and its helpers are called, so that the planted
    // folder is already on the search path for whatever they load.
    SetDllDirectoryW(args.at(0).c_str());
    LibraryUnderTest lib;
    auto hasExtension =
        lib.Proc<decltype(ZVMISCAPI_IsBrowserExtensionInstalled)>("ZVMISCAPI_IsBrowserExtensionInstalled");
    auto open = lib.Proc<decltype(ZVMISCAPI_OpenBrowser)>("ZVMISCAPI_OpenBrowser");
    // 8 lies outside bits 0 and 1, so a failed lookup cannot be taken for a finding.
    if (!hasExtension || !open)
        return 8;
    // These two calls are made only for the libraries they load; their results do not matter.
    hasExtension(L"ZvMaker", L"ZvBrowser", L"missing");
    std::wstring command = L"zvmissing.exe";
    open(L"ZvMaker", L"ZvMissing", command.data(), FALSE);
    // Has to be read before the load by bare name below, which is expected to set the same
    // variable.
    int result = PlantedCopyLoaded() ? 1 : 0;
    if (HMODULE bare = LoadLibraryW(L"Wtsapi32.dll")) {
        result |= PlantedCopyLoaded() ? 2 : 0;
        FreeLibrary(bare);
    }
    return result;
}

TEST(BrowserSessionLibrary, ComesFromTheSystemFolderOnly)
{
    // The override must outlive the child process, so it is declared first and destroyed last.
    NativeFirstForThisProgram overrides(L"wtsapi32");
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"browser_helpers_with_planted_session_library", {TestBinFolder() + L"planted"}));
    // 2 is bit 1 alone: the planted copy could be found by bare name, yet the helpers did not load
    // it. A 0 would prove nothing.
    EXPECT_EQ(child.Wait(), 2) << "bit 0: the helpers loaded the planted copy; "
                                  "bit 1 clear: not even a load by bare name found it";
}
