/*
 * Runs a second engine beside the first and splits the components between them. Loading picks a
 * module by the engine's short name, initialises it, hands it the first engine's stored formats
 * and creates its components; unloading disposes of the components before it frees the engine. The
 * update functions then derive each engine's enable and gain switches from the component flags in
 * the first context. ISSTModuleLoaded, second and secondHandle tie the two contexts together:
 * loading and unloading change them under the recursive mutex, and parameters reach the second
 * engine only while ISSTModuleLoaded is non-zero.
 */
#include "dsphost/HybridEngine.h"

#include "dsphost/DspLogCallbacks.h"
#include "dsphost/DspPlatformLoader.h"
#include "dsphost/PlatformModuleNames.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

namespace {
// Falls back to the other file name only when the primary one yields no context. The result of
// that last attempt is returned untested, so the caller has to check for null.
std::unique_ptr<DspLibraryContext> LoadSecondModule(DspLibraryContext& context, DBG_TRACE* rec,
                                                    const std::string& shortName)
{
    const ISSTModuleFiles files = GetISSTModuleFiles(shortName);
    const std::wstring primary = Utf8ToWide(files.primary);
    DBG_TRACE_Line(rec, L"Loading %s module.\n", primary.c_str());
    std::unique_ptr<DspLibraryContext> second =
        LoadDSPLibrary(context.traceTarget.get(), files.primary, "iSST", context.HostType);
    if (second) {
        DBG_TRACE_Line(rec, L"%s module is loaded.\n", primary.c_str());
        return second;
    }
    DBG_TRACE_Line(rec, L"Failed to load, loading %s module instead.\n", Utf8ToWide(files.fallback).c_str());
    return LoadDSPLibrary(context.traceTarget.get(), files.fallback, "iSST", context.HostType);
}

// A null result means that initialisation failed or that the host type is none of 2, 3 and 4, in
// which case the module is not called at all. The context passed along with the callback is the
// first engine's, not the second's.
DspEngineHandle InitializeSecondEngine(DspLibraryContext& context, DspLibraryContext& second)
{
    DspPlatformInitializeFn initialize = second.entries.Initialize;
    switch (context.HostType) {
    case 3:
    case 4:
        return initialize(context.hybridProcMode.load(), "iSST", context.commandLine.get(), &ISSTModuleCallback,
                          &context, context.HostType);
    case 2:
        return initialize(0, "HiFI2", context.commandLine.get(), &NullLogCallback, &context, 2);
    default:
        return nullptr;
    }
}

void SendParameter(DspLibraryContext& context, DspEngineHandle handle, int32_t componentId, int32_t paramId,
                   uint8_t value)
{
    // A null handle or a missing entry turns the call into a no-op, so callers need not test for
    // either. The value goes by the address of this function's own parameter, one byte long, and
    // that address is gone once the call returns.
    if (handle && context.entries.SetParameter)
        context.entries.SetParameter(handle, componentId, paramId, 0, &value, 1);
}

// Calls into the second engine, when it takes calls. The caller holds the
// context's mutex.
void SendParameterToSecond(DspLibraryContext& context, int32_t componentId, int32_t paramId, uint8_t value)
{
    // The flag is read again here, under the mutex, because the update functions read it earlier
    // without the lock and an unload may have come in between.
    if (context.ISSTModuleLoaded.load() && context.second)
        SendParameter(*context.second, context.secondHandle, componentId, paramId, value);
}
}

bool AnyComponentOnFirstEngine(const DspLibraryContext& context)
{
    // Clamping keeps the index below kDspComponentFlagCount. A negative highest id skips the loop
    // and gives false.
    const int32_t last = std::min(context.highestComponentId, kDspComponentFlagCount - 1);
    for (int32_t id = 0; id <= last; ++id)
        if (context.componentEnable[id] && !context.componentOnSecond[id])
            return true;
    return false;
}

bool LoadISSTModule(DspLibraryContext* context)
{
    if (!context)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*context->mutex);
    if (context->ISSTModuleLoaded.load())
        return true;
    DBG_TRACE* rec = TraceOf(context->traceTarget.get());
    CTraceFuncCall scope(rec, L"LoadISSTModule");
    if (!context->EngineShortName) {
        DBG_TRACE_Line(rec, L"Context->EngineShortName == NULL\n");
        return false;
    }
    const std::string shortName = context->EngineShortName.get();
    DBG_TRACE_Line(rec, L"Short engine name = %s\n", Utf8ToWide(shortName.c_str()).c_str());
    // A second engine that is loaded but takes no calls (host type 2) goes
    // before a new one comes.
    if (context->second)
        UnloadISSTModule(context);

    // The new context stays in this local until both required entries are found, so an early
    // return drops the module and leaves the first context without a second engine.
    std::unique_ptr<DspLibraryContext> second = LoadSecondModule(*context, rec, shortName);
    if (!second) {
        DBG_TRACE_Line(rec, L"Failed to load iSST module!\n");
        return false;
    }
    if (!second->entries.SetParameter) {
        DBG_TRACE_Line(rec, L"iSST module doesn't expose ZVDSPAPI_SetParameter()!\n");
        return false;
    }
    if (!second->entries.Initialize)
        return false;

    // The flag is raised before initialisation because it may be cleared while that runs. Raising
    // it afterwards would overwrite such a withdrawal, and the check further down would miss it.
    context->second = std::move(second);
    context->ISSTModuleLoaded.store(1);
    DBG_TRACE_Line(rec, L"Initializing library (HostType = %i) ...\n", static_cast<int>(context->HostType));
    DspEngineHandle handle = InitializeSecondEngine(*context, *context->second);
    if (!handle) {
        DBG_TRACE_Line(rec, L"Failed!\n");
        context->ISSTModuleLoaded.store(0);
        // Nothing to free in the engine; the module and its context go.
        context->second.reset();
        // True here does not mean that a second engine is running; ISSTModuleLoaded, cleared
        // above, tells that.
        return true;
    }
    // Stored before the check because UnloadISSTModule takes the handle from the context; with a
    // null handle there it would skip freeing the engine.
    context->secondHandle = handle;
    if (!context->ISSTModuleLoaded.load()) {
        DBG_TRACE_Line(rec, L"ISSTModuleLoaded = 0! Unloading iSST module.\n");
        UnloadISSTModule(context);
    } else {
        DspLibraryContext& engine = *context->second;
        StoreContextIn(handle, &engine);
        if (engine.entries.SetIOFormat)
            engine.entries.SetIOFormat(handle, &context->storedIn, &context->storedOut);
        if (engine.entries.CreateComponent)
            for (const DspComponentPair& pair : GetISSTComponents(shortName))
                engine.entries.CreateComponent(handle, pair.componentType, pair.componentId,
                                               kISSTComponentSampleRate, kISSTComponentSampleRate);
    }
    // Host type 2 keeps the second engine initialised but sends it nothing.
    if (context->HostType == 2)
        context->ISSTModuleLoaded.store(0);
    DBG_TRACE_Line(rec, L"Done.\n");
    return true;
}

