// The endpoint-wide parameters (component -1) that the store mirrors into
// properties of the audio endpoint, so that the driver and other readers of
// the endpoint's property store see them without the registry. Every
// property is a VT_UI4; a switch's record holds 1 byte (0 off, any other
// value on), an unsigned value's 4 bytes.
#pragma once

#include <windows.h>
#include <wtypes.h>

#include <cstdint>

// {A1784D91-5E58-49C4-A5FC-A33DC8B66A18}
inline constexpr GUID kMirroredParamPropertySet = {
    0xA1784D91, 0x5E58, 0x49C4, {0xA5, 0xFC, 0xA3, 0x3D, 0xC8, 0xB6, 0x6A, 0x18}};
inline constexpr PROPERTYKEY PKEY_ZVAPO_HasAutoPreset = {kMirroredParamPropertySet, 0};
inline constexpr PROPERTYKEY PKEY_ZVAPO_EnableAutoPreset = {kMirroredParamPropertySet, 16};
inline constexpr PROPERTYKEY PKEY_ZVAPO_EndpointHasAutoPreset = {kMirroredParamPropertySet, 17};
inline constexpr PROPERTYKEY PKEY_ZVAPO_HasEarCal = {kMirroredParamPropertySet, 18};
inline constexpr PROPERTYKEY PKEY_ZVAPO_EndpointHasEarCal = {kMirroredParamPropertySet, 19};
// User parameter 26, which has no name of its own.
inline constexpr PROPERTYKEY PKEY_ZVAPO_UserParam26 = {kMirroredParamPropertySet, 20};

struct MirroredEndpointParam {
    int32_t paramId;
    const PROPERTYKEY* key;
    bool isSwitch;
};

inline constexpr int32_t kMirroredParamComponent = -1;
// In the order a refresh of all of them copies them.
inline constexpr MirroredEndpointParam kMirroredEndpointParams[] = {
    {-34, &PKEY_ZVAPO_HasAutoPreset, true},         {-35, &PKEY_ZVAPO_EnableAutoPreset, true},
    {-40, &PKEY_ZVAPO_UserParam26, false},          {-36, &PKEY_ZVAPO_EndpointHasEarCal, true},
    {-37, &PKEY_ZVAPO_EndpointHasAutoPreset, true}, {-38, &PKEY_ZVAPO_HasEarCal, true},
};

// The mirrored parameter at this address, or null.
inline const MirroredEndpointParam* FindMirroredEndpointParam(int32_t componentId, int32_t paramId)
{
    if (componentId != kMirroredParamComponent)
        return nullptr;
    for (const MirroredEndpointParam& param : kMirroredEndpointParams)
        if (param.paramId == paramId)
            return &param;
    return nullptr;
}
