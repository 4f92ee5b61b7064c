/*
 * Loads a platform's DSP module and builds the DspLibraryContext that owns it. LoadDSPLibrary
 * first picks the processing and recording functions from the platform name, then checks the file
 * name, loads the module, allocates the context and fills it in. Module and context are held by
 * owning locals, so an early return releases what was acquired. Trace lines go through the target
 * that OpenTraceTarget shares or creates, and that target ends up in the context.
 */
#include "dsphost/DspPlatformLoader.h"

#include "dsphost/PlatformModuleNames.h"
#include "dsphost/realtime/PlatformProcessFunctions.h"
#include "zvdsplib/ProcessGlobals.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

#include <cstring>
#include <new>
#include <string>

namespace {
// The engine name comes from the host's configuration: a name with a
// folder or a drive in it would load a module from elsewhere.
bool IsPlainFileName(const char* name)
{
    // An empty name is refused too. "a.dll" passes, while "x\a.dll" and "C:a.dll" do not.
    return *name && !std::strpbrk(name, "\\/:");
}

// This library's own folder first, by full path, so that a module of the
// same name elsewhere on the search path is never picked up; then the safe
// default search (application folder, System32, added folders), which
// leaves the process's search path as it is.
UniqueModule LoadPlatformModule(DBG_TRACE* trace, const std::wstring& fileName)
{
    const std::wstring folder = GetThisModuleFolder();
    const std::wstring path = folder + fileName;
    // Stays as the reported error when the own folder is unknown and the first attempt is skipped.
    DWORD pathError = ERROR_PATH_NOT_FOUND;
    if (!folder.empty()) {
        // With a full path, this flag also makes the module's own dependencies be looked up in the
        // module's folder instead of the application's.
        if (HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return UniqueModule(module);
        // Read at once, because a later API call may overwrite the thread's last error.
        pathError = GetLastError();
    }
    if (HMODULE module = LoadLibraryExW(fileName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return UniqueModule(module);
    const DWORD searchError = GetLastError();
    DBG_TRACE_Line(trace, L"Cannot load '%s' with error code: %i (%s)\n", path.c_str(), static_cast<int>(pathError),
                   GetSystemErrorText(pathError).c_str());
    DBG_TRACE_Line(trace, L"Cannot load '%s' with error code: %i (%s)\n", fileName.c_str(),
                   static_cast<int>(searchError), GetSystemErrorText(searchError).c_str());
    return {};
}

template <class Fn>
void Resolve(HMODULE module, const char* name, Fn& entry)
{
    // A missing export leaves entry null, so callers must test an entry before calling it. The
    // signature is not checked: Fn has to match what the module exports.
    entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void ResolveEntryPoints(HMODULE module, DspPlatformEntryPoints& entries)
{
    Resolve(module, "ZVDSPAPI_Initialize", entries.Initialize);
    Resolve(module, "ZVDSPAPI_Free", entries.Free);
    Resolve(module, "ZVDSPAPI_IsInputFormatSupported", entries.IsInputFormatSupported);
    Resolve(module, "ZVDSPAPI_IsOutputFormatSupported", entries.IsOutputFormatSupported);
    Resolve(module, "ZVDSPAPI_SetIOFormat", entries.SetIOFormat);
    Resolve(module, "ZVDSPAPI_SetInputGain", entries.SetInputGain);
    Resolve(module, "ZVDSPAPI_CreateComponent", entries.CreateComponent);
    Resolve(module, "ZVDSPAPI_DisposeComponent", entries.DisposeComponent);
    Resolve(module, "ZVDSPAPI_Clear", entries.Clear);
    Resolve(module, "ZVDSPAPI_SetParameter", entries.SetParameter);
    Resolve(module, "ZVDSPAPI_ReadWriteData", entries.ReadWriteData);
    Resolve(module, "ZVDSPAPI_Process", entries.Process);
    Resolve(module, "ZVDSPAPI_Record", entries.Record);
    Resolve(module, "ZVDSPAPI_OnIdle", entries.OnIdle);
}

CRefPtr<ITraceFuncCallTarget> OpenTraceTarget(ITraceFuncCallTarget* shared)
{
    // A shared target gets one more reference, so the context can release its own without ending
    // the caller's.
    if (shared)
        return CRefPtr<ITraceFuncCallTarget>::AddRefFrom(shared);
    CRefPtr<CTraceFuncCallTarget> target = MakeRef<CTraceFuncCallTarget>();
    target->enabled = DBG_TRACE_Open(target.get(), L"APO", L"ZVCOMN") != 0;
    DBG_TRACE_SetName(target.get(), L"ZVCOMN");
    return CRefPtr<ITraceFuncCallTarget>(target);
}
}

std::unique_ptr<DspLibraryContext> LoadDSPLibrary(ITraceFuncCallTarget* trace, const char* dllName,
                                                  const char* platformName, uint32_t HostType)
{
    if (!dllName)
        return nullptr;
    CRefPtr<ITraceFuncCallTarget> target = OpenTraceTarget(trace);
    // A raw pointer without a reference of its own. target is declared before scope and so
    // outlives it on early returns; on success the context holds the target.
    DBG_TRACE* rec = TraceOf(target.get());
    CTraceFuncCall scope(rec, L"LoadDSPLibrary");
    const std::wstring platformText = Utf8ToWide(platformName);
    DBG_TRACE_Line(rec, L"Platform name = %s\n", platformText.c_str());

    // Stays null for an unknown platform, which is what the check below tests.
    DspProcessFunc processFunc = nullptr;
    DspRecordFunc recordFunc = nullptr;
    switch (GetPlatformKind(platformName)) {
    case DspPlatformKind::Float:
        processFunc = &ProcessFloat;
        recordFunc = &RecordFloat;
        break;
    case DspPlatformKind::FixedPoint:
        processFunc = &ProcessFixedPoint;
        recordFunc = &RecordFixedPoint;
        break;
    case DspPlatformKind::Unknown:
        break;
    }
    const std::wstring fileName = Utf8ToWide(dllName);
    DBG_TRACE_Line(rec, L"Platform DLL name = %s\n", fileName.c_str());
    // An unknown platform loads nothing: no code of a module that would be
    // refused runs in the audio engine.
    if (!processFunc) {
        DBG_TRACE_Line(rec, L"Invalid platform!\n");
        return nullptr;
    }
    if (!IsPlainFileName(dllName)) {
        DBG_TRACE_Line(rec, L"Not a module file name: '%s'\n", fileName.c_str());
        return nullptr;
    }
    UniqueModule module = LoadPlatformModule(rec, fileName);
    if (!module)
        return nullptr;

    // A failed allocation becomes a null return, and module then unloads the DLL.
    std::unique_ptr<DspLibraryContext> context(new (std::nothrow) DspLibraryContext());
    if (!context)
        return nullptr;
    context->mutex.reset(new (std::nothrow) std::recursive_mutex());
    if (!context->mutex)
        return nullptr;
    for (int slot = 0; slot < DspSlot_Count; ++slot) {
        context->recordFixedChannels[slot] = context->recordFixed[slot];
        context->processFixedChannels[slot] = context->processFixed[slot];
    }
    context->traceTarget = std::move(target);
    context->processFunc = processFunc;
    context->recordFunc = recordFunc;

    DBG_TRACE_Line(rec, L"Known platform, initialize DLL entry points ...\n");
    // Copies at most sizeof - 1 characters, so a longer name is cut here; the load above used the
    // full one.
    std::strncpy(context->dllName, dllName, sizeof(context->dllName) - 1);
    // Must come before the move below, which leaves module empty.
    ResolveEntryPoints(module.get(), context->entries);
    context->module = std::move(module);
    // Set last, once the entries and the module are in place.
    context->ready.store(1);
    DBG_TRACE_Line(rec, L"Done.\n");
    return context;
}
