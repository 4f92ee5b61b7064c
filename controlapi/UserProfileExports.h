// Internal operations of the user profile exports. Each checks its handle
// again (0 for a dead one) and runs under the endpoint's lock, which its
// caller holds.
#pragma once

#include <windows.h>

#include <cstdint>

// The current user profile as the registry has it, into 512 characters.
BOOL _ZVAPOCOMAPI_GetUserProfileW(const void* epHandle, wchar_t* profile);
// Switches the endpoint to the profile and stores the choice for other
// processes.
BOOL _ZVAPOCOMAPI_SetUserProfileW(const void* epHandle, const wchar_t* profile);
// The profiles of the current I/O configuration under the profile list's
// change tag (~0 always lists and is left alone).
BOOL _ZVAPOCOMAPI_GetUserProfiles(const void* epHandle, int* count, wchar_t*** profiles, uint64_t* tag);
BOOL _ZVAPOCOMAPI_FreeProfileNames(const void* epHandle, int count, wchar_t** profiles);
