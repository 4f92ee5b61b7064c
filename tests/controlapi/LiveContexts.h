// The context behind an endpoint handle, for tests that look inside it, and
// how many handles of either kind are live.
#pragma once

#include "controlapi/EndpointContext.h"
#include "controlapi/LiveHandleSet.h"

#include <cstddef>

inline ZVAPOCOMAPI_EndpointContext& EndpointOf(void* handle)
{
    return *static_cast<ZVAPOCOMAPI_EndpointContext*>(handle);
}

inline size_t LiveHandles()
{
    CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    return LiveHandleSet.size();
}
