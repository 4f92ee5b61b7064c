// The log callbacks handed to platform modules.
#pragma once

#include "ZVDSPAPI.h"

#include <cstdint>

// Writes the text to the debugger output.
void DebugStringLogCallback(void* context, int32_t code, uint32_t value, const wchar_t* text);
// Ignores everything.
void NullLogCallback(void* context, int32_t code, uint32_t value, const wchar_t* text);
// The second engine's: code -1 with value -1 withdraws it (not with host
// type 4); code 0 is a log line, written to the debugger output behind the
// thread id and the first engine's trace indent. `context` is the first
// engine's DspLibraryContext.
void ISSTModuleCallback(void* context, int32_t code, uint32_t value, const wchar_t* text);

// Longest line of the second engine, terminator included; longer ones are cut.
inline constexpr uint32_t kISSTLogLineChars = 8192;
