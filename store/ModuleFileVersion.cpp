/*
 * Reads four-part file versions from a file on disk or from the resource of a loaded module and
 * packs them into one 64-bit number. GetAPOAndThisModuleVersion ties the parts together: it reads
 * this library's own version, then that of the library file in the folder GetAPOModuleFolder
 * picks. Both ways of reading end in ReadFixedFileVersion, which writes nothing when the fixed
 * part is missing, so the four numbers must be zeroed beforehand. A version that could not be read
 * thus comes out as zeros.
 */
#include "store/ModuleFileVersion.h"

#include "store/ModuleVersions.h"
#include "zvdsplib/ProcessGlobals.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// The file version of a version-information block, when its fixed part is there.
void ReadFixedFileVersion(const void* block, uint16_t version[4])
{
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The pointer leads into the block itself, so it is valid only as long as the block and is not
    // freed.
    if (!VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != kFixedFileInfoSignature)
        return;
    // Each DWORD holds two numbers, the higher one first: 0x000A0002 gives 10 and 2.
    version[0] = HIWORD(info->dwFileVersionMS);
    version[1] = LOWORD(info->dwFileVersionMS);
    version[2] = HIWORD(info->dwFileVersionLS);
    version[3] = LOWORD(info->dwFileVersionLS);
}

uint64_t Pack(const uint16_t version[4])
{
    return PackModuleVersion(version[0], version[1], version[2], version[3]);
}

// The extension of a path's file name, from its last dot; empty without one.
std::wstring ExtensionOf(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    const size_t separator = path.find_last_of(L"\\/");
    // A dot before the last separator belongs to a folder: "C:\a.b\file" has no extension.
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
        return {};
    return path.substr(dot);
}

// Returns the packed version of the running library. The file is read only when its extension is
// .dll in any case; otherwise the numbers stay zero.
uint64_t ReadThisModuleVersion(DBG_TRACE* rec)
{
    const std::wstring path = GetThisModulePath();
    DBG_TRACE_Line(rec, L"This module path = %s.\n", path.c_str());
    uint16_t version[4] = {};
    const std::wstring extension = ExtensionOf(path);
    if (_wcsicmp(extension.c_str(), L".dll") != 0) {
        DBG_TRACE_Line(rec, L"Invalid module extension '%s'.\n", extension.c_str());
    } else {
        ReadModuleFileVersion(version, path.c_str());
        DBG_TRACE_Line(rec, L"This module version = { %i, %i, %i, %i }.\n", int{version[0]}, int{version[1]},
                       int{version[2]}, int{version[3]});
    }
    const uint64_t packed = Pack(version);
    if (packed == 0)
        DBG_TRACE_Line(rec, L"Failed to retrieve this module version, GetModuleFileName failed with error code %i.\n",
                       static_cast<int>(GetLastError()));
    return packed;
}

// Also false when the system information cannot be had, and GetAPOModuleFolder then goes on to the
// Windows folder.
bool IsRestrictedProductType()
{
    OSVERSIONINFOEXW info{};
    DWORD productType = 0;
    return DBG_TRACE_GetSystemInfo(nullptr, &info, &productType) &&
           DBG_TRACE_IsRestrictedProductType(nullptr, productType);
}

bool Is32BitProcessOn64BitWindows()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

const wchar_t* ThisLibraryFileNameForMachine()
{
    SYSTEM_INFO info{};
    // Asks for the machine's architecture, not the process's: a 32-bit process on 64-bit Windows
    // gets the 64-bit file name.
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL ? kThisLibrary64FileName
                                                                       : kThisLibrary32FileName;
}
}

// The result only tells whether a path was given. A file without version information still gives
// true with four zeros, so callers go by the numbers.
bool ReadModuleFileVersion(uint16_t version[4], const wchar_t* path)
{
    version[0] = version[1] = version[2] = version[3] = 0;
    if (!path)
        return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return true;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]);
    if (block && GetFileVersionInfoW(path, 0, size, block.get()))
        ReadFixedFileVersion(block.get(), version);
    return true;
}

void GetModuleVersion(HMODULE module, uint16_t version[4])
{
    version[0] = version[1] = version[2] = version[3] = 0;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    if (!resource)
        return;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    // LockResource only yields a pointer into the loaded module; nothing has to be unlocked or
    // freed.
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0)
        return;
    // The version functions may write into the block they read, so they get
    // a copy, never the mapped resource.
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[size]);
    if (!copy)
        return;
    std::memcpy(copy.get(), data, size);
    ReadFixedFileVersion(copy.get(), version);
}

std::wstring GetAPOModuleFolder(DBG_TRACE* trace)
{
    DBG_TRACE* rec = DBG_TRACE_IfEnabled(trace);
    if (IsRestrictedProductType())
        return GetThisModuleFolder();
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // A short buffer makes the call return the size it needs, so that case gets an error code of
    // its own in the trace.
    if (length == 0 || length >= MAX_PATH) {
        DBG_TRACE_Line(rec, L"Failed to retrieve APO module's directory with error: %i.\n",
                       static_cast<int>(length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER));
        return {};
    }
    std::wstring folder(windows, length);
    // The path ends in a backslash only when Windows lies in the root of a drive.
    if (folder.back() != L'\\')
        folder += L'\\';
    // Windows redirects System32 to SysWOW64 for a 32-bit process; Sysnative is the alias that
    // leads such a process to the real folder. It does not exist for 64-bit processes, hence the
    // choice.
    folder += Is32BitProcessOn64BitWindows() ? L"Sysnative\\" : L"System32\\";
    return folder;
}

uint64_t GetAPOAndThisModuleVersion(ITraceFuncCallTarget* trace, uint64_t* thisModuleVersion, uint16_t apoVersion[4])
{
    DBG_TRACE* rec = TraceOf(trace);
    CTraceFuncCall scope(rec, L"GetAPOAndThisModuleVersion");
    const uint64_t thisVersion = ReadThisModuleVersion(rec);
    // Stored before the APO module is looked for, so the caller has it even when the function
    // returns 0.
    if (thisModuleVersion)
        *thisModuleVersion = thisVersion;

    apoVersion[0] = apoVersion[1] = apoVersion[2] = apoVersion[3] = 0;
    const std::wstring folder = GetAPOModuleFolder(rec);
    if (folder.empty())
        return 0;
    const std::wstring path = folder + ThisLibraryFileNameForMachine();
    // Tested here because ReadModuleFileVersion does not report a missing file.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DBG_TRACE_Line(rec, L"Couldn't access '%s' module file, error code = %i.\n", path.c_str(),
                       static_cast<int>(GetLastError()));
        return 0;
    }
    ReadModuleFileVersion(apoVersion, path.c_str());
    DBG_TRACE_Line(rec, L"Returning APO module version = { %i, %i, %i, %i }.\n", int{apoVersion[0]},
                   int{apoVersion[1]}, int{apoVersion[2]}, int{apoVersion[3]});
    return Pack(apoVersion);
}
