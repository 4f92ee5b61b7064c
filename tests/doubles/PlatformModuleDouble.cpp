// A platform DSP module for tests and the sample host: exports the entry
// points of a platform module, reports every call to the test's hub and
// changes the samples only when the hub asks it to. Variants, by definition:
//   ZVDOUBLE_FIXED_POINT        samples are 24-bit words in 32-bit slots
//   ZVDOUBLE_NO_FORMAT_CHECKS   no IsInput/IsOutputFormatSupported
//   ZVDOUBLE_NO_INITIALIZE      no ZVDSPAPI_Initialize
//   ZVDOUBLE_NO_SET_PARAMETER   no ZVDSPAPI_SetParameter
//   ZVDOUBLE_INIT_FAILS         ZVDSPAPI_Initialize returns null
#define ZVDSPAPI_PLATFORM_MODULE
#include "tests/doubles/PlatformDoubleHub.h"

#include <windows.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#define DOUBLE_EXPORT extern "C" __declspec(dllexport)

namespace {
// Written once while the module loads and only read afterwards. Copies stop at 63 characters, so
// the zeroed last element always ends the text.
wchar_t g_moduleName[64];
// Null when the executable exports no hub; calls then go unreported and Behaviour() returns the
// defaults.
IPlatformDoubleHub* g_hub;

// What the module hands out as its handle; the host overwrites the first
// 8 bytes.
struct DoubleEngine {
    // Has to stay the first member: CCall reads the host's value from the first bytes behind the
    // handle.
    void* hostSlot;
    DspLogCallback logger;
    void* context;
};

// Asks the hub anew each time, so a test can change the behaviour between two calls.
DoubleBehaviour Behaviour()
{
    return g_hub ? g_hub->BehaviourOf(g_moduleName) : DoubleBehaviour{};
}

// Reports the call's start and end to the hub.
class CCall {
public:
    // Copies the host's slot at construction, so the handle must still point to a live engine
    // here. Initialize passes null, which leaves the slot null in the report.
    CCall(DoubleEntry entry_, DspEngineHandle handle) : entry(entry_)
    {
        call.entry = entry;
        call.handle = handle;
        if (handle)
            std::memcpy(&call.contextInHandle, handle, sizeof(void*));
        // MXCSR belongs to the calling thread, so this shows the rounding and denormal modes the
        // host had set when it made the call.
        call.controlWord = _mm_getcsr();
        std::wcsncpy(call.module, g_moduleName, 63);
    }
    // Runs when the entry point's scope ends, after its work is done. Leave is sent only if Enter
    // was, so the hub sees them in pairs.
    ~CCall()
    {
        if (g_hub && entered)
            g_hub->Leave(g_moduleName, entry);
    }
    DoubleCall& operator*() { return call; }
    DoubleCall* operator->() { return &call; }
    // Call it once the fields are filled in, because the hub receives the record here. The call
    // may block inside Enter.
    void Report()
    {
        if (g_hub) {
            entered = true;
            g_hub->Enter(call);
        }
    }

private:
    DoubleEntry entry;
    DoubleCall call{};
    bool entered = false;
};

// Only Initialize uses this, so the variant without that entry would otherwise warn about an
// unused function.
[[maybe_unused]] void CopyText(char* to, size_t room, const char* text)
{
    if (text) {
        // Cuts longer texts: a platform name of 40 characters keeps its first 31. A null text
        // leaves the zeroed field empty.
        std::strncpy(to, text, room - 1);
        to[room - 1] = '\0';
    }
}

void CopyData(DoubleCall& call, const uint8_t* data, uint32_t size)
{
    // A block of 20 bytes is cut to its first 8; a shorter one leaves the remaining bytes zero.
    if (data)
        std::memcpy(call.data, data, std::min<size_t>(size, sizeof(call.data)));
}

void NoteFirstSamples(DoubleCall& call, const DspBuffers* buffers, uint32_t frames)
{
    if (!buffers || !buffers->channels || frames == 0)
        return;
    // Reads eight channel pointers whatever the format says, so the caller's table must have eight
    // entries, with null for unused slots. The bits are copied unconverted, which suits float and
    // fixed-point samples alike.
    for (int slot = 0; slot < 8; ++slot)
        if (buffers->channels[slot])
            std::memcpy(&call.firstSamples[slot], buffers->channels[slot], sizeof(int32_t));
}

#ifdef ZVDOUBLE_FIXED_POINT
void AddOffset(float** channels, uint32_t count, uint32_t frames, float offset)
{
    // Full scale is 2^31, so an offset of 0.25 becomes a step of 536870912. The 64-bit type also
    // holds an offset of 1.0, which would not fit in 32 bits.
    const int64_t step = static_cast<int64_t>(static_cast<double>(offset) * 2147483648.0);
    for (uint32_t c = 0; c < count; ++c) {
        auto* words = reinterpret_cast<int32_t*>(channels[c]);
        // The sum is formed in 64 bits and then clamped: 2000000000 plus 536870912 gives
        // 2147483647 instead of wrapping to a negative sample. A null channel ends the loop at
        // once.
        for (uint32_t i = 0; words && i < frames; ++i)
            words[i] = static_cast<int32_t>(std::clamp<int64_t>(words[i] + step, INT32_MIN, INT32_MAX));
    }
}
#else
// Float samples are not clamped, so 0.9 plus 0.25 leaves as 1.15.
void AddOffset(float** channels, uint32_t count, uint32_t frames, float offset)
{
    for (uint32_t c = 0; c < count; ++c)
        for (uint32_t i = 0; channels[c] && i < frames; ++i)
            channels[c][i] += offset;
}
#endif
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
        const wchar_t* name = path;
        // Ends with the name behind the last separator, so C:\a\b.dll gives b.dll. This is how the
        // hub tells several loaded copies apart.
        for (DWORD i = 0; i < length; ++i)
            if (path[i] == L'\\' || path[i] == L'/')
                name = path + i + 1;
        std::wcsncpy(g_moduleName, length ? name : L"", 63);
        // Looks the hub up in the executable of the process, so the module needs no link to the
        // test. The hub function runs under the loader lock here and must not load modules or wait
        // for other threads.
        auto hub = reinterpret_cast<ZvPlatformDoubleHubFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), kPlatformDoubleHubExport)));
        g_hub = hub ? hub() : nullptr;
    }
    return TRUE;
}

