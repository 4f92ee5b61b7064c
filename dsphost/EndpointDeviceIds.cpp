/*
 * Fills in the device ids of up to two endpoints through one control API context.
 * ReadEndpointDeviceIds opens it only when at least one endpoint id is given, and ReadDeviceId
 * then handles each endpoint; a failed step leaves that deviceId as it was.
 */
#include "dsphost/EndpointDeviceIds.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/OwnAPIContext.h"

#include <oaidl.h>

namespace {
void ReadDeviceId(void* api, DspEndpointIds& ids)
{
    if (ids.endpointId.empty())
        return;
    void* endpoint = ZVAPOCOMAPI_GetEndpoint2(api, ids.endpointId.c_str(), 0, 0, nullptr);
    if (!endpoint)
        return;
    VARIANT value;
    VariantInit(&value);
    if (ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, nullptr, ZVAPOCOMAPI_EndpointPropID_DeviceID, &value) &&
        value.vt == VT_BSTR && value.bstrVal)
        ids.deviceId = value.bstrVal;
    // Frees the string, so it comes after the copy into deviceId.
    VariantClear(&value);
    ZVAPOCOMAPI_FreeEndpoint(endpoint);
}
}  // namespace

void ReadEndpointDeviceIds(bool needsNotificationClient, DspEndpointIds& input, DspEndpointIds& output)
{
    if (input.endpointId.empty() && output.endpointId.empty())
        return;
    const COwnAPIContext api(needsNotificationClient ? 1 : 0);
    if (!api.Handle())
        return;
    ReadDeviceId(api.Handle(), input);
    ReadDeviceId(api.Handle(), output);
}
