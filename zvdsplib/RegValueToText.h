// Registry data as readable text, for traces of values read or written.
#pragma once

#include <windows.h>

#include <string>

// At most 1023 characters. REG_SZ: the text; REG_BINARY: "[ 0x01 0x02 ]\n";
// REG_DWORD: "0x%04X\n"; REG_QWORD: "0x%08llX\n"; REG_MULTI_SZ: the strings
// one after another; any other type: "<unsupported data type>\n". Only the
// `size` bytes at `data` are read, whether or not the text in them is
// terminated; a DWORD or QWORD shorter than its width reads as zero-extended.
std::wstring RegValueToText(const void* data, DWORD type, DWORD size);
