// Internal operations of the user and raw parameter exports, and the C++
// signatures of those exported only under their decorated names.
#pragma once

#include <windows.h>

// The user value of the parameter; with data of the parameter's size the
// value of those bytes instead of the stored one (bands are always read
// from the store). 0.0 for a dead handle or a call that re-enters, -1.0 on
// failure. The caller holds the endpoint's lock, or takes none.
float _ZVAPOCOMAPI_GetUserParameter(const void* epHandle, int userParamId, const unsigned char* data,
                                    unsigned int dataSize);
// Exported under the decorated names of these signatures.
int _ZVAPOCOMAPI_SetUserParameter(void* epHandle, int userParamId, float value);
int ZVAPOCOMAPI_SetParameter(void* epHandle, int componentId, int paramId, int channel, const unsigned char* data,
                             unsigned int dataSize, int isGlobal);
int ZVAPOCOMAPI_SetParameterEx(void* epHandle, int componentId, int paramId, int channel, const unsigned char* data,
                               unsigned int dataSize, int paramScope, int isTransient, GUID* sourceId,
                               unsigned long long* time);
// Resets every parameter from the preset; globally, for every content type
// and I/O configuration, then back to "AnyContent".
BOOL _ZVAPOCOMAPI_ResetUserParameters(const void* epHandle, BOOL globally);
