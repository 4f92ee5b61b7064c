// The engine configuration record: the (component type, component id) pairs
// an engine is built from. Copied, compared, stored and printed here; what a
// component type means is the engine's own business.
#pragma once

#include "ZVAPOCOMAPI.h"

#include <cstddef>
#include <memory>
#include <string>

using EngineConfigPtr = std::unique_ptr<_ZVAPOCOMAPI_EngineConfig>;

// Equal when the Size fields are equal and so are the first min(Size, 524)
// bytes (a negative Size counts as 524); bytes past Size are not part of the
// value.
bool operator==(const _ZVAPOCOMAPI_EngineConfig& a, const _ZVAPOCOMAPI_EngineConfig& b);

// Whether a record read from outside can be handed on: a Count of 0 to 64
// pairs and a Size within the 524 bytes of the record (as unsigned). Only
// these send a reader out of bounds; any other Size is passed on as read.
bool IsSafeEngineConfig(const _ZVAPOCOMAPI_EngineConfig& config);

// A zero-filled record of the pairs in `pairs` (byteLength / 8 of them, at
// most 64), Size = 12 + 8 * Count. Null when the allocation fails.
EngineConfigPtr MakeEngineConfig(const void* pairs, size_t byteLength);

// "{ id, type }, { id, type }, ..." over the first Count pairs (at most 64);
// empty for Count <= 0. The trace form of the record.
std::wstring EngineConfigToString(const _ZVAPOCOMAPI_EngineConfig& config);

// The built-in default configuration of an engine name (EngineDefaultConfigTable),
// or of "ZVPLLS" for a name the table lacks; null only when that record is
// missing too. The record belongs to the table and lives until unload.
// Defined with the process-wide table, so only in the library's own build.
const _ZVAPOCOMAPI_EngineConfig* _ZVAPOCOMAPI_GetEngineDefaultConfig(const char* engineName);
