// The render endpoint that carries a given endpoint index.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class ZVAPOCOMAPI_APIContext;

// S_OK with the ID of the first active or unplugged render endpoint whose
// endpoint index (ZVDSPAPI_DevicePropsToIOConfig) is `endpointIndex`;
// E_FAIL when none has it or there is no device enumerator; a failing
// enumeration's HRESULT.
HRESULT EndpointIndexToEndpointID(ZVAPOCOMAPI_APIContext& context, uint32_t endpointIndex, std::wstring& endpointID);
