// The control-API exports as a user interface finds them at run time, and
// the few owners of Windows handles the sample needs.
#pragma once

#include <windows.h>

#include "ZVAPOCOMAPI.h"

#include <memory>

// Resolves the control API's exports by name from a loaded module, so that a program can call them
// without linking to an import library. A ControlApi is filled from the module handle once and
// must pass Complete() before its pointers are called. OpenEndpoint then borrows that table to
// create a context and open one endpoint in it. The module has to stay loaded, and the table
// alive, for as long as either is in use.
template <class Fn>
Fn Export(HMODULE lib, const char* name)
{
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types. A name that is not exported comes out as a null pointer.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// unique_ptr calls this for non-null handles only, so it suits calls that report failure with
// null; INVALID_HANDLE_VALUE is not null and would reach CloseHandle.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// decltype does not evaluate its operand, so the header's declarations supply the signatures
// without creating a link-time reference to the functions.
struct ControlApi {
    decltype(&ZVAPOCOMAPI_InitializeAPIEx) initialize;
    decltype(&ZVAPOCOMAPI_FreeAPI) freeApi;
    decltype(&ZVAPOCOMAPI_GetEndpointIDs) getEndpointIds;
    decltype(&ZVAPOCOMAPI_FreeEndpointIDs) freeEndpointIds;
    decltype(&ZVAPOCOMAPI_GetEndpointHasPreset) hasPreset;
    decltype(&ZVAPOCOMAPI_GetEndpointEx) getEndpoint;
    decltype(&ZVAPOCOMAPI_FreeEndpoint) freeEndpoint;
    decltype(&ZVAPOCOMAPI_GetEndpointPropertyValue) getProperty;
    decltype(&ZVAPOCOMAPI_SetAPOType) setApoType;
    // The sample host takes a negative result as failure and then asks lastError for the reason.
    decltype(&ZVAPOCOMAPI_GetUserParameter) getUserParameter;
    // The sample host counts only a result of 1 as success.
    decltype(&ZVAPOCOMAPI_SetUserParameter) setUserParameter;
    decltype(&ZVAPOCOMAPI_ResetUserParameter) resetUserParameter;
    decltype(&ZVAPOCOMAPI_GetUserParamInfos) getUserParamInfos;
    decltype(&ZVAPOCOMAPI_ReceiveConfigChange) receiveConfigChange;
    decltype(&ZVAPOCOMAPI_CancelReceiveConfigChange) cancelReceiveConfigChange;
    decltype(&ZVAPOCOMAPI_ReceiveParamChangeEx) receiveParamChangeEx;
    // Asked with the context after listing or opening fails, and with the endpoint after a
    // parameter call fails.
    decltype(&ZVAPOCOMAPI_GetLastError) lastError;

    // The compiler cannot check the name strings: a misspelt one leaves its field null, which
    // Complete() reports.
    explicit ControlApi(HMODULE lib)
        : initialize(Export<decltype(initialize)>(lib, "ZVAPOCOMAPI_InitializeAPIEx")),
          freeApi(Export<decltype(freeApi)>(lib, "ZVAPOCOMAPI_FreeAPI")),
          getEndpointIds(Export<decltype(getEndpointIds)>(lib, "ZVAPOCOMAPI_GetEndpointIDs")),
          freeEndpointIds(Export<decltype(freeEndpointIds)>(lib, "ZVAPOCOMAPI_FreeEndpointIDs")),
          hasPreset(Export<decltype(hasPreset)>(lib, "ZVAPOCOMAPI_GetEndpointHasPreset")),
          getEndpoint(Export<decltype(getEndpoint)>(lib, "ZVAPOCOMAPI_GetEndpointEx")),
          freeEndpoint(Export<decltype(freeEndpoint)>(lib, "ZVAPOCOMAPI_FreeEndpoint")),
          getProperty(Export<decltype(getProperty)>(lib, "ZVAPOCOMAPI_GetEndpointPropertyValue")),
          setApoType(Export<decltype(setApoType)>(lib, "ZVAPOCOMAPI_SetAPOType")),
          getUserParameter(Export<decltype(getUserParameter)>(lib, "ZVAPOCOMAPI_GetUserParameter")),
          setUserParameter(Export<decltype(setUserParameter)>(lib, "ZVAPOCOMAPI_SetUserParameter")),
          resetUserParameter(Export<decltype(resetUserParameter)>(lib, "ZVAPOCOMAPI_ResetUserParameter")),
          getUserParamInfos(Export<decltype(getUserParamInfos)>(lib, "ZVAPOCOMAPI_GetUserParamInfos")),
          receiveConfigChange(Export<decltype(receiveConfigChange)>(lib, "ZVAPOCOMAPI_ReceiveConfigChange")),
          cancelReceiveConfigChange(
              Export<decltype(cancelReceiveConfigChange)>(lib, "ZVAPOCOMAPI_CancelReceiveConfigChange")),
          receiveParamChangeEx(Export<decltype(receiveParamChangeEx)>(lib, "ZVAPOCOMAPI_ReceiveParamChangeEx")),
          lastError(Export<decltype(lastError)>(lib, "ZVAPOCOMAPI_GetLastError"))
    {
    }
    // One missing export fails the whole table. A field added above needs its test here too, or a
    // null pointer could be called.
    bool Complete() const
    {
        return initialize && freeApi && getEndpointIds && freeEndpointIds && hasPreset && getEndpoint &&
               freeEndpoint && getProperty && setApoType && getUserParameter && setUserParameter &&
               resetUserParameter && getUserParamInfos && receiveConfigChange && cancelReceiveConfigChange &&
               receiveParamChangeEx && lastError;
    }
};

// An API context, and an endpoint opened through it; both freed with it.
class OpenEndpoint {
public:
    // The context initializer already uses the member api, which works because api is declared
    // before context.
    OpenEndpoint(const ControlApi& api_, const wchar_t* id) : api(api_), context(api.initialize(0))
    {
        // Without a context nothing is opened and source stays all zero, so a non-null Endpoint()
        // implies a valid Context().
        endpoint = context ? api.getEndpoint(context, id, 0, &source) : nullptr;
    }
    ~OpenEndpoint()
    {
        if (context)
            api.freeApi(context);
    }
    // A copy would free the same context a second time.
    OpenEndpoint(const OpenEndpoint&) = delete;
    OpenEndpoint& operator=(const OpenEndpoint&) = delete;

    void* Context() const { return context; }
    void* Endpoint() const { return endpoint; }
    // The parameter source id of the endpoint, which marks what it writes.
    const GUID& Source() const { return source; }

private:
    // Held by reference, since the destructor still calls through it: the ControlApi must outlive
    // this object.
    const ControlApi& api;
    void* context;
    void* endpoint = nullptr;
    GUID source{};
};
