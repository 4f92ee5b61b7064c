// The store's owner of one registry key handle, in the 64-bit view.
#pragma once

#include <windows.h>

#include "zvdsplib/UniqueHandle.h"

class RegKeyHolder {
public:
    RegKeyHolder() = default;

    // Opens with `access` | KEY_WOW64_64KEY; holds null on failure.
    LSTATUS Open(HKEY root, const wchar_t* path, REGSAM access);
    // Opens, or creates when missing, with `access` (writing unless told
    // otherwise): a non-volatile key with the shared security attributes of
    // the store.
    LSTATUS Create(HKEY root, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS);
    // Closes the held key and holds `key` instead.
    RegKeyHolder& operator=(HKEY key);

    HKEY get() const { return key.get(); }
    explicit operator bool() const { return static_cast<bool>(key); }

private:
    UniqueHKey key;
};
