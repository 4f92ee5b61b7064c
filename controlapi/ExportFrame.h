// The frame that every export with a handle runs, written once: the handle
// check, the trace scope with the argument text, the context's lock, the
// work, and the release of all of them in reverse order.
//
// A context kind offers the frame: kHandleKind and kHandleArgName,
// ExportTraceTarget() (an endpoint traces through its API context) and
// ExportLock() (the API lock, or the endpoint's own lock).
#pragma once

#include "controlapi/APIErrorValues.h"
#include "controlapi/LiveHandleSet.h"
#include "zvdsplib/ExportGuard.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

// The argument text of a scope: "<handle name> = 0x<address>", then
// ", <name> = <value>" for each further argument. Pointers are written as
// addresses, texts as they stand, numbers in decimal.
class CExportArgs {
public:
    CExportArgs(const wchar_t* handleName, const void* handle)
    {
        text << handleName << L" = ";
        WriteAddress(handle);
    }

    template <class T>
    CExportArgs& operator()(const wchar_t* name, const T& value)
    {
        text << L", " << name << L" = ";
        if constexpr (std::is_same_v<T, const wchar_t*> || std::is_same_v<T, wchar_t*>)
            text << (value ? value : L"NULL");
        else if constexpr (std::is_pointer_v<T>)
            WriteAddress(value);
        else
            text << value;
        return *this;
    }

    // ", <name> = 0x<value>", for the arguments traced in hexadecimal.
    CExportArgs& Hex(const wchar_t* name, uint64_t value)
    {
        text << L", " << name << L" = 0x" << std::hex << std::uppercase << value << std::dec << std::nouppercase;
        return *this;
    }

    std::wstring Text() const { return text.str(); }

private:
    void WriteAddress(const void* address)
    {
        text << L"0x" << std::hex << std::uppercase << reinterpret_cast<uintptr_t>(address) << std::dec
             << std::nouppercase;
    }

    std::wostringstream text;
};

// For exports whose only argument is the handle.
inline void NoFurtherArgs(CExportArgs&) {}

// Runs `work(context, trace record)` inside the frame (with `takeLock`,
// under the context's lock) and returns its result; `describe(args)` adds
// the further arguments to the trace text. A null, dead or other-kind handle
// returns `failure` at once: nothing is traced and no error value changes.
template <class Context, class Result, class Describe, class Work>
Result RunFramedLocking(bool takeLock, const wchar_t* handleArgName, const void* handle, Result failure,
                        const wchar_t* name, Describe&& describe, Work&& work)
{
    // Held to the end, so that a free on another thread cannot destroy the
    // context under the work.
    CRefPtr<Context> context = LockLiveContext<Context>(handle);
    if (!context)
        return failure;
    return CatchAllocationFailure(
        failure,
        [&] {
            CRefPtr<ITraceFuncCallTarget> trace = context->ExportTraceTarget();
            DBG_TRACE* rec = TraceOf(trace.get());
            std::wstring arguments;
            if (rec) {
                CExportArgs args(handleArgName, handle);
                describe(args);
                arguments = args.Text();
            }
            CTraceFuncCall scope(rec, name, arguments.c_str());
            std::optional<CCriticalSectionLock> lock;
            if (takeLock)
                lock.emplace(context->ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
            return work(*context, rec);
        },
        [&] { context->ErrorContext().RecordOutOfMemory(); });
}

template <class Context, class Result, class Describe, class Work>
Result RunFramed(const wchar_t* handleArgName, const void* handle, Result failure, const wchar_t* name,
                 Describe&& describe, Work&& work)
{
    return RunFramedLocking<Context>(true, handleArgName, handle, failure, name, std::forward<Describe>(describe),
                                     std::forward<Work>(work));
}

// An exported function.
template <class Context, class Result, class Describe, class Work>
Result RunExport(const void* handle, Result failure, const wchar_t* name, Describe&& describe, Work&& work)
{
    return RunFramed<Context>(Context::kHandleArgName, handle, failure, name, std::forward<Describe>(describe),
                              std::forward<Work>(work));
}

// An exported function whose work takes the locks it needs itself.
template <class Context, class Result, class Describe, class Work>
Result RunExportUnlocked(const void* handle, Result failure, const wchar_t* name, Describe&& describe, Work&& work)
{
    return RunFramedLocking<Context>(false, Context::kHandleArgName, handle, failure, name,
                                     std::forward<Describe>(describe), std::forward<Work>(work));
}

// An internal _ZVAPOCOMAPI_ operation that checks its own handle, which its
// trace names "Context".
template <class Context, class Result, class Describe, class Work>
Result RunInternal(const void* handle, Result failure, const wchar_t* name, Describe&& describe, Work&& work)
{
    return RunFramed<Context>(L"Context", handle, failure, name, std::forward<Describe>(describe),
                              std::forward<Work>(work));
}

// An export without a trace scope of its own: the handle check, the
// context's lock, the work.
template <class Context, class Result, class Work>
Result RunLocked(const void* handle, Result failure, Work&& work)
{
    CRefPtr<Context> context = LockLiveContext<Context>(handle);
    if (!context)
        return failure;
    return CatchAllocationFailure(
        failure,
        [&] {
            CCriticalSectionLock lock(context->ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
            return work(*context);
        },
        [&] { context->ErrorContext().RecordOutOfMemory(); });
}

// An export whose work checks its handle itself (or takes none): allocation
// failures are recorded in the values of the context `handle` names, when it
// names a live one, and in the process's.
template <class Context, class Result, class Work>
Result RunCatching(const void* handle, Result failure, Work&& work)
{
    return CatchAllocationFailure(failure, std::forward<Work>(work), [&] {
        if (CRefPtr<Context> context = LockLiveContext<Context>(handle))
            context->ErrorContext().RecordOutOfMemory();
        else
            RecordOutOfMemory(nullptr);
    });
}
