// Internal operations of the API context's exports that other exports share.
#pragma once

#include <windows.h>

// Frees an API context: erases its handle and releases the handle's
// reference. 0 for a null, dead or already freed handle.
BOOL _ZVAPOCOMAPI_FreeAPI(const void* apiHandle);
