// Switch and unsigned parameters of an endpoint copied to and from its
// device properties, under the endpoint's lock. The results are the store's
// own; only a missing property key is an error (-16).
#include "ZVAPOCOMAPI.h"

#include "controlapi/EndpointContext.h"
#include "controlapi/ExportFrame.h"

namespace {
template <class Copy>
int CopyUnderLock(void* epHandle, const PROPERTYKEY* key, Copy&& copy)
{
    return RunLocked<ZVAPOCOMAPI_EndpointContext>(epHandle, 0, [&](ZVAPOCOMAPI_EndpointContext& endpoint) {
        if (!key) {
            endpoint.ErrorContext().RecordError(ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
            return 0;
        }
        return copy(endpoint) ? 1 : 0;
    });
}
}

extern "C" int ZVAPOCOMAPI_BoolParamToDeviceProp(void* epHandle, int componentId, int paramId,
                                                 const PROPERTYKEY* key, const unsigned* defaultValue)
{
    return CopyUnderLock(epHandle, key, [&](ZVAPOCOMAPI_EndpointContext& endpoint) {
        return endpoint.BoolParamToDeviceProp(componentId, paramId, key, defaultValue);
    });
}

extern "C" int ZVAPOCOMAPI_UIntParamToDeviceProp(void* epHandle, int componentId, int paramId,
                                                 const PROPERTYKEY* key, const unsigned* defaultValue)
{
    return CopyUnderLock(epHandle, key, [&](ZVAPOCOMAPI_EndpointContext& endpoint) {
        return endpoint.UIntParamToDeviceProp(componentId, paramId, key, defaultValue);
    });
}

extern "C" int ZVAPOCOMAPI_DevicePropToBoolParam(void* epHandle, const PROPERTYKEY* key, int componentId,
                                                 int paramId, int paramScope, const unsigned* defaultValue)
{
    return CopyUnderLock(epHandle, key, [&](ZVAPOCOMAPI_EndpointContext& endpoint) {
        return endpoint.DevicePropToBoolParam(key, componentId, paramId,
                                              static_cast<_ZVAPOCOMAPI_ParamScope>(paramScope), defaultValue);
    });
}

// Written with the endpoint's own source id, as every write of the store.
extern "C" int ZVAPOCOMAPI_DevicePropToUIntParam(void* epHandle, const PROPERTYKEY* key, int componentId,
                                                 int paramId, int paramScope, const unsigned* defaultValue)
{
    return CopyUnderLock(epHandle, key, [&](ZVAPOCOMAPI_EndpointContext& endpoint) {
        return endpoint.DevicePropToUIntParam(key, componentId, paramId,
                                              static_cast<_ZVAPOCOMAPI_ParamScope>(paramScope), defaultValue);
    });
}
