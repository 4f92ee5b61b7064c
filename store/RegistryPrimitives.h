// Registry helpers of the store beside CAPOPresetFileBase's primitives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The names of all subkeys of `key`, in enumeration order; 0, or the code
// that ended the walk (the names found so far are kept). E_INVALIDARG for a
// null key.
DWORD RegEnumSubKeyNames(HKEY key, std::vector<std::wstring>& names);

// Reads a string value in two queries (size, then text). A value without
// terminator keeps all its characters, one of fewer than 2 bytes reads as
// empty. On failure `out` is unchanged and `sizeStep` says whether the size
// query (true) or the text query failed.
LSTATUS QueryStringValue(HKEY key, const wchar_t* valueName, std::wstring& out, bool* sizeStep = nullptr);

// Queries up to 8 bytes of a time value into `out`, zero-extended (a 4-byte
// millisecond time clears the upper half); 0 when the query fails.
// `milliseconds`, when given, tells whether the value was such a time.
LSTATUS QueryTimeValue(HKEY key, const wchar_t* valueName, uint64_t& out, bool* milliseconds = nullptr);

// Whether two names stand for the same key: the registry ignores case.
bool SameKeyName(const std::wstring& a, const std::wstring& b);

// The kernel path of an open key ("\REGISTRY\MACHINE\..."); empty on failure.
std::wstring GetRegKeyPath(HKEY key);
