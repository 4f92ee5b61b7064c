// The endpoint property keys of the control API that mingw's headers lack,
// and which of them decide the I/O configuration (those keys are in
// dsphost/IOConfigPropertyKeys.h and mmdeviceapi.h). Keys are compared and
// traced as store/PropertyKeyTrace.h does.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <wtypes.h>

#include "dsphost/IOConfigPropertyKeys.h"
// The endpoint-wide switches that the store mirrors into endpoint
// properties (whether the endpoint has auto preset, and whether it is on).
#include "store/MirroredEndpointParams.h"
#include "store/PropertyKeyTrace.h"

// PKEY_AudioEndpoint_InfoLine: a text that names the driver's effect files.
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_InfoLine = {
    {0x83DA6326, 0x97A6, 0x4088, {0x94, 0x53, 0xA1, 0x92, 0x3F, 0x57, 0x3B, 0x29}}, 3};

// The keys that decide which I/O configuration an endpoint gets: the form
// factor and the audio driver's mode switches.
inline bool IsIOConfigurationKey(const PROPERTYKEY& key)
{
    return SameKey(key, PKEY_AudioEndpoint_FormFactor) || SameKey(key, PKEY_ZDDRV_Headphone_Mode) ||
           SameKey(key, PKEY_ZDDRV_Internal_Speaker_Mode) || SameKey(key, PKEY_ZDDRV_RedirectHeadphone_Enable);
}
