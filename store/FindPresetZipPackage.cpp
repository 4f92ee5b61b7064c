/*
 * Tries three folders in order of preference and, in each, the candidate names until one is an
 * existing file. The callback accepts a path by returning true and records the path and the
 * matched id together.
 */
#include "store/FindPresetZipPackage.h"

#include "store/PresetZipPackageNames.h"
#include "zvdsplib/ProcessGlobals.h"

#include <windows.h>

namespace {
std::wstring SystemFolder()
{
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, not a length.
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(path, length);
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}

std::wstring FindPresetZipPackage(const std::wstring& folder, const std::wstring& hardwareId, std::wstring& matchedId,
                                  const wchar_t* prefix)
{
    matchedId.clear();
    for (const std::wstring& place : {folder, GetThisModuleFolder(), SystemFolder()}) {
        if (place.empty())
            continue;
        std::wstring found;
        if (ForEachPresetZipPackageName(place, hardwareId, prefix, [&](const std::wstring& path, size_t idLength) {
                if (!IsFile(path))
                    return false;
                found = path;
                // For the id "ABCDEF" and an idLength of 4 this is "ABCD".
                matchedId = hardwareId.substr(0, idLength);
                return true;
            }))
            return found;
    }
    return {};
}
