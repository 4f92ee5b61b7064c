// The API context's life cycle, its error values and the handle checks.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/APIContextExports.h"
#include "controlapi/EndpointContext.h"
#include "controlapi/EndpointExports.h"
#include "controlapi/ExportFrame.h"

#include <new>

namespace {
// The API context whose error values a handle reports: its own, or an
// endpoint's.
CRefPtr<ZVAPOCOMAPI_APIContext> LockErrorContext(const void* handle)
{
    if (CRefPtr<ZVAPOCOMAPI_APIContext> api = LockLiveContext<ZVAPOCOMAPI_APIContext>(handle))
        return api;
    if (CRefPtr<ZVAPOCOMAPI_EndpointContext> endpoint = LockLiveContext<ZVAPOCOMAPI_EndpointContext>(handle))
        return CRefPtr<ZVAPOCOMAPI_APIContext>::AddRefFrom(&endpoint->ErrorContext());
    return nullptr;
}
}

BOOL _ZVAPOCOMAPI_FreeAPI(const void* apiHandle)
{
    return RunInternal<ZVAPOCOMAPI_APIContext>(
        apiHandle, FALSE, L"_ZVAPOCOMAPI_FreeAPI", NoFurtherArgs, [&](ZVAPOCOMAPI_APIContext& context, DBG_TRACE* rec) {
            // A copy: each free takes its endpoint out of the set.
            const std::set<const void*> orphans = context.EndpointHandles();
            if (!orphans.empty()) {
                DBG_TRACE_Line(rec, L"Found orphan endpoint handles, disposing ...\n");
                for (const void* endpoint : orphans)
                    _ZVAPOCOMAPI_FreeEndpoint(endpoint);
                DBG_TRACE_Line(rec, L"Done.\n");
            }
            // Two frees may both have passed the check; only the one whose
            // erase took the entry out releases the entry's reference. The
            // frame's own reference keeps the context until the frame closes.
            if (!EraseLiveHandle(apiHandle))
                return FALSE;
            context.Release();
            return TRUE;
        });
}

extern "C" void* ZVAPOCOMAPI_InitializeAPIEx(int needsNotificationClient)
{
    return RunCatching<ZVAPOCOMAPI_APIContext>(nullptr, static_cast<void*>(nullptr), [&]() -> void* {
        CRefPtr<ZVAPOCOMAPI_APIContext> context(new (std::nothrow) ZVAPOCOMAPI_APIContext());
        if (!context)
            return nullptr;
        CRefPtr<ITraceFuncCallTarget> trace = context->GetTraceTarget();
        DBG_TRACE* rec = TraceOf(trace.get());
        CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_InitializeAPI");
        if (!context->Initialize(needsNotificationClient != 0)) {
            DBG_TRACE_Line(rec, L"Failed to initialize APO context.\n");
            return nullptr;
        }
        AddLiveHandle(*context);
        void* handle = const_cast<void*>(HandleOf(*context));
        DBG_TRACE_Line(rec, L"Handle = 0x%llX\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
        // The set's entry owns the reference from here.
        context.detach();
        return handle;
    });
}

extern "C" void* ZVAPOCOMAPI_InitializeAPI(void)
{
    return ZVAPOCOMAPI_InitializeAPIEx(1);
}

extern "C" int ZVAPOCOMAPI_FreeAPI(void* apiHandle)
{
    return _ZVAPOCOMAPI_FreeAPI(apiHandle);
}

extern "C" int32_t ZVAPOCOMAPI_GetLastError(void* handle)
{
    if (!handle)
        return g_processErrors.LastError();
    CRefPtr<ZVAPOCOMAPI_APIContext> context = LockErrorContext(handle);
    return context ? context->LastError() : -1;
}

extern "C" int32_t ZVAPOCOMAPI_GetWindowsLastError(void* handle)
{
    if (!handle)
        return g_processErrors.WindowsError();
    CRefPtr<ZVAPOCOMAPI_APIContext> context = LockErrorContext(handle);
    return context ? context->WindowsError() : -1;
}

extern "C" void ZVAPOCOMAPI_SetLastError(void* handle, int32_t code)
{
    if (CRefPtr<ZVAPOCOMAPI_APIContext> context = LockErrorContext(handle))
        context->StoreLastError(code);
    g_processErrors.SetLastError(code);
}

extern "C" int ZVAPOCOMAPI_CheckAPIHandleForConsistency(void* apiHandle)
{
    return IsValidAPIHandle(apiHandle) ? 1 : 0;
}

extern "C" int ZVAPOCOMAPI_CheckEPHandleForConsistency(void* epHandle)
{
    return IsValidEPHandle(epHandle) ? 1 : 0;
}
