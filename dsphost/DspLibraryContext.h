// The state of one loaded engine. Platform modules receive its address and
// may read it, so the fields keep their order; the units of the real-time
// paths keep their state at their places in this order.
#pragma once

#include <windows.h>

#include "ZVAPOCOMAPI.h"
#include "ZVDSPAPI.h"
#include "dsphost/DspPlatformModule.h"
#include "zvdsplib/UniqueHandle.h"
#include "dsphost/realtime/PeakMeter.h"
#include "dsphost/realtime/PinkNoiseGenerator.h"
#include "dsphost/realtime/PolarityToneGenerator.h"
#include "dsphost/realtime/RealTimeAnalyzer.h"
#include "dsphost/realtime/RealTimeHandshake.h"
#include "dsphost/realtime/SineSweepGenerator.h"
#include "dsphost/realtime/SineWaveGenerator.h"
#include "zvdsplib/RefPtr.h"
#include "zvdsplib/TraceFuncCallTarget.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

inline constexpr int32_t kDspComponentFlagCount = 100;   // component ids 0 to 99
inline constexpr uint32_t kDspBlockSizeLimit = ZVDSPAPI_MAX_FRAMES;

// The analysers by index, as the data channel names them.
enum DspAnalyser : uint32_t { DspAnalyser_Input = 0, DspAnalyser_Output = 1, DspAnalyser_Record = 2 };
inline constexpr uint32_t kDspAnalyserCount = 3;

// Generator channels: one sweep and one burst per output channel.
inline constexpr uint32_t kDspGeneratorChannelCount = 8;
static_assert(kDspGeneratorChannelCount == kSineSweepGeneratorCount &&
              kDspGeneratorChannelCount == kPolarityToneGeneratorCount);

// Time spent in a path, for the load reading.
struct DspPathTiming {
    std::atomic<uint8_t> pause;  // raised by the reader while it takes the figures
    double seconds;
    uint64_t framesTimed;
    float lastLoad;
};

struct DspLibraryContext {
    // Platform module.
    UniqueModule module;
    char dllName[512];

    // Rates and switches.
    uint32_t sampleRate;
    uint32_t recordSampleRate;
    uint32_t blockSizeLimit;  // for the platform module; the library does not read it
    uint8_t recordFirResetRequest;
    uint8_t playFirResetRequest;
    std::atomic<uint8_t> ready;
    uint32_t presetVersion;

    // Handshake with the real-time paths.
    RealTimePathFlags record;
    RealTimePathFlags process;

    // Hybrid processing.
    std::atomic<uint32_t> hybridProcMode;
    std::unique_ptr<DspLibraryContext> second;
    DspEngineHandle secondHandle;
    std::atomic<uint32_t> ISSTModuleLoaded;
    uint8_t componentEnable[kDspComponentFlagCount];
    uint8_t componentOnSecond[kDspComponentFlagCount];

    // Counters and analysers.
    uint64_t processedFrames;
    std::atomic<uint8_t> analyserDisabled[kDspAnalyserCount];  // raised while the control side switches one
    RealTimeAnalyzer analysers[kDspAnalyserCount];
    uint32_t analyserChannel;

    // Load measurement.
    DspPathTiming recordTiming;
    DspPathTiming processTiming;

    // Test-signal generators. The noise and sine switches are plain stores
    // the render path picks up at its next block; sweeps and bursts change
    // only while both paths are held off.
    std::atomic<uint8_t> pinkNoiseAllChannels;
    std::atomic<uint8_t> pinkNoiseChannel0;
    PinkNoiseGenerator pinkNoise;
    std::atomic<uint8_t> whiteNoise;
    std::atomic<uint8_t> sineMode;
    SineWaveGenerator sineWaves[kSineWaveGeneratorCount];
    uint8_t sweepOn[kDspGeneratorChannelCount];
    uint8_t sweepStarted[kDspGeneratorChannelCount];  // raised by the render path on the sweep's first block
    SineSweepGenerator sweeps[kDspGeneratorChannelCount];
    uint8_t toneOn[kDspGeneratorChannelCount];  // lowered by the render path when the burst ends
    uint8_t toneStarted[kDspGeneratorChannelCount];
    PolarityToneGenerator polarityTones[kDspGeneratorChannelCount];

    // The formats the engine was configured with; their frame counts follow
    // each block.
    DspIOFormat storedIn;
    DspIOFormat storedOut;

    // Meters.
    PeakMeter recordMeter;
    PeakMeter inputMeter;
    PeakMeter outputMeter;
    uint32_t silentFrames;

    // Hardware bits given at initialisation.
    uint8_t hardwareBit0;
    uint8_t hardwareBit1;
    uint8_t hardwareNotBit2;

    // Entry points.
    DspPlatformEntryPoints entries;
    DspProcessFunc processFunc;
    DspRecordFunc recordFunc;

    // Versions, packed as major << 48 | minor << 32 | build << 16 | revision.
    uint64_t thisModuleVersion;
    uint64_t apoModuleVersion;
    uint16_t apoModuleVersionParts[4];

    // Strings owned by the context.
    std::unique_ptr<char[]> APOPresetPath;
    // The endpoints of the command line and their device ids; null when not
    // named or not found.
    std::unique_ptr<wchar_t[]> inputEndpointId;
    std::unique_ptr<wchar_t[]> inputDeviceId;
    std::unique_ptr<wchar_t[]> outputEndpointId;
    std::unique_ptr<wchar_t[]> outputDeviceId;
    std::unique_ptr<char[]> EngineShortName;

    // The default configuration of EngineShortName; all zero without one.
    _ZVAPOCOMAPI_EngineConfig engineConfig;

    // Host.
    uint32_t HostType;
    uint32_t wrPresetBinOff;
    uint32_t wrBoardParamsOff;
    std::unique_ptr<char[]> commandLine;

    // Services.
    CRefPtr<ITraceFuncCallTarget> traceTarget;
    std::unique_ptr<std::recursive_mutex> mutex;  // serialises the calls into the second engine
    int32_t highestComponentId;

    // Fixed-point buffers, valid for one call.
    int32_t recordFixed[DspSlot_Count][kDspBlockSizeLimit];
    int32_t* recordFixedChannels[DspSlot_Count];
    int32_t processFixed[DspSlot_Count][kDspBlockSizeLimit];
    int32_t* processFixedChannels[DspSlot_Count];
};

// The context of an engine handle: the first 8 bytes of the platform's handle.
inline DspLibraryContext* ContextOf(DspEngineHandle handle)
{
    DspLibraryContext* context;
    std::memcpy(&context, handle, sizeof(context));
    return context;
}

inline void StoreContextIn(DspEngineHandle handle, DspLibraryContext* context)
{
    std::memcpy(handle, &context, sizeof(context));
}

// Component ids that index the flag tables.
inline bool IsFlagComponentId(int32_t componentId)
{
    return componentId >= 0 && componentId < kDspComponentFlagCount;
}
