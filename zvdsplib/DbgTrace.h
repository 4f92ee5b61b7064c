// The trace record of one component and the functions that write through it.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "zvdsplib/Blowfish.h"

struct DBG_TRACE {
    uint32_t instanceID;
    int32_t indent;
    wchar_t indentTextW[1024];
    char indentTextA[1024];
    wchar_t name[256];
    uint8_t fileSinkOpen;
    HANDLE hFile;
    HANDLE hPipe;
    uint8_t enabled;
    uint8_t noDebugOutput;
    uint8_t noThreadID;
    BlowfishState cipherState1;
    BlowfishState cipherState2;
};

// Opens the record's sinks and reads the logging switch; nonzero when the
// record should trace. A null record only reads the switch.
int DBG_TRACE_Open(DBG_TRACE* trace, const wchar_t* group, const wchar_t* name);
void DBG_TRACE_SetName(DBG_TRACE* trace, const wchar_t* name);
// Writes one line. The record must be non-null; callers test `enabled`.
// An argument count of 0 writes the format text as it stands.
void DBG_TRACE_Printf(DBG_TRACE* trace, const wchar_t* format, int argumentCount, ...);
void DBG_TRACE_VPrintf(DBG_TRACE* trace, const wchar_t* format, int argumentCount, va_list args);
int DBG_TRACE_IncIndent(DBG_TRACE* trace);
int DBG_TRACE_DecIndent(DBG_TRACE* trace);
void DBG_TRACE_ClosePipe(DBG_TRACE* trace);
// Closes both external sinks of a record that is going away.
void DBG_TRACE_Close(DBG_TRACE* trace);
BOOL DBG_TRACE_GetSystemInfo(DBG_TRACE* trace, OSVERSIONINFOEXW* info, DWORD* productType);
BOOL DBG_TRACE_IsRestrictedProductType(DBG_TRACE* trace, DWORD productType);
// The root key of a device's settings tree; the caller owns a result other
// than HKEY_LOCAL_MACHINE.
HKEY DBG_TRACE_GetAPORootRegKeyHandle(DBG_TRACE* trace, const wchar_t* deviceInstanceID);

// The system's message text of a Windows error code, without trailing line breaks.
std::wstring GetSystemErrorText(DWORD error);

// The record when it exists and traces, else null: the one test of a call site.
inline DBG_TRACE* DBG_TRACE_IfEnabled(DBG_TRACE* trace)
{
    return trace && trace->enabled ? trace : nullptr;
}

// Writes one printf-style line when the record traces; the argument count is
// taken from the call.
template <class... Args>
inline void DBG_TRACE_Line(DBG_TRACE* trace, const wchar_t* format, Args... args)
{
    if (trace && trace->enabled)
        DBG_TRACE_Printf(trace, format, static_cast<int>(sizeof...(Args)), args...);
}
