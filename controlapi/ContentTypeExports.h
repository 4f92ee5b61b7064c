// Internal operations of the content type exports.
#pragma once

#include <windows.h>

#include <cstdint>

// Switches the endpoint to a content type (UTF-8): saves the volume of the
// one it leaves and, where the new one's preset asks for it, lowers the
// volume to the one saved for it; then stores the choice for other
// processes. Runs under the endpoint's lock.
BOOL _ZVAPOCOMAPI_SetContentType(const void* epHandle, const char* contentType);
// The content-type keys of the current profile under the registry
// content-type list's change tag (~0 always lists and is left alone).
BOOL _ZVAPOCOMAPI_RegGetContentTypes(const void* epHandle, int* count, wchar_t*** contentTypes, uint64_t* tag);
BOOL _ZVAPOCOMAPI_RegFreeContentTypes(const void* epHandle, int count, wchar_t** contentTypes);
