// Internal operations of the content type exports.
#pragma once

#include <windows.h>

// Switches the endpoint to a content type (UTF-8): saves the volume of the
// one it leaves and, where the new one's preset asks for it, lowers the
// volume to the one saved for it; then stores the choice for other
// processes. Runs under the endpoint's lock.
BOOL _ZVAPOCOMAPI_SetContentType(const void* epHandle, const char* contentType);
