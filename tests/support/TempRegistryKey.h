// A registry subtree that exists for one test and is removed afterwards.
#pragma once

#include <windows.h>

#include <string>

class TempRegistryKey {
public:
    // Creates HKLM\<parent>\<unique name> in the 64-bit view.
    explicit TempRegistryKey(const std::wstring& parent = L"Software\\ZvTests");
    // Owns an existing fixed path instead (for trees the library uses by
    // name): removes it at construction and again afterwards.
    static TempRegistryKey Fixed(const std::wstring& path);
    ~TempRegistryKey();
    TempRegistryKey(TempRegistryKey&& other) noexcept;
    TempRegistryKey(const TempRegistryKey&) = delete;
    TempRegistryKey& operator=(const TempRegistryKey&) = delete;

    HKEY Key() const { return key; }
    // The path below HKEY_LOCAL_MACHINE.
    const std::wstring& Path() const { return path; }

    bool SetDword(const std::wstring& subkey, const std::wstring& name, DWORD value);
    bool SetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
    bool SetBinary(const std::wstring& subkey, const std::wstring& name, const void* data, DWORD size);

private:
    struct FixedTag {};
    explicit TempRegistryKey(FixedTag) {}
    std::wstring path;
    HKEY key = nullptr;
};

// Sets one value of `root`\`path` (64-bit view), creating the key when it is
// missing, without going through the code under test.
bool WriteRaw(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size);
