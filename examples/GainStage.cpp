// The sample's own platform DSP module: one gain stage on every channel,
// set in decibels through parameter 0 of component 0. The library resolves
// the platform entry points by name and calls only those it finds, so the
// ones a gain stage has no use for are left out.
#define ZVDSPAPI_PLATFORM_MODULE
#include "ZVDSPAPI.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#define GAIN_EXPORT extern "C" __declspec(dllexport)

namespace {
// What the module hands out as its handle; the library overwrites the first
// 8 bytes with its own context.
struct GainEngine {
    void* librarySlot = nullptr;
    // Linear; written by control threads, read once per block.
    std::atomic<float> gain{1.0f};
};

GainEngine* EngineOf(DspEngineHandle handle)
{
    return reinterpret_cast<GainEngine*>(handle);
}
}

GAIN_EXPORT DspEngineHandle ZVDSPAPI_Initialize(uint32_t, const char*, const char*, DspLogCallback,
                                                DspLibraryContext*, uint32_t)
{
    std::unique_ptr<GainEngine> engine(new (std::nothrow) GainEngine);
    return reinterpret_cast<DspEngineHandle>(engine.release());
}

GAIN_EXPORT void ZVDSPAPI_Free(DspEngineHandle handle)
{
    std::unique_ptr<GainEngine> engine(EngineOf(handle));
}

GAIN_EXPORT uint32_t ZVDSPAPI_SetParameter(DspEngineHandle handle, int32_t componentId, int32_t paramId, int32_t,
                                           const uint8_t* data, uint32_t size)
{
    if (!handle || componentId != 0 || paramId != 0 || !data || size < sizeof(float))
        return 0;
    float decibels;
    std::memcpy(&decibels, data, sizeof(decibels));
    if (!std::isfinite(decibels))
        return 0;
    EngineOf(handle)->gain.store(std::pow(10.0f, decibels / 20.0f), std::memory_order_relaxed);
    return sizeof(decibels);
}

// One block in place, on the audio engine's thread: no allocation, lock or
// wait. Channel c of the output format lives in the slot its code names.
GAIN_EXPORT void ZVDSPAPI_Process(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat*,
                                  const DspIOFormat* out)
{
    const float gain = EngineOf(handle)->gain.load(std::memory_order_relaxed);
    for (uint32_t c = 0; c < out->channels && c < DspSlot_Count; ++c) {
        const uint8_t slot = out->slotCodes[c];
        float* samples = slot < DspSlot_Count ? buffers->channels[slot] : nullptr;
        for (uint32_t i = 0; samples && i < out->framesPerBlock; ++i)
            samples[i] *= gain;
    }
}
