// The life cycle, format and component exports of the DSP API.
#include "ZVDSPAPI.h"

#include "dsphost/DspLibraryContext.h"
#include "dsphost/DspLogCallbacks.h"
#include "dsphost/DspPlatformLoader.h"
#include "dsphost/EndpointDeviceIds.h"
#include "dsphost/HybridEngine.h"
#include "dsphost/PlatformModuleNames.h"
#include "dsphost/realtime/AnalyserBandTables.h"
#include "dsphost/realtime/ChannelMap.h"
#include "store/EngineConfig.h"
#include "store/ModuleFileVersion.h"
#include "store/ModuleVersions.h"
#include "zvdsplib/CmdLine.h"
#include "zvdsplib/ExportGuard.h"
#include "zvdsplib/ProcessGlobals.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>

namespace {
// The first APO module whose host may mirror parameters into the store.
constexpr uint64_t kMirrorApoVersion = PackModuleVersion(2, 0, 5, 4);

// Takes the length from the caller and adds the terminator itself, hence the extra character. Null
// means that the memory could not be had.
std::unique_ptr<char[]> CopyText(const char* text, size_t length)
{
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (copy) {
        std::memcpy(copy.get(), text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Needs a text that is not null, as its length is measured first; callers test for null before
// they come here.
std::unique_ptr<char[]> CopyText(const char* text)
{
    return CopyText(text, std::strlen(text));
}

// A copy of a text that is not empty; null for an empty one. False when the
// copy cannot be made.
bool CopyNonEmpty(const std::wstring& text, std::unique_ptr<wchar_t[]>& copy)
{
    // Success with nothing copied: the member stays as it was, which is null in a new context.
    // False is thus kept for a failed allocation.
    if (text.empty())
        return true;
    // The extra character takes the terminator along in the copy below.
    copy.reset(new (std::nothrow) wchar_t[text.size() + 1]);
    if (copy)
        std::wmemcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy != nullptr;
}

// The endpoints of "iepid:" and "oepid:" and their device ids.
bool StoreEndpointIds(DspLibraryContext& context, const char* commandLine)
{
    DspEndpointIds input{Utf8ToWide(GetCmdLineParam(commandLine, "iepid:").c_str()), {}};
    DspEndpointIds output{Utf8ToWide(GetCmdLineParam(commandLine, "oepid:").c_str()), {}};
    // Depends on hardwareNotBit2, which ZVDSPAPI_InitializeLibrary therefore sets before it stores
    // the host settings. The device ids go in empty and are copied into the context afterwards.
    ReadEndpointDeviceIds(context.hardwareNotBit2 != 0, input, output);
    // Stops at the first copy that fails. The copies made until then belong to the context and go
    // with it.
    return CopyNonEmpty(input.endpointId, context.inputEndpointId) &&
           CopyNonEmpty(input.deviceId, context.inputDeviceId) &&
           CopyNonEmpty(output.endpointId, context.outputEndpointId) &&
           CopyNonEmpty(output.deviceId, context.outputDeviceId);
}

DBG_TRACE* TraceOfContext(const DspLibraryContext& context)
{
    return TraceOf(context.traceTarget.get());
}

// Every generator back to its state for a new rate; the switches stay.
void ResetGenerators(DspLibraryContext& context, DBG_TRACE* rec)
{
    // The generators take their rate from the context, so ZVDSPAPI_SetIOFormat stores the new
    // output rate before it calls this.
    const int32_t rate = static_cast<int32_t>(context.sampleRate);
    DBG_TRACE_Line(rec, L"Creating pinknoise generator...\n");
    // The assignment drops the old state as a whole before the reset prepares the new one; sweeps
    // and tones below are treated the same way.
    context.pinkNoise = PinkNoiseGenerator{};
    ResetPinkNoise(context.pinkNoise);

    DBG_TRACE_Line(rec, L"Creating sinewave generator...\n");
    for (SineWaveGenerator& sine : context.sineWaves)
        CreateSineWave(sine, rate);

    DBG_TRACE_Line(rec, L"Creating sinesweep generators...\n");
    const float* edges = nullptr;
    uint32_t edgeCount = 0;
    // The band edges are looked up once, at the default resolution, and the same table then serves
    // the sweep of every channel.
    GetRTABands(g_rtaBandTable, kSineSweepDefaultResolution, &edges, nullptr, &edgeCount);
    for (SineSweepGenerator& sweep : context.sweeps) {
        sweep = SineSweepGenerator{};
        ResetSineSweep(sweep, rate, edges, static_cast<int32_t>(edgeCount));
    }
    DBG_TRACE_Line(rec, L"Creating polarity tone generators...\n");
    for (PolarityToneGenerator& tone : context.polarityTones) {
        tone = PolarityToneGenerator{};
        SetPolarityTone(tone, rate, kPolarityToneDefaultHalfLengthMs);
    }
}

// Compares the four fields that describe a format and leaves the slot and position codes out,
// which CheckFormat derives from the speaker mask. A different block size alone counts as a
// change.
bool SameFormat(const DspIOFormat& a, const DspIOFormat& b)
{
    return a.channels == b.channels && a.speakerMask == b.speakerMask && a.framesPerBlock == b.framesPerBlock &&
           a.sampleRate == b.sampleRate;
}

// A host that builds presets passes their path: its parameters then go into
// the store, for APO modules that read them there. False when a copy or the
// mirror cannot be made.
bool StartParameterMirror(DspLibraryContext& context, DBG_TRACE* rec, const char* APOPresetPath)
{
    context.APOPresetPath = CopyText(APOPresetPath);
    if (!context.APOPresetPath)
        return false;
    uint16_t* apo = context.apoModuleVersionParts;
    // Fills both packed versions and the four parts of the APO version; the test below and the
    // messages after it work from these.
    context.apoModuleVersion = GetAPOAndThisModuleVersion(context.traceTarget.get(), &context.thisModuleVersion, apo);
    if (context.HostType != 1 && context.apoModuleVersion >= kMirrorApoVersion) {
        // The mirror is given the addresses of the context and of its engine configuration, so the
        // short name and the configuration must be in place by now, and the mirror is released
        // while the context still stands.
        context.mirror = CRefPtr<BinProjectParameters>(new (std::nothrow) BinProjectParameters(
            &context, APOPresetPath, context.EngineShortName ? context.EngineShortName.get() : "",
            &context.engineConfig, context.apoModuleVersion));
        return context.mirror != nullptr;
    }
    // Version 0: no APO module to be incompatible with.
    if (apo[0] == 0)
        return true;
    const std::wstring path = Utf8ToWide(APOPresetPath);
    if (context.HostType == 1) {
        DBG_TRACE_Line(rec, L"Incompatible host! APO version %i.%i.%i.%i. Cannot modify preset file '%s'", int{apo[0]},
                       int{apo[1]}, int{apo[2]}, int{apo[3]}, path.c_str());
    } else {
        uint16_t own[4];
        UnpackModuleVersion(context.thisModuleVersion, own);
        DBG_TRACE_Line(rec,
                       L"Incompatible APO version %i.%i.%i.%i. Must be %i.%i.%i.%i. Cannot modify preset file '%s'",
                       int{apo[0]}, int{apo[1]}, int{apo[2]}, int{apo[3]}, int{own[0]}, int{own[1]}, int{own[2]},
                       int{own[3]}, path.c_str());
    }
    // A version that does not fit costs the mirror but not the start: the engine runs on without
    // one.
    return true;
}

// The settings that the host passes at initialisation; false when a copy
// cannot be made.
bool StoreHostSettings(DspLibraryContext& context, DBG_TRACE* rec, const char* engineName,
                       const char* commandLine, const char* APOPresetPath, uint32_t RecordSampleRate,
                       uint32_t HostType)
{
    // The short name comes first because the default configuration is looked up by it and the
    // mirror is created with it.
    const std::string shortName = GetEngineShortName(engineName);
    context.EngineShortName = CopyText(shortName.c_str(), shortName.size());
    if (!context.EngineShortName)
        return false;
    DBG_TRACE_Line(rec, L"Short engine name = %s\n", Utf8ToWide(shortName.c_str()).c_str());
    if (const _ZVAPOCOMAPI_EngineConfig* config = _ZVAPOCOMAPI_GetEngineDefaultConfig(shortName.c_str()))
        context.engineConfig = *config;

    context.HostType = HostType;
    if (commandLine) {
        context.commandLine = CopyText(commandLine);
        if (!context.commandLine)
            return false;
        const std::string presetVersion = GetCmdLineParam(commandLine, "presetver:");
        // Without the option the preset version stays as it was. atoi reads leading digits, so
        // "12" gives 12, and a value that does not begin with a number gives 0.
        if (!presetVersion.empty())
            context.presetVersion = static_cast<uint32_t>(std::atoi(presetVersion.c_str()));
        if (!StoreEndpointIds(context, commandLine))
            return false;
        // A switch counts wherever its text occurs in the command line, and the match is
        // case-sensitive.
        context.wrPresetBinOff = std::strstr(commandLine, "/wrpresetbinoff") ? 1 : 0;
        context.wrBoardParamsOff = std::strstr(commandLine, "/wrboardparamsoff") ? 1 : 0;
    }
    // Runs after the host type, short name and engine configuration are stored, since the choice
    // for or against a mirror and the mirror itself use them.
    if (APOPresetPath && !StartParameterMirror(context, rec, APOPresetPath))
        return false;
    // State k points at coefficients k inside the same context. The context must therefore keep
    // its address for as long as it lives and cannot be copied or moved as a block.
    for (uint32_t k = 0; k < kDspGeneratorChannelCount; ++k)
        context.notchStates[k].coefficients = &context.notchCoefficients[k];
    context.recordSampleRate = RecordSampleRate;
    context.blockSizeLimit = kDspBlockSizeLimit;
    // Raised from the start, so that each path clears its filter tails before it first relies on
    // them.
    context.recordFirResetRequest.store(1);
    context.playFirResetRequest.store(1);
    context.playTapCount = kDspInitialTapCount;
    std::fill(std::begin(context.recordTapCount), std::end(context.recordTapCount), kDspInitialTapCount);
    context.analyserChannel.store(2);
    for (PeakMeter* meter : {&context.recordMeter, &context.inputMeter, &context.outputMeter})
        std::fill(std::begin(meter->peaks), std::end(meter->peaks), kPeakMeterFloor);
    context.processedFrames = 0;
    return true;
}

// The shared body of the two format queries. `entry` is a pointer to member that picks the
// platform's own check; `refused` and `offered` are the codes for this direction, and 0 means that
// the format is taken as it is.
uint32_t CheckFormat(DspEngineHandle handle, const wchar_t* name, DspPlatformFormatSupportedFn
                     DspPlatformEntryPoints::*entry, DspIOFormat* format, DspIOFormat* other,
                     uint32_t refused, uint32_t offered)
{
    if (!handle)
        return refused;
    DspLibraryContext& context = *ContextOf(handle);
    CTraceFuncCall scope(TraceOfContext(context), name);
    // The block size is written into both structures before anything is checked, so the caller's
    // data changes even when the format is accepted.
    for (DspIOFormat* record : {format, other})
        if (record)
            record->framesPerBlock = kDspBlockSizeLimit;
    // The platform's check has the last word and its answer goes back unchanged. It may receive a
    // null format, as the test for that comes later and guards the fallback only.
    if (DspPlatformFormatSupportedFn check = context.entries.*entry)
        return check(handle, format, other);
    if (!format)
        return refused;
    if (format->channels == 2)
        return 0;
    // Without a check of its own the engine takes plain stereo.
    format->channels = 2;
    // The mask is set before the channel map because the codes are built from it. A request for 6
    // channels comes back as front left and right with the `offered` code; its sample rate is left
    // as asked.
    format->speakerMask = kSpeakerFrontLeft | kSpeakerFrontRight;
    BuildChannelMap(format->speakerMask, format->slotCodes, format->positionCodes);
    return offered;
}
}

extern "C" DspEngineHandle ZVDSPAPI_InitializeLibrary(const char* engineName, const char* platformName,
                                                      uint32_t hardware, const char* commandLine,
                                                      const char* APOPresetPath, uint32_t RecordSampleRate,
                                                      uint32_t HostType)
{
    return CatchAllocationFailure(DspEngineHandle{}, [&]() -> DspEngineHandle {
        // Without an engine name there is no module file to look for.
        if (!engineName)
            return nullptr;
        const std::string dllName = GetPlatformDllName(engineName, platformName, HostType);
        std::unique_ptr<DspLibraryContext> context = LoadDSPLibrary(nullptr, dllName.c_str(), platformName, HostType);
        if (!context || !context->entries.Initialize)
            return nullptr;
        DspLogCallback logger = HostType == 3 ? &DebugStringLogCallback : &NullLogCallback;
        DspEngineHandle handle =
            context->entries.Initialize(hardware, platformName, commandLine, logger, context.get(), HostType);
        if (handle)
            StoreContextIn(handle, context.get());

        DBG_TRACE* rec = TraceOfContext(*context);
        CTraceFuncCall scope(rec, L"ZVDSPAPI_InitializeLibrary");
        context->hardwareBit0 = (hardware & 1) ? 1 : 0;
        context->hardwareBit1 = (hardware & 2) ? 1 : 0;
        context->hardwareNotBit2 = (hardware & 4) ? 0 : 1;
        DBG_TRACE_Line(rec,
                       L"EngineName = %s, PlatformName = %s, Hardware = %i, CommandLine = %s, APOPresetPath = %s, "
                       L"RecordSampleRate = %i, HostType = %i.\n",
                       Utf8ToWide(engineName).c_str(), Utf8ToWide(platformName).c_str(),
                       static_cast<int>(hardware & 1), Utf8ToWide(commandLine).c_str(),
                       Utf8ToWide(APOPresetPath).c_str(), static_cast<int>(RecordSampleRate),
                       static_cast<int>(HostType));
        // Nothing of a failed start reaches the caller: the context and the
        // module go here, and an engine that did start is freed again.
        if (!handle) {
            DBG_TRACE_Line(rec, L"Failed.\n");
            return nullptr;
        }
        if (!StoreHostSettings(*context, rec, engineName, commandLine, APOPresetPath, RecordSampleRate, HostType)) {
            DBG_TRACE_Line(rec, L"Failed.\n");
            if (context->entries.Free)
                context->entries.Free(handle);
            return nullptr;
        }
        DBG_TRACE_Line(rec, L"Done.\n");
        context.release();
        return handle;
    }, SetOutOfMemoryLastError);
}

extern "C" void ZVDSPAPI_FreeLibrary(DspEngineHandle handle)
{
    CatchAllocationFailure([&] {
        if (!handle)
            return;
        std::unique_ptr<DspLibraryContext> context(ContextOf(handle));
        {
            CTraceFuncCall scope(TraceOfContext(*context), L"ZVDSPAPI_FreeLibrary");
            // Neither path is let in again: the context is going.
            HoldPath(context->record);
            HoldPath(context->process);
            const DspIOFormat none{};
            ZVDSPAPI_SetIOFormat(handle, &none, &none);
            // A second engine that came without a format change, or that takes no
            // calls, goes too.
            UnloadISSTModule(context.get());
            if (context->entries.Free)
                context->entries.Free(handle);
            context->commandLine.reset();
            context->mirror.reset();
            context->APOPresetPath.reset();
            context->inputEndpointId.reset();
            context->inputDeviceId.reset();
            context->outputEndpointId.reset();
            context->outputDeviceId.reset();
            context->EngineShortName.reset();
            DBG_TRACE_Line(TraceOfContext(*context), L"Disposing library context.\n");
        }
        if (context->traceTarget)
            DBG_TRACE_ClosePipe(context->traceTarget->GetTraceData());
        context->traceTarget.reset();
        context->ready.store(0);
        context->mutex.reset();
        // The module goes last: nothing of the context may run its code after.
        UniqueModule module = std::move(context->module);
        context.reset();
    }, SetOutOfMemoryLastError);
}

extern "C" uint32_t ZVDSPAPI_IsInputFormatSupported(DspEngineHandle handle, DspIOFormat* format, DspIOFormat* other)
{
    return CatchAllocationFailure(0u, [&]() -> uint32_t {
        return CheckFormat(handle, L"ZVDSPAPI_IsInputFormatSupported", &DspPlatformEntryPoints::IsInputFormatSupported,
                           format, other, 4, 1);
    }, SetOutOfMemoryLastError);
}

extern "C" uint32_t ZVDSPAPI_IsOutputFormatSupported(DspEngineHandle handle, DspIOFormat* format, DspIOFormat* other)
{
    return CatchAllocationFailure(0u, [&]() -> uint32_t {
        return CheckFormat(handle, L"ZVDSPAPI_IsOutputFormatSupported",
                           &DspPlatformEntryPoints::IsOutputFormatSupported, format, other, 8, 2);
    }, SetOutOfMemoryLastError);
}

extern "C" uint32_t ZVDSPAPI_SetIOFormat(DspEngineHandle handle, const DspIOFormat* in, const DspIOFormat* out)
{
    return CatchAllocationFailure(0u, [&]() -> uint32_t {
        if (!handle || !in || !out)
            return 0;
        DspLibraryContext& context = *ContextOf(handle);
        DBG_TRACE* rec = TraceOfContext(context);
        CTraceFuncCall scope(rec, L"ZVDSPAPI_SetIOFormat");
        if (SameFormat(*in, context.storedIn) && SameFormat(*out, context.storedOut)) {
            DBG_TRACE_Line(rec, L"Format hasn't changed\n");
            return 0;
        }
        if (context.storedIn.sampleRate || context.storedOut.sampleRate) {
            DBG_TRACE_Line(rec, L"Disposing RTAs...\n");
            for (RealTimeAnalyzer& analyser : context.analysers)
                DisposeRealTimeAnalyzer(analyser);
            DBG_TRACE_Line(rec, L"Disposing fftfir...\n");
            DisposeFFTFIR(context.playFir);
            for (FFTFIR& fir : context.recordFirs)
                DisposeFFTFIR(fir);
            // A second engine that takes no calls (host type 2) keeps running
            // through format changes; it goes with the library.
            if (context.ISSTModuleLoaded.load())
                UnloadISSTModule(&context);
            DBG_TRACE_Line(rec, L"Done.\n");
        }
        context.storedIn = *in;
        context.storedOut = *out;
        if (!in->sampleRate && !out->sampleRate)
            return 0;
        context.sampleRate = out->sampleRate;
        // A filter whose default impulse cannot be had stays empty: it passes
        // blocks through.
        DBG_TRACE_Line(rec, L"Creating FFTFIR...\n");
        CreateFFTFIR(context.playFir);
        for (FFTFIR& fir : context.recordFirs)
            CreateFFTFIR(fir);
        ResetGenerators(context, rec);

        // A rate that makes no ring leaves that analyser without one: it takes
        // no samples and answers no request.
        DBG_TRACE_Line(rec, L"Allocating RTAs...\n");
        CreateRealTimeAnalyzer(context.analysers[DspAnalyser_Input], context.sampleRate);
        CreateRealTimeAnalyzer(context.analysers[DspAnalyser_Output], context.sampleRate);
        CreateRealTimeAnalyzer(context.analysers[DspAnalyser_Record], context.recordSampleRate);

        uint32_t result = 0;
        if (context.entries.SetIOFormat)
            result = context.entries.SetIOFormat(handle, in, out);
        std::lock_guard<std::recursive_mutex> lock(*context.mutex);
        if (context.ISSTModuleLoaded.load() && context.second && context.secondHandle &&
            context.second->entries.SetIOFormat)
            result = context.second->entries.SetIOFormat(context.secondHandle, in, out);
        return result;
    }, SetOutOfMemoryLastError);
}

extern "C" void ZVDSPAPI_CreateComponent(DspEngineHandle handle, uint32_t componentType, int32_t componentId,
                                         uint32_t a, uint32_t b)
{
    CatchAllocationFailure([&] {
        if (!handle)
            return;
        DspLibraryContext& context = *ContextOf(handle);
        DBG_TRACE* rec = TraceOfContext(context);
        CTraceFuncCall scope(rec, L"ZVDSPAPI_CreateComponent");
        if (!context.ready.load())
            return;
        CHeldPaths held(context.record, context.process);
        if (componentId == -1) {
            context.recordSampleRate = b;
            context.sampleRate = a;
            context.silentFrames = 0;
            DBG_TRACE_Line(rec, L"Setting sinewave generator's samplerate %i.\n", static_cast<int>(a));
            for (SineWaveGenerator& sine : context.sineWaves)
                SetSineWaveRate(sine, static_cast<int32_t>(a));
        } else if (context.entries.CreateComponent) {
            context.entries.CreateComponent(handle, componentType, componentId, a, b);
            context.highestComponentId = std::max(context.highestComponentId, componentId);
        }
    }, SetOutOfMemoryLastError);
}

extern "C" void ZVDSPAPI_DisposeComponent(DspEngineHandle handle, uint32_t componentType, uint32_t componentId)
{
    CatchAllocationFailure([&] {
        if (!handle)
            return;
        DspLibraryContext& context = *ContextOf(handle);
        DBG_TRACE* rec = TraceOfContext(context);
        CTraceFuncCall scope(rec, L"ZVDSPAPI_DisposeComponent");
        if (!context.ready.load()) {
            DBG_TRACE_Line(rec, L"Not initialized!\n");
            return;
        }
        DBG_TRACE_Line(rec, L"Waiting for processing and recording routines to exit...\n");
        CHeldPaths held(context.record, context.process);
        DBG_TRACE_Line(rec, L"Done.\n");
        if (context.entries.DisposeComponent)
            context.entries.DisposeComponent(handle, componentType, componentId);
    }, SetOutOfMemoryLastError);
}

extern "C" void ZVDSPAPI_Clear(DspEngineHandle handle, uint32_t value)
{
    CatchAllocationFailure([&] {
        if (!handle)
            return;
        DspLibraryContext& context = *ContextOf(handle);
        CTraceFuncCall scope(TraceOfContext(context), L"ZVDSPAPI_Clear");
        if (context.ready.load() && context.entries.Clear)
            context.entries.Clear(handle, value);
    }, SetOutOfMemoryLastError);
}

extern "C" void ZVDSPAPI_OnIdle(DspEngineHandle handle)
{
    CatchAllocationFailure([&] {
        if (!handle)
            return;
        DspLibraryContext& context = *ContextOf(handle);
        if (context.ready.load() && context.entries.OnIdle)
            context.entries.OnIdle(handle);
    }, SetOutOfMemoryLastError);
}

extern "C" void ZVDSPAPI_SetInputGain(DspEngineHandle handle, float gain)
{
    CatchAllocationFailure([&] {
        if (!handle)
            return;
        DspLibraryContext& context = *ContextOf(handle);
        DBG_TRACE* rec = TraceOfContext(context);
        CTraceFuncCall scope(rec, L"ZVDSPAPI_SetInputGain");
        DBG_TRACE_Line(rec, L"Gain = %f.\n", static_cast<double>(gain));
        if (context.entries.SetInputGain)
            context.entries.SetInputGain(handle, gain);
        std::lock_guard<std::recursive_mutex> lock(*context.mutex);
        if (context.ISSTModuleLoaded.load() && context.second && context.secondHandle &&
            context.second->entries.SetInputGain)
            context.second->entries.SetInputGain(context.secondHandle, gain);
    }, SetOutOfMemoryLastError);
}

extern "C" DspEngineHandle ZVDSPAPI_Initialize(uint32_t hardware, const char* platformName, const char* commandLine,
                                               DspLogCallback logger, DspLibraryContext* context, uint32_t HostType)
{
    return nullptr;
}

extern "C" void ZVDSPAPI_Free(DspEngineHandle handle) {}
