#pragma once
// A fresh GUID as text in braces, for registry keys, events and folders no
// other test or benchmark run uses.
#include <objbase.h>

#include <string>

inline std::wstring UniqueName()
{
    GUID guid;
    CoCreateGuid(&guid);
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return text;
}
