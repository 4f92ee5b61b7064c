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
constexpr int32_t kParamPlayTaps = -16;
constexpr int32_t kParamPlayFirEnable = -15;
constexpr int32_t kParamRecordTaps = -14;
constexpr int32_t kParamRecordFirEnable = -13;
constexpr int32_t kParamFirstLocal = -26;
constexpr int32_t kParamLastLocal = -6;

// Data ids the library answers itself.
constexpr int32_t kDataSecondEngineStatus = -29;
constexpr int32_t kDataApoModuleVersion = -28;
constexpr int32_t kDataThisModuleVersion = -27;
constexpr int32_t kDataSecondEngineLoaded = -26;
constexpr int32_t kDataPolarityResult = -22;
constexpr int32_t kDataPolarityTone = -21;
constexpr int32_t kDataSweepBands = -20;
constexpr int32_t kDataCaptureStop = -19;
constexpr int32_t kDataCaptureSetUp = -18;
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
    context.playFirResetRequest.store(1);
    return 1;
}

// One filter and what the control side keeps for it.
struct FirSlot {
    std::atomic<uint8_t>& disabled;
    uint32_t& tapCount;
    float* taps;
    FFTFIR& fir;
    std::atomic<uint8_t>& resetRequest;
    const RealTimePathFlags& path;
};

// The path is kept off the filter for every load: one of another length
// frees the buffers the path works in, one of the same length rewrites the
// spectrum it reads. Only a filter whose own length changed starts with a
// cleared tail. False when the filter could not be built (it then passes
// blocks through).
bool InstallTaps(const FirSlot& slot, uint8_t* tapBytes, uint16_t count, uint32_t sampleRate)
{
    RaiseAndWait(slot.disabled, slot.path);
    const bool otherLength = slot.fir.tapCount != count;
    slot.tapCount = count;
    for (uint16_t k = 0; k < count; ++k)
        slot.taps[k] = ReadFloat(tapBytes);
    const bool loaded = LoadFFTFIRTaps(slot.fir, slot.taps, count, static_cast<int32_t>(sampleRate));
    if (otherLength)
        slot.resetRequest.store(1);
    slot.disabled.store(0);
    return loaded;
}

// The u16 tap count that starts a tap block, and the block's size with the
// taps; false for more than 4096 taps or a block that does not hold them.
bool ReadTapCount(const CRequest& request, uint8_t*& cursor, uint16_t& count, uint32_t& size)
{
    if (!request.Holds(2))
        return false;
    cursor = request.Cursor();
    count = ReadUInt16(cursor);
    size = 2 + 4 * uint32_t{count};
    return count <= kFFTFIRMaxTaps && request.Holds(size);
}

// u16 count, then the taps.
uint32_t SetPlayTaps(DspLibraryContext& context, const CRequest& request)
{
    uint8_t* cursor = nullptr;
    uint16_t count = 0;
    uint32_t size = 0;
    if (!ReadTapCount(request, cursor, count, size))
        return 0;
    const FirSlot slot{context.playFirDisabled, context.playTapCount, context.playTaps, context.playFir,
                       context.playFirResetRequest, context.process};
    return InstallTaps(slot, cursor, count, context.sampleRate) ? size : 0;
}

// u16 count, a u16 record channel when the block holds one besides the
// taps, then the taps.
uint32_t SetRecordTaps(DspLibraryContext& context, const CRequest& request)
{
    uint8_t* cursor = nullptr;
    uint16_t count = 0;
    uint32_t size = 0;
    if (!ReadTapCount(request, cursor, count, size))
        return 0;
    uint16_t channel = 0;
    if (request.Holds(size + 2)) {
        channel = ReadUInt16(cursor);
        size += 2;
    }
    if (channel >= kDspRecordChannelCount)
        return 0;
    const FirSlot slot{context.recordFirDisabled[channel], context.recordTapCount[channel],
                       context.recordTaps[channel], context.recordFirs[channel], context.recordFirResetRequest,
                       context.record};
    return InstallTaps(slot, cursor, count, context.sampleRate) ? size : 0;
}

// u8 enable, then a u16 record channel when the block holds one.
uint32_t SetRecordFirEnable(DspLibraryContext& context, const CRequest& request)
{
    if (!request.Holds(1))
        return 0;
    uint8_t* cursor = request.Cursor();
    const uint8_t enable = ReadUInt8(cursor);
    uint16_t channel = 0;
    uint32_t consumed = 1;
    if (request.Holds(3)) {
        channel = ReadUInt16(cursor);
        consumed = 3;
    }
    if (channel >= kDspRecordChannelCount)
        return 0;
    context.recordFirEnable[channel].store(enable != 0 ? 1 : 0);
    return consumed;
}

