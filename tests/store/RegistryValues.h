// Raw looks at the registry for the store's tests: what a value holds, of
// which type, without going through the code under test.
#pragma once

#include "tests/support/TempRegistryKey.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;

    uint64_t AsUInt() const
    {
        uint64_t v = 0;
        std::memcpy(&v, bytes.data(), bytes.size() < sizeof(v) ? bytes.size() : sizeof(v));
        return v;
    }
    std::wstring AsText() const
    {
        std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
};

inline std::optional<RawValue> ReadRaw(HKEY root, const std::wstring& path, const std::wstring& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LSTATUS result = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        value.bytes.resize(size);
        result = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.bytes.data(), &size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// HKLM\<path> opened for everything (null when it cannot be), for a second
// process that works under a test's root.
inline HKEY OpenTestRoot(const std::wstring& path)
{
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
    return key;
}

inline bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every value below a key, subkeys included, by "subkey path|value name":
// two snapshots that compare equal saw no value written, changed or deleted
// (a write of the same data aside; every parameter record carries a fresh
// time, so none of them hides).
using RegistrySnapshot = std::map<std::wstring, RawValue>;

inline void SnapshotInto(HKEY key, const std::wstring& path, RegistrySnapshot& out)
{
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD chars = 16384;
        RawValue value;
        DWORD size = 0;
        if (RegEnumValueW(key, i, name, &chars, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
            break;
        value.bytes.resize(size);
        chars = 16384;
        RegEnumValueW(key, i, name, &chars, nullptr, &value.type, value.bytes.data(), &size);
        out[path + L"|" + name] = value;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD chars = 256;
        if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ | KEY_WOW64_64KEY, &sub) != ERROR_SUCCESS)
            continue;
        out[path + L"\\" + name + L"|"] = RawValue{};
        SnapshotInto(sub, path + L"\\" + name, out);
        RegCloseKey(sub);
    }
}

inline RegistrySnapshot Snapshot(HKEY root, const std::wstring& path)
{
    RegistrySnapshot out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return out;
    SnapshotInto(key, L"", out);
    RegCloseKey(key);
    return out;
}

inline bool operator==(const RawValue& a, const RawValue& b)
{
    return a.type == b.type && a.bytes == b.bytes;
}
