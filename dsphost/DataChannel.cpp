// Parameters and data blocks: ids from 0 up belong to the engines; the
// library answers a set of negative ids itself.
#include "ZVDSPAPI.h"

#include "dsphost/DspLibraryContext.h"
#include "dsphost/HybridEngine.h"
#include "dsphost/realtime/AnalyserBandTables.h"
#include "zvdsplib/ByteCodec.h"
#include "zvdsplib/ProcessGlobals.h"
#include "zvdsplib/TraceFuncCall.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
// Parameter ids of the library's own commands.
constexpr int32_t kParamOnSecondEngine = -26;
constexpr int32_t kParamHybridMode = -25;
constexpr int32_t kParamPinkNoiseChannel0 = -17;
constexpr int32_t kParamFirstLocal = -26;
constexpr int32_t kParamLastLocal = -6;

// Data ids the library answers itself.
constexpr int32_t kDataSecondEngineStatus = -29;
constexpr int32_t kDataApoModuleVersion = -28;
constexpr int32_t kDataThisModuleVersion = -27;
constexpr int32_t kDataSecondEngineLoaded = -26;
constexpr int32_t kDataPolarityTone = -21;
constexpr int32_t kDataSineSweep = -17;
constexpr int32_t kDataSineWave = -15;
constexpr int32_t kDataPinkNoiseAllChannels = -14;
constexpr int32_t kDataWhiteNoise = -13;
constexpr int32_t kDataHoldProcessPath = -12;
constexpr int32_t kDataRecordLoad = -11;
constexpr int32_t kDataProcessLoad = -10;
constexpr int32_t kDataAnalyseSpectrum = -9;
constexpr int32_t kDataAnalyserChannel = -8;
constexpr int32_t kDataAnalyserEnable = -7;
constexpr int32_t kDataOutputMeter = -3;
constexpr int32_t kDataInputMeter = -2;
constexpr int32_t kDataRecordMeter = -1;

bool IsForwardedParameter(int32_t paramId)
{
    return paramId >= 0 || paramId < kParamFirstLocal || paramId > kParamLastLocal ||
           (paramId >= -24 && paramId <= -18) || (paramId >= -12 && paramId <= -7);
}

bool IsForwardedData(int32_t dataId)
{
    switch (dataId) {
    case -25:
    case -24:
    case -23:
    case -16:
    case -6:
    case -5:
    case -4:
        return true;
    default:
        return dataId >= 0 || dataId < kDataSecondEngineStatus;
    }
}

// A request block is read only as far as its size says.
class CRequest {
public:
    CRequest(const uint8_t* data_, uint32_t size_) : data(data_), size(size_) {}
    bool Holds(uint32_t bytes) const { return data && size >= bytes; }
    uint8_t* Cursor() const { return const_cast<uint8_t*>(data); }
    uint32_t Size() const { return size; }

private:
    const uint8_t* data;
    uint32_t size;
};

uint32_t ForwardParameter(DspEngineHandle handle, DspLibraryContext& context, int32_t componentId, int32_t paramId,
                          int32_t channel, const uint8_t* data, uint32_t size)
{
    uint32_t result = 0;
    if (context.entries.SetParameter)
        result = context.entries.SetParameter(handle, componentId, paramId, channel, data, size);
    std::lock_guard<std::recursive_mutex> lock(*context.mutex);
    if (context.ISSTModuleLoaded.load() && context.second && context.secondHandle &&
        context.second->entries.SetParameter)
        result = context.second->entries.SetParameter(context.secondHandle, componentId, paramId, channel, data,
                                                      size);
    return result;
}

uint32_t ForwardData(DspEngineHandle handle, DspLibraryContext& context, int32_t componentId, int32_t dataId,
                     const uint8_t* request, uint32_t size, uint8_t* reply)
{
    // Engines take the request block as writable; it is the caller's.
    auto* block = const_cast<uint8_t*>(request);
    uint32_t result = 0;
    if (context.entries.ReadWriteData)
        result = context.entries.ReadWriteData(handle, componentId, dataId, block, size, reply);
    std::lock_guard<std::recursive_mutex> lock(*context.mutex);
    if (context.ISSTModuleLoaded.load() && context.second && context.secondHandle &&
        context.second->entries.ReadWriteData)
        result = context.second->entries.ReadWriteData(context.secondHandle, componentId, dataId, block, size, reply);
    return result;
}

