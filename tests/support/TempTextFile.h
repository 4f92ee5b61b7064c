#pragma once
// A word handed between a test and its second process through a file in the
// temporary folder (a source id, a mutex name).
#include "tests/support/UniqueName.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

inline void WriteText(const std::wstring& path, const std::wstring& text)
{
    std::wofstream(std::filesystem::path(path)) << text;
}

inline std::wstring ReadText(const std::wstring& path)
{
    std::wstring text;
    std::wifstream(std::filesystem::path(path)) >> text;
    return text;
}

// A file name in the temporary folder that no other test uses.
inline std::wstring TempPath()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"zv-test-" + UniqueName() + L".txt";
}