bool UnloadISSTModule(DspLibraryContext* context)
{
    if (!context)
        return false;
    // LoadISSTModule calls this function with the mutex already held, so the mutex has to be
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(*context->mutex);
    CTraceFuncCall scope(TraceOf(context->traceTarget.get()), L"UnloadISSTModule");
    // Ownership moves to a local first, so the context no longer points to the second engine while
    // it is taken down. A repeated call finds null here and does no more than clear the flag.
    if (std::unique_ptr<DspLibraryContext> second = std::move(context->second)) {
        context->ISSTModuleLoaded.store(0);
        const DspEngineHandle handle = std::exchange(context->secondHandle, nullptr);
        if (handle) {
            // Disposal needs a live handle and so comes before Free. The list is looked up by the
            // same short name as at creation, so both walk the same pairs.
            if (second->entries.DisposeComponent && context->EngineShortName)
                for (const DspComponentPair& pair : GetISSTComponents(context->EngineShortName.get()))
                    second->entries.DisposeComponent(handle, pair.componentType,
                                                     static_cast<uint32_t>(pair.componentId));
            if (second->entries.Free)
                second->entries.Free(handle);
        }
        // Leaving the scope frees the second context: its trace reference,
        // its mutex and, last, its module.
    }
    context->ISSTModuleLoaded.store(0);
    return true;
}

void UpdateComponentEnable(DspEngineHandle handle, int32_t componentId)
{
    if (!handle)
        return;
    DspLibraryContext& context = *ContextOf(handle);
    DBG_TRACE* rec = TraceOf(context.traceTarget.get());
    CTraceFuncCall scope(rec, L"UpdateComponentEnable");
    if (!IsFlagComponentId(componentId))
        return;
    const uint8_t enable = context.componentEnable[componentId];
    const uint32_t loaded = context.ISSTModuleLoaded.load();
    DBG_TRACE_Line(rec, L"ISSTModuleLoaded = %i, enable = %i.\n", static_cast<int>(loaded), static_cast<int>(enable));
    uint8_t first = enable;
    uint8_t second = enable;
    // With the second engine taking calls, an enabled component runs on exactly one side:
    // componentOnSecond = 1 sends 0 to the first engine and 1 to the second. A disabled component
    // sends 0 to both.
    if (loaded && enable) {
        first = context.componentOnSecond[componentId] ? 0 : 1;
        second = context.componentOnSecond[componentId];
    }
    SendParameter(context, handle, componentId, kDspParamComponentEnable, first);
    // Only the call into the second engine needs the lock, which keeps an unload from freeing that
    // engine during the call.
    std::lock_guard<std::recursive_mutex> lock(*context.mutex);
    SendParameterToSecond(context, componentId, kDspParamComponentEnable, second);
}

void UpdateDisableInputOutputGains(DspEngineHandle handle)
{
    if (!handle)
        return;
    DspLibraryContext& context = *ContextOf(handle);
    DBG_TRACE* rec = TraceOf(context.traceTarget.get());
    CTraceFuncCall scope(rec, L"UpdateDisableInputOutputGains");
    const uint32_t loaded = context.ISSTModuleLoaded.load();
    DBG_TRACE_Line(rec, L"ISSTModuleLoaded = %i.\n", static_cast<int>(loaded));
    // Without a second engine taking calls, the first applies both gains, so both of its "off"
    // switches are cleared.
    if (!loaded) {
        SendParameter(context, handle, -1, kDspParamInputGainOff, 0);
        SendParameter(context, handle, -1, kDspParamOutputGainOff, 0);
        return;
    }
    // Each gain is applied once: the input gain by the first engine while a
    // component still runs there, else by the second; the output gain by
    // the second.
    const int mode = AnyComponentOnFirstEngine(context) ? 1 : 0;
    DBG_TRACE_Line(rec, L"hybridProcMode = %i.\n", mode);
    // If component 2 is enabled and not on the second engine, mode is 1: the first engine gets
    // input gain off = 0 and the second gets 1. If all enabled components have moved, mode is 0
    // and the two values swap.
    SendParameter(context, handle, -1, kDspParamInputGainOff, mode == 0 ? 1 : 0);
    SendParameter(context, handle, -1, kDspParamOutputGainOff, 1);
    std::lock_guard<std::recursive_mutex> lock(*context.mutex);
    SendParameterToSecond(context, -1, kDspParamInputGainOff, mode == 0 ? 0 : 1);
}
