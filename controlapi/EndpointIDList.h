// The list of endpoint IDs that the control API hands to its callers, and
// the driver markers of an endpoint's info line.
#pragma once

#include <windows.h>

#include <cstdint>

class ZVAPOCOMAPI_APIContext;

// Fills *count and *ids with the endpoints of the flow (0 render, 1 capture,
// other values both) in the states of stateMask; see ZVAPOCOMAPI.h for the
// tag. Runs under the caller's API lock.
BOOL _ZVAPOCOMAPI_GetEndpointIDsEx(ZVAPOCOMAPI_APIContext& context, UINT* count, wchar_t*** ids, UINT flow,
                                   DWORD stateMask, BOOL presetOnly, UINT64* tag);
// Frees the first `count` IDs and the array; a null array frees nothing.
BOOL _ZVAPOCOMAPI_FreeEndpointIDs(ZVAPOCOMAPI_APIContext& context, int count, wchar_t** ids);

// An endpoint whose info line names one of the maker's USB audio drivers
// ("ktusbaudio.sysfx", "ktusb2audio.sysfx"; exact, case-sensitive).
struct InfoLineMarkers {
    bool isKTUSBAudio = false;
    bool isKTUSB2Audio = false;

    bool Any() const { return isKTUSBAudio || isKTUSB2Audio; }
};
InfoLineMarkers FindInfoLineMarkers(const wchar_t* infoLine);