// A switch the path reads at its next block; the bytes consumed.
uint32_t SetSwitch(std::atomic<uint8_t>& flag, const CRequest& request)
{
    if (!request.Holds(1))
        return 0;
    uint8_t* cursor = request.Cursor();
    flag.store(ReadUInt8(cursor) != 0 ? 1 : 0);
    return 1;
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

// The band results hold 1024 bands; an index beyond them, or below 0, is
// taken as their end.
int32_t BandIndexWithinResults(int32_t index)
{
    return index < 0 || index > kDspSweepBandCount ? kDspSweepBandCount : index;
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
    // A start on or above the last edge leaves no band to sweep.
    if (!SineSweepStartsBelowTopEdge(edges, static_cast<int32_t>(edgeCount), startHz))
        return;
    const int32_t rate = static_cast<int32_t>(context.sampleRate);
    CHeldPaths held(context.record, context.process);
    SineSweepGenerator& sweep = context.sweeps[channel];
    SetUpSineSweep(sweep, rate, startHz, endHz, durationMs, leadInMs, tailMs, resolution, edges,
                   static_cast<int32_t>(edgeCount));
    SetPolarityTone(context.polarityTones[channel], rate, static_cast<float>(leadInMs) * 0.5f);
    ClearBiquadHistory(context.notchStates[channel]);
    context.sweepStarted[channel] = 0;
    context.measuring[channel] = 0;
    context.sweepDetector[channel] = on != 0 ? 1 : 0;
    context.sweepOn[channel] = on != 0 ? 1 : 0;
    SetUpPolarityDetector(context.sweepDetectors[channel], rate);
    const int32_t limit = BandIndexWithinResults(sweep.bandEdgeCount - 1);
    context.currentBand[channel].store(BandIndexWithinResults(sweep.startBand));
    context.bandLimit[channel].store(limit);
    std::fill(context.bandResults[channel], context.bandResults[channel] + limit, 1.0f);
    context.totalLevel[channel] = 0.0;
    context.residualLevel[channel] = 0.0;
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
    const int32_t rate = static_cast<int32_t>(context.sampleRate);
    CHeldPaths held(context.record, context.process);
    SetPolarityTone(context.polarityTones[channel], rate, halfLengthMs);
    context.toneStarted[channel] = 0;
    context.toneDetector[channel] = on != 0 ? 1 : 0;
    context.toneOn[channel] = on != 0 ? 1 : 0;
    SetUpPolarityDetector(context.toneDetectors[channel], rate);
    context.polarityResult[channel].store(0);
}

// The u8 generator channel that starts a request; false for a short
// request or a channel beyond the eight.
bool ReadGeneratorChannel(const CRequest& request, uint8_t& channel)
{
    if (!request.Holds(1))
        return false;
    uint8_t* cursor = request.Cursor();
    channel = ReadUInt8(cursor);
    return channel < kDspGeneratorChannelCount;
}

// u8 channel; replies with its polarity result as a u32.
uint32_t ReadPolarityResult(DspLibraryContext& context, const CRequest& request, uint8_t* reply)
{
    uint8_t channel = 0;
    if (!ReadGeneratorChannel(request, channel))
        return 0;
    uint8_t* out = reply;
    WriteUInt32(static_cast<uint32_t>(context.polarityResult[channel].load()), out);
    return 4;
}

// u8 channel; replies with its band limit and current band (u32 each) and
// the address of its band results (u64), which the caller reads in place.
uint32_t ReadSweepBands(DspLibraryContext& context, const CRequest& request, uint8_t* reply)
{
    uint8_t channel = 0;
    if (!ReadGeneratorChannel(request, channel))
        return 0;
    uint8_t* out = reply;
    WriteUInt32(static_cast<uint32_t>(context.bandLimit[channel].load()), out);
    WriteUInt32(static_cast<uint32_t>(context.currentBand[channel].load()), out);
    WriteUInt64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(context.bandResults[channel])), out);
    return 16;
}

// The record path leaves the captures alone while the set-up flag is up;
// the wait sees out a block that began before it went up.
void StopCaptures(DspLibraryContext& context)
{
    context.captureFlags.fetch_or(kCaptureSetUp);
    WaitWhileBusy(context.record);
    for (RecordCapture& capture : context.captures)
        capture = RecordCapture{};
}

