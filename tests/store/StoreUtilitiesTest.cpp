// The small utilities of the store: the folder of a module, whether a file
// exists and the registry key holder.
#include "store/FileExists.h"
#include "store/ModuleFolder.h"
#include "store/RegKeyHolder.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempRegistryKey.h"

#include <gtest/gtest.h>

#include <string>

TEST(StoreUtilities, TheFolderOfAModuleNeedsRoomForIt)
{
    // The folder is asked for three times: into 512 characters, where it must equal the test
    // binary's folder, into 255, and into no buffer at all. The last two must report failure
    // through the return value, which callers therefore have to check before they read the buffer.
    wchar_t folder[512];
    ASSERT_TRUE(GetModuleFolder(nullptr, folder, 512));
    EXPECT_EQ(std::wstring(folder), TestBinFolder());
    wchar_t small[255];
    EXPECT_FALSE(GetModuleFolder(nullptr, small, 255));
    EXPECT_FALSE(GetModuleFolder(nullptr, nullptr, 512));
}

TEST(StoreUtilities, AFileExistsWhenASearchFindsIt)
{
    wchar_t exe[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    EXPECT_TRUE(FileExists(exe));
    // The suffix keeps the folder valid, so the file itself is the one thing missing.
    EXPECT_FALSE(FileExists((std::wstring(exe) + L".missing").c_str()));
    char narrow[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, narrow, MAX_PATH), 0u);
    EXPECT_TRUE(FileExists(narrow));
    EXPECT_FALSE(FileExists((std::string(narrow) + ".missing").c_str()));
}

TEST(StoreUtilities, AKeyHolderOpensInThe64BitViewAndClosesWhatItHeld)
{
    TempRegistryKey temp;
    ASSERT_TRUE(temp.SetString(L"Sub", L"v", L"x"));
    RegKeyHolder key;
    // A failed open hands back the registry's error code and leaves the holder empty, which its
    // conversion to bool shows.
    EXPECT_EQ(key.Open(temp.Key(), L"Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key);
    ASSERT_EQ(key.Open(temp.Key(), L"Sub", KEY_READ), ERROR_SUCCESS);
    // This is a bare copy of the handle value, kept to probe it after the holder has closed the
    // key.
    const HKEY first = key.get();
    HKEY other = nullptr;
    ASSERT_EQ(RegOpenKeyExW(temp.Key(), L"Sub", 0, KEY_READ | KEY_WOW64_64KEY, &other), ERROR_SUCCESS);
    // The assignment passes ownership of the handle, so the test doesn't close `other` itself.
    key = other;
    EXPECT_EQ(key.get(), other);
    EXPECT_EQ(RegQueryValueExW(first, L"v", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE)
        << "the first handle was closed";
    ASSERT_EQ(key.Create(temp.Key(), L"New\\Deeper"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key.get(), L"w", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
              ERROR_SUCCESS)
        << "created for writing";
}