// Sets a component flag and tells the engines; a component id outside the
// flag tables is refused.
uint32_t SetComponentFlag(DspEngineHandle handle, DspLibraryContext& context, uint8_t* table, int32_t componentId,
                          const CRequest& request)
{
    if (!IsFlagComponentId(componentId) || !request.Holds(1))
        return 0;
    uint8_t* cursor = request.Cursor();
    table[componentId] = ReadUInt8(cursor) != 0 ? 1 : 0;
    UpdateComponentEnable(handle, componentId);
    UpdateDisableInputOutputGains(handle);
    return 1;
}

uint32_t SetHybridMode(DspLibraryContext& context, const CRequest& request)
{
    if (!request.Holds(4))
        return 0;
    uint8_t* cursor = request.Cursor();
    const uint32_t mode = ReadUInt32(cursor);
    if (mode == context.hybridProcMode.load())
        return 4;
    // Kept as given: the process path runs the second engine's pass by bit 1.
    context.hybridProcMode.store(mode);
    if (context.HostType >= 2 && context.HostType <= 4) {
        CHeldPath held(context.process);
        // A second engine that takes no calls (host type 2) goes as well.
        if (context.second || context.ISSTModuleLoaded.load())
            UnloadISSTModule(&context);
        if (mode & 1)
            LoadISSTModule(&context);
    }
    return 4;
}

// Pink noise on channel 0 alone changes what the render path does with the
// whole block, so it holds the path off.
uint32_t SetPinkNoiseChannel0(DspLibraryContext& context, const CRequest& request)
{
    if (!request.Holds(1))
        return 0;
    uint8_t* cursor = request.Cursor();
    const uint8_t on = ReadUInt8(cursor);
    CHeldPath held(context.process);
    context.pinkNoiseChannel0.store(on != 0 ? 1 : 0);
    return 1;
}

// A switch the render path reads at its next block.
void SetGeneratorSwitch(std::atomic<uint8_t>& flag, const CRequest& request)
{
    if (!request.Holds(1))
        return;
    uint8_t* cursor = request.Cursor();
    flag.store(ReadUInt8(cursor) != 0 ? 1 : 0);
}

void SetSineWave(DspLibraryContext& context, const CRequest& request)
{
    if (!request.Holds(3))
        return;
    uint8_t* cursor = request.Cursor();
    const uint8_t mode = ReadUInt8(cursor);
    const uint16_t frequency = ReadUInt16(cursor);
    if (frequency != 0)
        for (SineWaveGenerator& sine : context.sineWaves)
            SetSineWaveFrequency(sine, frequency, static_cast<int32_t>(context.sampleRate));
    context.sineMode.store(mode != 0 ? 1 : 0);
}

// A channel's sweep, with the burst that fills its lead-in.
void SetUpSweep(DspLibraryContext& context, const CRequest& request)
{
    if (!request.Holds(14))
        return;
    uint8_t* cursor = request.Cursor();
    const uint8_t on = ReadUInt8(cursor);
    const uint8_t channel = ReadUInt8(cursor);
    const uint16_t startHz = ReadUInt16(cursor);
    const uint16_t endHz = ReadUInt16(cursor);
    const uint16_t durationMs = ReadUInt16(cursor);
    const uint16_t leadInMs = ReadUInt16(cursor);
    const uint16_t tailMs = ReadUInt16(cursor);
    const uint16_t resolution = ReadUInt16(cursor);
    if (channel >= kDspGeneratorChannelCount || startHz == 0 || startHz >= endHz || durationMs == 0)
        return;
    const float* edges = nullptr;
    uint32_t edgeCount = 0;
    GetRTABands(g_rtaBandTable, resolution, &edges, nullptr, &edgeCount);
    const int32_t rate = static_cast<int32_t>(context.sampleRate);
    CHeldPaths held(context.record, context.process);
    SetUpSineSweep(context.sweeps[channel], rate, startHz, endHz, durationMs, leadInMs, tailMs, resolution, edges,
                   static_cast<int32_t>(edgeCount));
    SetPolarityTone(context.polarityTones[channel], rate, static_cast<float>(leadInMs) * 0.5f);
    context.sweepStarted[channel] = 0;
    context.sweepOn[channel] = on != 0 ? 1 : 0;
}

