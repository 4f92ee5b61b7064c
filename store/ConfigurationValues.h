// Readers of the configuration values on an endpoint's configuration key,
// through which processes share its content type, detected content type,
// engine, I/O configuration and user profile. Each takes an open key and
// returns 0 or the Windows code of the first query that failed (the time
// query included); E_INVALIDARG for a null key. `outTime`, when given,
// receives the matching write time, or 0 when it is missing. A text output
// changes only when its value was read.
//
// A forced value ("ForcedEngineName", "ForcedEngineConfig",
// "ForcedIOConfig") counts only while the store that forced it lives: its
// enforcer id names that store's liveness mutex. A dead enforcer leaves the
// output as it was; the forced readers report the non-forced write time.
#pragma once

#include <windows.h>

#include "ZVAPOCOMAPI.h"

#include <cstdint>
#include <string>

DWORD RegGetContentType(HKEY key, std::wstring& out, uint64_t* outTime);
DWORD RegGetDetectedContentType(HKEY key, std::wstring& out, uint64_t* outTime);
DWORD RegGetEngineName(HKEY key, std::wstring& out, uint64_t* outTime);
// Zeroes the record, then reads at most 524 bytes with Size set to the
// bytes read; a longer value leaves the record zero (result 0).
DWORD RegGetEngineConfig(HKEY key, _ZVAPOCOMAPI_EngineConfig& out, uint64_t* outTime);
DWORD RegGetForcedEngineName(HKEY key, std::wstring& out, uint64_t* outTime);
DWORD RegGetForcedEngineConfig(HKEY key, _ZVAPOCOMAPI_EngineConfig& out, uint64_t* outTime);
DWORD RegGetIOConfig(HKEY key, std::wstring& out, uint64_t* outTime);
DWORD RegGetForcedIOConfig(HKEY key, std::wstring& out, uint64_t* outTime);
DWORD RegGetUserProfile(HKEY key, std::wstring& out, uint64_t* outTime);

// Pairs of lines, one pair per subkey in enumeration order: its name and
// its display name ("ProfileAlias" / "ContentTypeAlias", or the name again
// when it has none; a content type "AnyContent" without one shows as
// "Music").
DWORD RegGetProfileAliases(HKEY key, std::wstring& out);
DWORD RegGetContentTypeAliases(HKEY key, std::wstring& out);