// u8 entry count; per entry u8 record channel, u8 buffer count k, k u64
// buffer addresses, u64 address of the filled flags, u8 one-shot flag; then
// one u32 buffer length in samples for all buffers. An entry with a channel
// beyond the four, eight buffers or more, or an address of 0 ends the
// entries that capture; a request without the length captures nothing.
void SetUpCaptures(DspLibraryContext& context, const CRequest& request)
{
    StopCaptures(context);
    uint8_t* cursor = request.Cursor();
    uint32_t at = 0;
    const auto take = [&](uint32_t bytes) {
        const bool held = request.Holds(at + bytes);
        at += bytes;
        return held;
    };
    const uint8_t entries = take(1) ? ReadUInt8(cursor) : 0;
    bool valid = true;
    uint32_t activated = 0;  // by record channel bit
    uint8_t e = 0;
    for (; e < entries; ++e) {
        if (!take(2))
            break;
        const uint8_t channel = ReadUInt8(cursor);
        const uint8_t count = ReadUInt8(cursor);
        const uint32_t rest = 8 * uint32_t{count} + 9;
        if (!take(rest))
            break;
        // Past an invalid entry the layout is still read, for the length.
        valid = valid && channel < kDspRecordChannelCount && count < kRecordCaptureMaxBuffers;
        if (!valid) {
            cursor += rest;
            continue;
        }
        RecordCapture entry{};
        entry.bufferCount = count;
        for (uint8_t b = 0; b < count; ++b)
            entry.buffers[b] = ReadUInt64(cursor);
        entry.filledFlags = ReadUInt64(cursor);
        entry.oneShot = ReadUInt8(cursor);
        // The record thread writes through every address it is given.
        for (uint8_t b = 0; b < count; ++b)
            valid = valid && entry.buffers[b] != 0;
        valid = valid && entry.filledFlags != 0;
        if (!valid)
            continue;
        entry.active = 1;
        context.captures[channel] = entry;
        activated |= 1u << channel;
    }
    const uint32_t length = e == entries && take(4) ? ReadUInt32(cursor) : 0;
    for (uint32_t k = 0; k < kDspRecordChannelCount; ++k)
        if (activated & (1u << k))
            context.captures[k].bufferLength = length;
    context.captureFlags.store(kCaptureActive);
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
                            dataId != kDataCaptureStop && dataId != kDataCaptureSetUp &&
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
    case kDataPolarityResult:
        return ReadPolarityResult(context, request, reply);
    case kDataPolarityTone:
        SetUpPolarityTone(context, request);
        return 0;
    case kDataSweepBands:
        return ReadSweepBands(context, request, reply);
    case kDataCaptureStop:
        StopCaptures(context);
        context.captureFlags.store(0);
        return 0;
    case kDataCaptureSetUp:
        SetUpCaptures(context, request);
        return 0;
    case kDataSineSweep:
        SetUpSweep(context, request);
        return 0;
    case kDataSineWave:
        SetSineWave(context, request);
        return 0;
    case kDataPinkNoiseAllChannels:
        SetSwitch(context.pinkNoiseAllChannels, request);
        return 0;
    case kDataWhiteNoise:
        SetSwitch(context.whiteNoise, request);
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
            context.analyserChannel.store(ReadUInt8(cursor));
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
    // A size without bytes would be read by the mirror and the engine alike.
    if (!data && size != 0) {
        DBG_TRACE_Line(rec, L"Data = NULL, DataSize = %i\n", static_cast<int>(size));
        return 0;
    }
    DBG_TRACE_Line(rec, L"ComponentId = %i, ParamId = %i, Channel = %i, Data[0] = 0x%02X, DataSize = %i\n",
                   componentId, paramId, channel, data && size ? static_cast<int>(data[0]) : 0,
                   static_cast<int>(size));
    // The store hears of every parameter, also while the library goes.
    if (context.mirror)
        context.mirror->SetParameter(componentId, paramId, channel, data, size, isTransient != 0);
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
    case kParamPlayTaps:
        return SetPlayTaps(context, request);
    case kParamPlayFirEnable:
        return SetSwitch(context.playFirEnable, request);
    case kParamRecordTaps:
        return SetRecordTaps(context, request);
    case kParamRecordFirEnable:
        return SetRecordFirEnable(context, request);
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
