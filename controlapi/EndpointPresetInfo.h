// Whether an endpoint has a preset, from the properties its driver's
// installation wrote.
#pragma once

#include <windows.h>
#include <propsys.h>

class ZVAPOCOMAPI_APIContext;

struct EndpointPresetInfo {
    bool presetFound = false;
};

// Fills `info` from the endpoint's property store (ZVDSPAPI_DevicePropsToIOConfig);
// always TRUE for the context's caller.
BOOL _ZVAPOCOMAPI_GetEndpointPresetInfo(ZVAPOCOMAPI_APIContext& context, IPropertyStore* endpointProperties,
                                        EndpointPresetInfo* info);
