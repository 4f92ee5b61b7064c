// The state of one loaded engine. Platform modules receive its address and
// may read it, so the fields keep their order; the units of the real-time
// paths keep their state at their places in this order.
#pragma once

#include <windows.h>

#include "ZVAPOCOMAPI.h"
#include "ZVDSPAPI.h"
#include "dsphost/BinProjectParameters.h"
#include "dsphost/BiquadCoefficients.h"
#include "dsphost/DspPlatformModule.h"
#include "dsphost/FFTFIR.h"
#include "zvdsplib/UniqueHandle.h"
#include "dsphost/realtime/PeakMeter.h"
#include "dsphost/realtime/PinkNoiseGenerator.h"
#include "dsphost/realtime/PolarityDetector.h"
#include "dsphost/realtime/PolarityToneGenerator.h"
#include "dsphost/realtime/RealTimeAnalyzer.h"
#include "dsphost/realtime/RealTimeHandshake.h"
#include "dsphost/realtime/RecordCapture.h"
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

// The record channels that the record path filters, captures and measures.
inline constexpr uint32_t kDspRecordChannelCount = 4;
// Tap count of every filter's tap array from initialisation on.
inline constexpr uint32_t kDspInitialTapCount = 128;
// Bands of a sweep measurement per channel: room for the finest grid.
inline constexpr int32_t kDspSweepBandCount = 1024;

// The two capture flags, set-up (low byte) and active (high byte), which the
// set-up lowers and raises in one store.
inline constexpr uint16_t kCaptureSetUp = 0x0001;
inline constexpr uint16_t kCaptureActive = 0x0100;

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
    // Raised by the control side, lowered by the path that clears the
    // filters' tails (sequentially consistent, like every flag here that
    // crosses threads).
    std::atomic<uint8_t> recordFirResetRequest;
    std::atomic<uint8_t> playFirResetRequest;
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

    // Play-path filter of the pink noise on channel 0. The disabled flag is
    // raised while the control side replaces its taps.
    std::atomic<uint8_t> playFirEnable;
    uint32_t playTapCount;
    float playTaps[kFFTFIRMaxTaps];
    std::atomic<uint8_t> playFirDisabled;
    FFTFIR playFir;

    // Record-path filters, by record channel.
    std::atomic<uint8_t> recordFirEnable[kDspRecordChannelCount];
    uint32_t recordTapCount[kDspRecordChannelCount];
    float recordTaps[kDspRecordChannelCount][kFFTFIRMaxTaps];
    std::atomic<uint8_t> recordFirDisabled[kDspRecordChannelCount];
    FFTFIR recordFirs[kDspRecordChannelCount];

    // Counters and analysers.
    uint64_t processedFrames;
    std::atomic<uint8_t> analyserDisabled[kDspAnalyserCount];  // raised while the control side switches one
    RealTimeAnalyzer analysers[kDspAnalyserCount];
    std::atomic<uint32_t> analyserChannel;  // read by both paths at block start

    // Capture into a measuring client's buffers: the flags (kCaptureSetUp,
    // kCaptureActive) and one record per record channel.
    std::atomic<uint16_t> captureFlags;
    RecordCapture captures[kDspRecordChannelCount];

    // Load measurement.
    DspPathTiming recordTiming;
    DspPathTiming processTiming;

    // Test-signal generators and the measurements that listen for them.
    // The noise and sine switches are plain stores the render path picks up
    // at its next block; sweeps, bursts and measurements change only while
    // both paths are held off. The record path reads the render sweeps'
    // switches and settings, which the render path leaves alone.
    std::atomic<uint8_t> pinkNoiseAllChannels;
    std::atomic<uint8_t> pinkNoiseChannel0;
    PinkNoiseGenerator pinkNoise;
    std::atomic<uint8_t> whiteNoise;
    std::atomic<uint8_t> sineMode;
    SineWaveGenerator sineWaves[kSineWaveGeneratorCount];
    uint8_t sweepOn[kDspGeneratorChannelCount];
    uint8_t sweepStarted[kDspGeneratorChannelCount];  // raised by the render path on the sweep's first block
    uint8_t measuring[kDspGeneratorChannelCount];      // raised by the record path when the sweep's burst arrived
    uint8_t sweepDetector[kDspGeneratorChannelCount];  // lowered by the record path on that detection
    PolarityDetector sweepDetectors[kDspGeneratorChannelCount];
    SineSweepGenerator sweeps[kDspGeneratorChannelCount];
    SineSweepGenerator recordSweeps[kDspGeneratorChannelCount];  // the render sweeps as they arrive in the recording
    BiquadCoefficients notchCoefficients[kDspGeneratorChannelCount];
    BiquadState notchStates[kDspGeneratorChannelCount];  // state k runs coefficients k

    // The formats the engine was configured with; their frame counts follow
    // each block.
    DspIOFormat storedIn;
    DspIOFormat storedOut;

    // The sweep measurement per channel: the bands measured so far and
    // the sums of the band in progress. Results are read by the control side
    // while the record path writes them.
    std::atomic<int32_t> bandLimit[kDspGeneratorChannelCount];
    float bandResults[kDspGeneratorChannelCount][kDspSweepBandCount];
    std::atomic<int32_t> currentBand[kDspGeneratorChannelCount];
    double totalLevel[kDspGeneratorChannelCount];
    double residualLevel[kDspGeneratorChannelCount];
    uint8_t toneOn[kDspGeneratorChannelCount];  // lowered by the render path when the burst ends
    uint8_t toneStarted[kDspGeneratorChannelCount];
    uint8_t toneDetector[kDspGeneratorChannelCount];  // lowered by the record path on a detection
    PolarityDetector toneDetectors[kDspGeneratorChannelCount];
    std::atomic<int32_t> polarityResult[kDspGeneratorChannelCount];  // +1, -1, or 0 before a detection
    PolarityToneGenerator polarityTones[kDspGeneratorChannelCount];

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

    // The mirror of the parameters into the store; only with a preset path.
    CRefPtr<BinProjectParameters> mirror;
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
