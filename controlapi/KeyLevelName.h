// Names that the exports take for one level of the registry tree: a user
// profile, a content type, an engine or an I/O configuration. A backslash
// would reach other keys, and an empty name would stand for the level above.
#pragma once

#include "controlapi/TextBuffers.h"
#include "store/RegistryKeyNames.h"

#include <string>
#include <string_view>

inline bool HasNoBackslash(std::wstring_view name)
{
    return name.find(L'\\') == std::wstring_view::npos;
}

// Present, not empty, and without a backslash.
inline bool IsKeyLevelName(const wchar_t* name)
{
    return name && IsKeyLevel(name);
}

// A name as the key it becomes: cut to the 255 characters of the longest
// key name, never inside a surrogate pair.
inline std::wstring AsKeyName(const wchar_t* name)
{
    constexpr size_t kKeyNameChars = 255;
    wchar_t cut[kKeyNameChars + 1];
    CopyToWideBuffer(name, cut, kKeyNameChars + 1);
    return cut;
}
