// The master volume of an endpoint, under the endpoint's lock and without a
// trace scope.
#include "ZVAPOCOMAPI.h"

#include "controlapi/EndpointContext.h"
#include "controlapi/ExportFrame.h"

#include <limits>

extern "C" float ZVAPOCOMAPI_GetEndpointVolume(void* epHandle)
{
    return RunLocked<ZVAPOCOMAPI_EndpointContext>(epHandle, std::numeric_limits<float>::quiet_NaN(),
                                                  [](ZVAPOCOMAPI_EndpointContext& endpoint) {
                                                      return endpoint.GetEndpointVolume();
                                                  });
}

extern "C" int ZVAPOCOMAPI_SetEndpointVolume(void* epHandle, float level)
{
    return RunLocked<ZVAPOCOMAPI_EndpointContext>(epHandle, 0, [&](ZVAPOCOMAPI_EndpointContext& endpoint) {
        ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
        // Without an endpoint volume nothing is set: that fails as the getter does.
        if (!endpoint.EndpointVolume.value) {
            api.RecordError(ZVAPOCOMAPI_ERROR_NO_ENDPOINT_VOLUME);
            return 0;
        }
        const HRESULT hr = endpoint.SetEndpointVolume(level);
        if (FAILED(hr))
            return static_cast<int>(api.RecordWindowsError(static_cast<DWORD>(hr)));
        api.RecordError(0);
        return 1;
    });
}
