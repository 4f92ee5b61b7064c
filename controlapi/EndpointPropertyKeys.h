// The endpoint property keys of the control API that mingw's headers lack,
// and how a key is compared and traced. The keys an I/O configuration is
// derived from are in dsphost/IOConfigPropertyKeys.h and mmdeviceapi.h.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <wtypes.h>

#include "dsphost/IOConfigPropertyKeys.h"
// The endpoint-wide switches that the store mirrors into endpoint
// properties (whether the endpoint has auto preset, and whether it is on).
#include "store/MirroredEndpointParams.h"

#include "zvdsplib/DbgTrace.h"

// PKEY_AudioEndpoint_InfoLine: a text that names the driver's effect files.
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_InfoLine = {
    {0x83DA6326, 0x97A6, 0x4088, {0x94, 0x53, 0xA1, 0x92, 0x3F, 0x57, 0x3B, 0x29}}, 3};

inline bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}

// The keys that decide which I/O configuration an endpoint gets: the form
// factor and the audio driver's mode switches.
inline bool IsIOConfigurationKey(const PROPERTYKEY& key)
{
    return SameKey(key, PKEY_AudioEndpoint_FormFactor) || SameKey(key, PKEY_ZDDRV_Headphone_Mode) ||
           SameKey(key, PKEY_ZDDRV_Internal_Speaker_Mode) || SameKey(key, PKEY_ZDDRV_RedirectHeadphone_Enable);
}

// "Key = {{GUID}, pid}" as the notification paths trace it.
inline void TracePropertyKey(DBG_TRACE* rec, const PROPERTYKEY& key)
{
    DBG_TRACE_Line(rec, L"Key = {{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}, %i}\n",
                   key.fmtid.Data1, key.fmtid.Data2, key.fmtid.Data3, key.fmtid.Data4[0], key.fmtid.Data4[1],
                   key.fmtid.Data4[2], key.fmtid.Data4[3], key.fmtid.Data4[4], key.fmtid.Data4[5],
                   key.fmtid.Data4[6], key.fmtid.Data4[7], static_cast<int>(key.pid));
}
