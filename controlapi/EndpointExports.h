// Internal operations of the endpoint exports that other exports share.
#pragma once

#include <windows.h>
#include <oaidl.h>

class ZVAPOCOMAPI_EndpointContext;

// Opens an endpoint through a live API context and enters its handle; NULL
// (error -15) when it cannot be initialised. paramSourceId, when given,
// receives the endpoint's parameter source id. Runs under the API lock.
void* _ZVAPOCOMAPI_GetEndpoint(const void* apiHandle, const wchar_t* endpointID, BOOL hardwareOnly, BOOL hostAPO,
                               GUID* paramSourceId);
// The same with hostAPO set.
void* _ZVAPOCOMAPI_GetEndpointEx(const void* apiHandle, const wchar_t* endpointID, BOOL hardwareOnly,
                                 GUID* instanceId);
// Erases the endpoint's handle and releases the handle's reference; the API
// context stays. 0 for a null, dead or already freed handle.
BOOL _ZVAPOCOMAPI_FreeEndpoint(const void* epHandle);
// A built-in property (null or all-zero GUID) or a property of the
// endpoint's store, as a VARIANT; -16 on failure. Under the endpoint's lock.
BOOL _ZVAPOCOMAPI_GetEndpointPropertyValue(ZVAPOCOMAPI_EndpointContext& endpoint, const GUID* propertyGuid,
                                           DWORD pid, VARIANT* value);