#ifndef ZVDOUBLE_NO_INITIALIZE
DOUBLE_EXPORT DspEngineHandle ZVDSPAPI_Initialize(uint32_t hardware, const char* platformName,
                                                  const char* commandLine, DspLogCallback logger,
                                                  DspLibraryContext* context, uint32_t HostType)
{
    CCall call(DoubleEntry::Initialize, nullptr);
    call->args[0] = hardware;
    call->args[1] = HostType;
    CopyText(call->platformName, sizeof(call->platformName), platformName);
    CopyText(call->commandLine, sizeof(call->commandLine), commandLine);
    call->logger = logger;
    call->context = context;
    // Reported before the behaviour is read, so the hub can still change the outcome while it
    // holds the call in Enter.
    call.Report();
    const DoubleBehaviour behaviour = Behaviour();
#ifdef ZVDOUBLE_INIT_FAILS
    const bool fails = true;
#else
    const bool fails = behaviour.failInitialize;
#endif
    // Independent of the failure below: a test can have the engine withdraw and then also return
    // null. The logger runs inside the host's own Initialize call, before the host has a handle.
    if (behaviour.withdrawDuringInitialize && logger)
        logger(context, -1, 0xFFFFFFFFu, nullptr);
    if (fails)
        return nullptr;
    // The host owns the engine from here until it passes the handle to ZVDSPAPI_Free.
    auto* engine = new DoubleEngine{nullptr, logger, context};
    if (logger)
        logger(context, 0, 0, L"double engine started\n");
    return reinterpret_cast<DspEngineHandle>(engine);
}
#endif

DOUBLE_EXPORT void ZVDSPAPI_Free(DspEngineHandle handle)
{
    {
        // The inner scope makes the destructor send Leave before the engine is deleted, so the
        // memory is still valid while the hub handles either report.
        CCall call(DoubleEntry::Free, handle);
        call.Report();
    }
    delete reinterpret_cast<DoubleEngine*>(handle);
}

#ifndef ZVDOUBLE_NO_FORMAT_CHECKS
// The format under test goes to formats[0] and its counterpart to formats[1]; a null one stays
// zeroed. Neither is modified, and the hub's answer is returned as it is.
static uint32_t RecordFormatCheck(DoubleEntry entry, DspEngineHandle handle, const DspIOFormat* format,
                                  const DspIOFormat* other)
{
    CCall call(entry, handle);
    if (format)
        call->formats[0] = *format;
    if (other)
        call->formats[1] = *other;
    call.Report();
    return Behaviour().formatSupportedResult;
}

DOUBLE_EXPORT uint32_t ZVDSPAPI_IsInputFormatSupported(DspEngineHandle handle, DspIOFormat* format,
                                                       DspIOFormat* other)
{
    return RecordFormatCheck(DoubleEntry::IsInputFormatSupported, handle, format, other);
}

