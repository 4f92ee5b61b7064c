// The entry points that a platform DSP module exports, resolved by name in
// this order. Every entry is optional: the library calls only what it found.
#pragma once

#include "ZVDSPAPI.h"

#include <cstdint>

using DspPlatformInitializeFn = DspEngineHandle (*)(uint32_t hardware, const char* platformName,
                                                    const char* commandLine, DspLogCallback logger,
                                                    DspLibraryContext* context, uint32_t HostType);
using DspPlatformFreeFn = void (*)(DspEngineHandle handle);
using DspPlatformFormatSupportedFn = uint32_t (*)(DspEngineHandle handle, DspIOFormat* format, DspIOFormat* other);
using DspPlatformSetIOFormatFn = uint32_t (*)(DspEngineHandle handle, const DspIOFormat* in, const DspIOFormat* out);
using DspPlatformSetInputGainFn = void (*)(DspEngineHandle handle, float gain);
using DspPlatformCreateComponentFn = void (*)(DspEngineHandle handle, uint32_t componentType, int32_t componentId,
                                              uint32_t sampleRate, uint32_t recordSampleRate);
using DspPlatformDisposeComponentFn = void (*)(DspEngineHandle handle, uint32_t componentType, uint32_t componentId);
using DspPlatformClearFn = void (*)(DspEngineHandle handle, uint32_t value);
using DspPlatformSetParameterFn = uint32_t (*)(DspEngineHandle handle, int32_t componentId, int32_t paramId,
                                               int32_t channel, const uint8_t* data, uint32_t size);
using DspPlatformReadWriteDataFn = uint32_t (*)(DspEngineHandle handle, int32_t componentId, int32_t dataId,
                                                uint8_t* request, uint32_t size, uint8_t* reply);
using DspPlatformOnIdleFn = void (*)(DspEngineHandle handle);

// Filled by ResolveEntryPoints, where a name the module does not export yields null; test an entry
// before calling it. The pointers are valid only while the module stays loaded, so they must not
// be used after the context's module handle is released.
struct DspPlatformEntryPoints {
    // Returns the engine handle that the other function types declared above take as their first
    // argument.
    DspPlatformInitializeFn Initialize;
    DspPlatformFreeFn Free;
    // Both formats are passed non-const, so the module may write to either; SetIOFormat takes them
    // as const.
    DspPlatformFormatSupportedFn IsInputFormatSupported;
    DspPlatformFormatSupportedFn IsOutputFormatSupported;
    DspPlatformSetIOFormatFn SetIOFormat;
    DspPlatformSetInputGainFn SetInputGain;
    DspPlatformCreateComponentFn CreateComponent;
    // Takes the id unsigned while CreateComponent takes it signed, so -1 arrives here as
    // 0xFFFFFFFF.
    DspPlatformDisposeComponentFn DisposeComponent;
    DspPlatformClearFn Clear;
    DspPlatformSetParameterFn SetParameter;
    // size is the only length passed; the reply buffer has none of its own.
    DspPlatformReadWriteDataFn ReadWriteData;
    DspProcessFunc Process;
    DspRecordFunc Record;
    DspPlatformOnIdleFn OnIdle;
};
// Catches a member added or removed without this count being changed: 14 pointers are 112 bytes in
// a 64-bit build. A new entry also needs its own Resolve line in ResolveEntryPoints.
static_assert(sizeof(DspPlatformEntryPoints) == 14 * sizeof(void*), "fourteen addresses");

// The parameters that the library itself sends to a platform engine.
inline constexpr int32_t kDspParamComponentEnable = -6;   // one byte: 1 = runs on this engine
inline constexpr int32_t kDspParamInputGainOff = -29;     // component -1, one byte
inline constexpr int32_t kDspParamOutputGainOff = -30;    // component -1, one byte
