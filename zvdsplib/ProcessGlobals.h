// Process-wide objects of the library, built at load in a fixed order (see
// ProcessGlobals.cpp) and destroyed in reverse at unload.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

// The library's own module; null in a program that links the library's
// code statically (its own executable then stands in).
extern HMODULE g_hThisModule;

// Joins the loading thread to a COM apartment; never leaves it.
class CCoInitializer {
public:
    explicit CCoInitializer(DWORD flags) { CoInitializeEx(nullptr, flags); }
};

class RTABandTable;
// The analysers' band grids, computed at load.
extern const RTABandTable g_rtaBandTable;

struct IndexedWString {
    std::wstring text;
    int index = -1;
};
extern IndexedWString g_emptyIndexedString;

// The full path of the library's own file ("" on failure).
std::wstring GetThisModulePath();
// Its folder, with a trailing backslash ("" on failure).
std::wstring GetThisModuleFolder();