DOUBLE_EXPORT uint32_t ZVDSPAPI_IsOutputFormatSupported(DspEngineHandle handle, DspIOFormat* format,
                                                        DspIOFormat* other)
{
    return RecordFormatCheck(DoubleEntry::IsOutputFormatSupported, handle, format, other);
}
#endif

DOUBLE_EXPORT uint32_t ZVDSPAPI_SetIOFormat(DspEngineHandle handle, const DspIOFormat* in, const DspIOFormat* out)
{
    CCall call(DoubleEntry::SetIOFormat, handle);
    if (in)
        call->formats[0] = *in;
    if (out)
        call->formats[1] = *out;
    call.Report();
    return Behaviour().setIOFormatResult;
}

DOUBLE_EXPORT void ZVDSPAPI_SetInputGain(DspEngineHandle handle, float gain)
{
    CCall call(DoubleEntry::SetInputGain, handle);
    call->gain = gain;
    call.Report();
}

DOUBLE_EXPORT void ZVDSPAPI_CreateComponent(DspEngineHandle handle, uint32_t componentType, int32_t componentId,
                                            uint32_t sampleRate, uint32_t recordSampleRate)
{
    CCall call(DoubleEntry::CreateComponent, handle);
    call->args[0] = componentType;
    call->args[1] = componentId;
    call->args[2] = sampleRate;
    call->args[3] = recordSampleRate;
    call.Report();
}

DOUBLE_EXPORT void ZVDSPAPI_DisposeComponent(DspEngineHandle handle, uint32_t componentType, uint32_t componentId)
{
    CCall call(DoubleEntry::DisposeComponent, handle);
    call->args[0] = componentType;
    // The id is unsigned here but signed in CreateComponent: -1 is recorded there as -1 and here
    // as 4294967295.
    call->args[1] = componentId;
    call.Report();
}

DOUBLE_EXPORT void ZVDSPAPI_Clear(DspEngineHandle handle, uint32_t value)
{
    CCall call(DoubleEntry::Clear, handle);
    call->args[0] = value;
    call.Report();
}

#ifndef ZVDOUBLE_NO_SET_PARAMETER
DOUBLE_EXPORT uint32_t ZVDSPAPI_SetParameter(DspEngineHandle handle, int32_t componentId, int32_t paramId,
                                             int32_t channel, const uint8_t* data, uint32_t size)
{
    CCall call(DoubleEntry::SetParameter, handle);
    call->args[0] = componentId;
    call->args[1] = paramId;
    call->args[2] = channel;
    call->args[3] = size;
    CopyData(*call, data, size);
    call.Report();
    return Behaviour().setParameterResult;
}
#endif

DOUBLE_EXPORT uint32_t ZVDSPAPI_ReadWriteData(DspEngineHandle handle, int32_t componentId, int32_t dataId,
                                              uint8_t* request, uint32_t size, uint8_t* reply)
{
    CCall call(DoubleEntry::ReadWriteData, handle);
    call->args[0] = componentId;
    call->args[1] = dataId;
    call->args[2] = size;
    CopyData(*call, request, size);
    call.Report();
    const DoubleBehaviour behaviour = Behaviour();
    // Writes all 8 reply bytes whatever size says, so a non-null reply block needs room for them.
    if (reply)
        std::memcpy(reply, behaviour.reply, sizeof(behaviour.reply));
    return behaviour.readWriteDataResult;
}

DOUBLE_EXPORT void ZVDSPAPI_Process(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in,
                                    const DspIOFormat* out)
{
    CCall call(DoubleEntry::Process, handle);
    if (in)
        call->formats[0] = *in;
    if (out)
        call->formats[1] = *out;
    // Taken before any offset is added, so the report holds the samples as the host delivered
    // them.
    NoteFirstSamples(*call, buffers, out ? out->framesPerBlock : 0);
    call.Report();
    // The output format supplies the channel and frame counts, so without it no sample can be
    // changed.
    if (!g_hub || !buffers || !out)
        return;
    const float offset = Behaviour().processOffset;
    // Changes the blocks in place and touches at most the eight slots, even if the format names
    // more channels.
    if (offset != 0.0f)
        AddOffset(buffers->channels, std::min<uint32_t>(out->channels, 8), out->framesPerBlock, offset);
}

DOUBLE_EXPORT void ZVDSPAPI_Record(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format)
{
    CCall call(DoubleEntry::Record, handle);
    if (format)
        call->formats[0] = *format;
    // Recorded blocks are only looked at; the processing offset does not apply to them.
    NoteFirstSamples(*call, buffers, format ? format->framesPerBlock : 0);
    call.Report();
}

DOUBLE_EXPORT void ZVDSPAPI_OnIdle(DspEngineHandle handle)
{
    CCall call(DoubleEntry::OnIdle, handle);
    call.Report();
}
