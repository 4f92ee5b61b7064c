// How an endpoint property key is compared and traced, by the store's
// device-property mapping and by the control API's notification paths.
#pragma once

#include <windows.h>
#include <wtypes.h>

#include "zvdsplib/DbgTrace.h"

inline bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}

// "Key = {{GUID}, pid}" as the notification paths trace it.
inline void TracePropertyKey(DBG_TRACE* rec, const PROPERTYKEY& key)
{
    DBG_TRACE_Line(rec, L"Key = {{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}, %i}\n",
                   key.fmtid.Data1, key.fmtid.Data2, key.fmtid.Data3, key.fmtid.Data4[0], key.fmtid.Data4[1],
                   key.fmtid.Data4[2], key.fmtid.Data4[3], key.fmtid.Data4[4], key.fmtid.Data4[5],
                   key.fmtid.Data4[6], key.fmtid.Data4[7], static_cast<int>(key.pid));
}