void SetUpPolarityTone(DspLibraryContext& context, const CRequest& request)
{
    if (!request.Holds(5))
        return;
    uint8_t* cursor = request.Cursor();
    const uint8_t on = ReadUInt8(cursor);
    const uint8_t channel = ReadUInt8(cursor);
    ReadUInt8(cursor);
    const uint16_t halfLengthMs = ReadUInt16(cursor);
    if (channel >= kDspGeneratorChannelCount)
        return;
    CHeldPaths held(context.record, context.process);
    SetPolarityTone(context.polarityTones[channel], static_cast<int32_t>(context.sampleRate), halfLengthMs);
    context.toneStarted[channel] = 0;
    context.toneOn[channel] = on != 0 ? 1 : 0;
}

// The path's processing load in percent of real time, over at least a
// quarter second of frames; until then the last figure.
float TakeLoadReading(DspPathTiming& timing, const RealTimePathFlags& path, uint32_t sampleRate)
{
    RaiseAndWait(timing.pause, path);
    const int64_t enough = static_cast<int32_t>(sampleRate) / 4;
    if (static_cast<int64_t>(timing.framesTimed) >= enough && timing.framesTimed > 0) {
        timing.lastLoad =
            static_cast<float>(static_cast<double>(sampleRate) * timing.seconds / static_cast<double>(timing.framesTimed) * 100.0);
        timing.seconds = 0.0;
        timing.framesTimed = 0;
    }
    const float load = timing.lastLoad;
    timing.pause.store(0);
    return load;
}

uint32_t TakeMeterReading(PeakMeter& meter, const RealTimePathFlags& path, uint8_t* reply)
{
    RaiseAndWait(meter.readerFlag, path);
    const uint32_t written = TakePeakMeterReading(meter, reply);
    meter.readerFlag.store(0);
    return written;
}

uint32_t AnalyseSpectrum(DspLibraryContext& context, const CRequest& request, uint8_t* reply)
{
    if (!request.Holds(kRTARequestSize))
        return 0;
    const uint8_t index = request.Cursor()[0];
    if (index >= kDspAnalyserCount)
        return 0;
    return AnalyzeRTA(context.analysers[index], g_rtaBandTable, request.Cursor(), request.Size(), reply);
}

// The record analyser is fed by the recording path, the others by the
// render path.
uint32_t EnableAnalyser(DspLibraryContext& context, const CRequest& request)
{
    if (!request.Holds(2))
        return 0;
    uint8_t* cursor = request.Cursor();
    const uint8_t index = ReadUInt8(cursor);
    const uint8_t value = ReadUInt8(cursor);
    if (index >= kDspAnalyserCount)
        return 0;
    SetRTAEnabled(context.analysers[index], context.analyserDisabled[index],
                  index == DspAnalyser_Record ? context.record : context.process, value);
    return 0;
}

uint32_t WriteU8Reply(uint8_t value, uint8_t* reply)
{
    uint8_t* cursor = reply;
    WriteUInt8(value, cursor);
    return 1;
}

uint32_t WriteU64Reply(uint64_t value, uint8_t* reply)
{
    uint8_t* cursor = reply;
    WriteUInt64(value, cursor);
    return 8;
}

uint32_t WriteFloatReply(float value, uint8_t* reply)
{
    uint8_t* cursor = reply;
    WriteFloat(value, cursor);
    return 4;
}

