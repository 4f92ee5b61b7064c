// Module versions from version resources, and the version of the installed
// APO module, which decides the layout of the registry tree.
#pragma once

#include <windows.h>

#include "zvdsplib/TraceFuncCallTarget.h"

#include <cstdint>
#include <string>

// The file names of this library's builds. The copy installed beside the
// APO module carries the APO module's version.
inline constexpr wchar_t kThisLibrary64FileName[] = L"ZVCOMN64.dll";
inline constexpr wchar_t kThisLibrary32FileName[] = L"ZVCOMN32.dll";

// {major, minor, build, revision} of the file version in the file's version
// resource; 0.0.0.0 when the file has none. False only for a null path.
bool ReadModuleFileVersion(uint16_t version[4], const wchar_t* path);
// The same from a loaded module's own resource; all zero when it has none.
void GetModuleVersion(HMODULE module, uint16_t version[4]);

// The folder of the APO module, with a trailing backslash: this library's
// own folder on the restricted product types, else the system's
// "System32" ("Sysnative" for a 32-bit process on 64-bit Windows). Empty
// when the Windows folder cannot be found. Modules of the APO's installation
// are loaded by full path from here, never through the search order.
std::wstring GetAPOModuleFolder(DBG_TRACE* trace);

// The APO module's version, packed (0 when it cannot be read), also as its
// four words; and, when asked, this library's own version, packed.
uint64_t GetAPOAndThisModuleVersion(ITraceFuncCallTarget* trace, uint64_t* thisModuleVersion, uint16_t apoVersion[4]);
