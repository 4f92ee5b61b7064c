// Reads a preset binary ("Preset.bin"): its version, its hash, its engine
// with the engine configuration, and the preset values of the component
// parameters, which go to the caller's sinks.
#pragma once

#include "store/ByteSource.h"
#include "store/TraceSink.h"

#include "ZVAPOCOMAPI.h"

#include <cstdint>
#include <functional>

// Load flags, a bit set.
enum : uint32_t {
    kLoadPresetEngine = 1,
    kLoadPresetParameters = 2,
    // Version and hash only.
    kLoadPresetHashOnly = 4,
};

// Offered the preset's engine; clearing loadParameters skips the parameters.
using PresetEngineSink =
    std::function<void(const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* engineName, bool& loadParameters)>;
// Given each preset value (channel -1: all channels); false stops the reading.
using PresetParameterSink = std::function<bool(int32_t componentId, int32_t paramId, int32_t channel,
                                               const uint8_t* value, int32_t size)>;

// The preset data are the `size` bytes at the file's position. Either sink
// may be empty. From version 0x01000010 on a preset carries no engine of its
// own and is offered `defaultEngine` as "ZVPLLS". Writes the version (0 when
// it cannot be read) and, once read, the eight hash words (either pointer
// may be null). False when the version is invalid, the engine configuration
// is too large, or the data are damaged; values delivered before a failure
// stay delivered. A preset without a BypassAll value is given one of one
// byte, forceBypassAll, after its last value.
bool ReadPresetBinary(ITraceSink* trace, IByteSource& file, uint32_t size, uint32_t loadFlags,
                      const PresetEngineSink& engineSink, const PresetParameterSink& parameterSink,
                      bool forceBypassAll, const _ZVAPOCOMAPI_EngineConfig& defaultEngine, uint32_t* version,
                      uint32_t* hash);
