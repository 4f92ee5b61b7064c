/*
 * Creates a key below HKEY_LOCAL_MACHINE, fills it through WriteRaw and deletes the tree when its
 * owner goes. Key and path together mark ownership: the destructor closes a non-null key and
 * deletes a non-empty path, so a moved-from object, with neither, touches nothing. A failed
 * creation leaves a null key, which a test can see through Key().
 */
#include "tests/support/TempRegistryKey.h"
#include "tests/support/ChildProcess.h"

namespace {
HKEY CreateKey(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

void DeleteTree(const std::wstring& path)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
}
}

bool WriteRaw(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

TempRegistryKey::TempRegistryKey(const std::wstring& parent) : path(parent + L"\\" + UniqueName())
{
    key = CreateKey(path);
}

TempRegistryKey TempRegistryKey::Fixed(const std::wstring& fixedPath)
{
    TempRegistryKey k{FixedTag{}};
    k.path = fixedPath;
    // Clears what an earlier run may have left, so the test starts from an empty key.
    DeleteTree(fixedPath);
    k.key = CreateKey(fixedPath);
    return k;
}

TempRegistryKey::TempRegistryKey(TempRegistryKey&& other) noexcept : path(std::move(other.path)), key(other.key)
{
    other.key = nullptr;
    // A moved-from string has an unspecified value, and a leftover path would make this destructor
    // delete the new owner's tree.
    other.path.clear();
}

TempRegistryKey::~TempRegistryKey()
{
    // Closed before the deletion, since an open handle keeps a deleted key alive.
    if (key)
        RegCloseKey(key);
    if (!path.empty())
        DeleteTree(path);
}

bool TempRegistryKey::SetDword(const std::wstring& subkey, const std::wstring& name, DWORD value)
{
    return WriteRaw(key, subkey, name, REG_DWORD, &value, sizeof(value));
}

bool TempRegistryKey::SetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value)
{
    // REG_SZ data includes the terminating zero: "ab" is written as 6 bytes.
    return WriteRaw(key, subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool TempRegistryKey::SetBinary(const std::wstring& subkey, const std::wstring& name, const void* data, DWORD size)
{
    return WriteRaw(key, subkey, name, REG_BINARY, data, size);
}
