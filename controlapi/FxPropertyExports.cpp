// Effect (FX) properties of an open endpoint or of any endpoint through an
// API context, and the VARIANTs their values cross the boundary in.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/EndpointContext.h"
#include "controlapi/ExportFrame.h"

#include <oleauto.h>

namespace {
// The endpoint ID is the only further argument traced, and a null one appears as "NULL". The frame
// calls this only when there is a trace record.
void DescribeEndpoint(CExportArgs& args, const wchar_t* endpointID)
{
    args(L"endpointID", endpointID);
}
}

// The endpoint forms: the API context's for the endpoint's device. The FX
// methods take the API lock themselves, so no endpoint lock is taken.
extern "C" int ZVAPOCOMAPI_GetEndpointFxPropertyValue(void* epHandle, const GUID* fmtid, int pid, VARIANT* value)
{
    // Errors land in the API context, since the method called belongs to it. If GetEndpointID
    // returns a temporary string, it lasts until the end of the full expression, so the pointer
    // stays valid for the whole call; storing c_str() in a variable first would break that.
    return RunExportUnlocked<ZVAPOCOMAPI_EndpointContext>(
        epHandle, 0, L"ZVAPOCOMAPI_GetEndpointFxPropertyValue", NoFurtherArgs,
        [&](ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE*) {
            ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
            return api.GetEndpointFxPropertyValue(endpoint.GetEndpointID().c_str(), fmtid, pid, value) ? 1 : 0;
        });
}

// The write counterpart of ZVAPOCOMAPI_GetEndpointFxPropertyValue, with the same path through the
// API context and the same locking.
extern "C" int ZVAPOCOMAPI_SetEndpointFxPropertyValue(void* epHandle, const GUID* fmtid, int pid,
                                                      const VARIANT* value)
{
    return RunExportUnlocked<ZVAPOCOMAPI_EndpointContext>(
        epHandle, 0, L"ZVAPOCOMAPI_SetEndpointFxPropertyValue", NoFurtherArgs,
        [&](ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE*) {
            ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
            return api.SetEndpointFxPropertyValue(endpoint.GetEndpointID().c_str(), fmtid, pid, value) ? 1 : 0;
        });
}

extern "C" int ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(void* apiHandle, const wchar_t* endpointID,
                                                        const GUID* fmtid, int pid, VARIANT* value)
{
    // Here the frame already holds the API lock when the method takes it again, which works only
    // because the owning thread can re-enter that lock.
    return RunExport<ZVAPOCOMAPI_APIContext>(
        apiHandle, 0, L"ZVAPOCOMAPI_GetEndpointFxPropertyValueEx",
        [&](CExportArgs& args) { DescribeEndpoint(args, endpointID); },
        [&](ZVAPOCOMAPI_APIContext& context, DBG_TRACE*) {
            return context.GetEndpointFxPropertyValue(endpointID, fmtid, pid, value) ? 1 : 0;
        });
}

extern "C" int ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(void* apiHandle, const wchar_t* endpointID,
                                                        const GUID* fmtid, int pid, const VARIANT* value)
{
    return RunExport<ZVAPOCOMAPI_APIContext>(
        apiHandle, 0, L"ZVAPOCOMAPI_SetEndpointFxPropertyValueEx",
        [&](CExportArgs& args) { DescribeEndpoint(args, endpointID); },
        [&](ZVAPOCOMAPI_APIContext& context, DBG_TRACE*) {
            return context.SetEndpointFxPropertyValue(endpointID, fmtid, pid, value) ? 1 : 0;
        });
}

extern "C" int ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2(void* apiHandle, const wchar_t* endpointID,
                                                         const GUID* clsid, int store, const GUID* fmtid, int pid,
                                                         VARIANT* value)
{
    // Passing `clsid` and `store` selects the longer overload of the method. Neither appears in
    // the trace text of this scope.
    return RunExport<ZVAPOCOMAPI_APIContext>(
        apiHandle, 0, L"ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2",
        [&](CExportArgs& args) { DescribeEndpoint(args, endpointID); },
        [&](ZVAPOCOMAPI_APIContext& context, DBG_TRACE*) {
            return context.GetEndpointFxPropertyValue(endpointID, clsid, store, fmtid, pid, value) ? 1 : 0;
        });
}

// No scope of its own: the method's scope is the only one.
extern "C" int ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2(void* apiHandle, const wchar_t* endpointID,
                                                         const GUID* clsid, int store, const GUID* fmtid, int pid,
                                                         const VARIANT* value)
{
    return RunLocked<ZVAPOCOMAPI_APIContext>(apiHandle, 0, [&](ZVAPOCOMAPI_APIContext& context) {
        return context.SetEndpointFxPropertyValue(endpointID, clsid, store, fmtid, pid, value) ? 1 : 0;
    });
}

// The VARIANT comes from the COM task allocator and must go back through ZVAPOCOMAPI_FreeVARIANT.
// When the allocation fails, *value is null. No handle is involved, so no error value is recorded.
extern "C" int ZVAPOCOMAPI_AllocateVARIANT(VARIANT** value)
{
    if (!value)
        return 0;
    *value = static_cast<VARIANT*>(CoTaskMemAlloc(sizeof(VARIANT)));
    if (!*value)
        return 0;
    // CoTaskMemAlloc returns uninitialized memory. Setting VT_EMPTY lets ZVAPOCOMAPI_FreeVARIANT
    // clear a VARIANT that was never filled.
    VariantInit(*value);
    return 1;
}

// Only for a VARIANT from ZVAPOCOMAPI_AllocateVARIANT: one on the stack or inside another object
// must not reach CoTaskMemFree. After 0 for a non-null pointer the memory is still the caller's,
// for example when the VARIANT holds a locked array, and the call can be repeated once the array
// is unlocked.
extern "C" int ZVAPOCOMAPI_FreeVARIANT(VARIANT* value)
{
    if (!value)
        return 0;
    // A VARIANT that does not clear may still own something: it is kept.
    if (FAILED(VariantClear(value)))
        return 0;
    // The contents had to go first: for a VT_BSTR, VariantClear frees the string, and this frees
    // the structure that pointed to it.
    CoTaskMemFree(value);
    return 1;
}
