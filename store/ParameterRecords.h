// One parameter's record below a parameter key K of the registry tree:
//   K\<component>\Data   <param> = the value's bytes (REG_BINARY)
//   K\<component>\Time   <param> = the write time
//   K\<component>\Source <param> = the writer's source GUID (16 bytes)
//   K\<component> and K  "WriteTime" = the time of their last write
// APO modules above 2.0.8.64 read 64-bit performance-counter times
// (REG_QWORD, one reading per write), a "Source" and transient values under
// "<param>,<source text>"; older ones read 32-bit millisecond times
// (REG_DWORD) and no "Source".
#pragma once

#include <windows.h>

#include "zvdsplib/TraceFuncCallTarget.h"

#include <cstdint>

// Writes one record; true also when there was nothing to write (zero size,
// empty key name), false when the key or the value's data could not be
// stored. `outTime` receives the performance-counter reading of the write
// (it is left as it was in the millisecond format).
bool __SetParameter(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* ParamRegKeyName,
                    const wchar_t* ParamGroupName, const wchar_t* ParamName, const uint8_t* data, uint32_t size,
                    const GUID* source, const wchar_t* sourceText, bool transient, uint64_t* outTime,
                    uint64_t apoModuleVersion);

// The same with the component and parameter ids as numbers; the channel is
// not part of a record.
bool __SetParameterByIds(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* ParamRegKeyName, int32_t componentId,
                         int32_t paramId, int32_t channel, const uint8_t* data, uint32_t size, const GUID* source,
                         const wchar_t* sourceText, bool transient, uint64_t* outTime, uint64_t apoModuleVersion);