uint32_t AnswerData(DspLibraryContext& context, int32_t dataId, const CRequest& request, uint8_t* reply)
{
    // Ids that write a reply need somewhere to write it.
    const bool needsReply = dataId != kDataHoldProcessPath && dataId != kDataAnalyserChannel &&
                            dataId != kDataAnalyserEnable && dataId != kDataPolarityTone &&
                            dataId != kDataSineSweep && dataId != kDataSineWave &&
                            dataId != kDataPinkNoiseAllChannels && dataId != kDataWhiteNoise;
    if (needsReply && !reply)
        return 0;
    switch (dataId) {
    case kDataSecondEngineStatus: {
        uint8_t status = 0;
        if (context.ISSTModuleLoaded.load())
            status = AnyComponentOnFirstEngine(context) ? 1 : 2;
        return WriteU8Reply(status, reply);
    }
    case kDataApoModuleVersion:
        return WriteU64Reply(context.apoModuleVersion, reply);
    case kDataThisModuleVersion:
        return WriteU64Reply(context.thisModuleVersion, reply);
    case kDataSecondEngineLoaded:
        return WriteU8Reply(context.ISSTModuleLoaded.load() ? 1 : 0, reply);
    case kDataPolarityTone:
        SetUpPolarityTone(context, request);
        return 0;
    case kDataSineSweep:
        SetUpSweep(context, request);
        return 0;
    case kDataSineWave:
        SetSineWave(context, request);
        return 0;
    case kDataPinkNoiseAllChannels:
        SetGeneratorSwitch(context.pinkNoiseAllChannels, request);
        return 0;
    case kDataWhiteNoise:
        SetGeneratorSwitch(context.whiteNoise, request);
        return 0;
    case kDataHoldProcessPath:
        // Holds the render path off for the length of the request; the
        // values carry nothing.
        if (request.Holds(8)) {
            CHeldPath held(context.process);
        }
        return 0;
    case kDataRecordLoad:
        return WriteFloatReply(TakeLoadReading(context.recordTiming, context.record, context.recordSampleRate), reply);
    case kDataProcessLoad:
        return WriteFloatReply(TakeLoadReading(context.processTiming, context.process, context.sampleRate), reply);
    case kDataAnalyseSpectrum:
        return AnalyseSpectrum(context, request, reply);
    case kDataAnalyserChannel:
        if (request.Holds(1)) {
            uint8_t* cursor = request.Cursor();
            context.analyserChannel = ReadUInt8(cursor);
        }
        return 0;
    case kDataAnalyserEnable:
        return EnableAnalyser(context, request);
    case kDataOutputMeter:
        return TakeMeterReading(context.outputMeter, context.process, reply);
    case kDataInputMeter:
        return TakeMeterReading(context.inputMeter, context.process, reply);
    case kDataRecordMeter:
        return TakeMeterReading(context.recordMeter, context.record, reply);
    default:
        return 0;
    }
}
}

extern "C" uint32_t ZVDSPAPI_SetParameterEx(DspEngineHandle handle, int32_t componentId, int32_t paramId,
                                            int32_t channel, const uint8_t* data, uint32_t size,
                                            uint64_t isTransient)
{
    if (!handle)
        return 0;
    DspLibraryContext& context = *ContextOf(handle);
    DBG_TRACE* rec = TraceOf(context.traceTarget.get());
    CTraceFuncCall scope(rec, L"ZVDSPAPI_SetParameterEx");
    DBG_TRACE_Line(rec, L"ComponentId = %i, ParamId = %i, Channel = %i, Data[0] = 0x%02X, DataSize = %i\n",
                   componentId, paramId, channel, data && size ? static_cast<int>(data[0]) : 0,
                   static_cast<int>(size));
    if (!context.ready.load())
        return 0;
    if (IsForwardedParameter(paramId))
        return ForwardParameter(handle, context, componentId, paramId, channel, data, size);

    const CRequest request(data, size);
    switch (paramId) {
    case kParamOnSecondEngine: {
        const uint32_t result = SetComponentFlag(handle, context, context.componentOnSecond, componentId, request);
        return context.HostType == 3 && !context.ISSTModuleLoaded.load() ? 0 : result;
    }
    case kParamHybridMode:
        return SetHybridMode(context, request);
    case kParamPinkNoiseChannel0:
        return SetPinkNoiseChannel0(context, request);
    case kDspParamComponentEnable:
        return SetComponentFlag(handle, context, context.componentEnable, componentId, request);
    default:
        return 0;
    }
}

extern "C" uint32_t ZVDSPAPI_SetParameter(DspEngineHandle handle, int32_t componentId, int32_t paramId,
                                          int32_t channel, const uint8_t* data, uint32_t size)
{
    return ZVDSPAPI_SetParameterEx(handle, componentId, paramId, channel, data, size, 0);
}

extern "C" uint32_t ZVDSPAPI_ReadWriteData(DspEngineHandle handle, int32_t componentId, int32_t dataId,
                                           const uint8_t* request, uint32_t size, uint8_t* reply)
{
    if (!handle)
        return 0;
    DspLibraryContext& context = *ContextOf(handle);
    if (!context.ready.load())
        return 0;
    if (IsForwardedData(dataId))
        return ForwardData(handle, context, componentId, dataId, request, size, reply);
    return AnswerData(context, dataId, CRequest(request, size), reply);
}
