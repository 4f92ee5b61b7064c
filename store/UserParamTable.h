// The user parameter table: the 28 user parameters of an endpoint and the
// raw parameter (component id, parameter id) each stands for, by engine.
#pragma once

#include "ZVAPOCOMAPI.h"

#include <cstdint>

constexpr int kUserParamCount = 28;
constexpr int kEqualiserBands = 10;

// The name of a user parameter other than a band ("USER_PARAM_ID_BASS_LEVEL");
// null for the bands and the parameters without a name.
const wchar_t* UserParamIdName(int32_t userParamId);
// The band number (1 to 10) of a band's id, else 0.
inline int EqualiserBandOf(int32_t userParamId)
{
    return userParamId >= USER_PARAM_ID_EQ_BAND1_LEVEL && userParamId <= USER_PARAM_ID_EQ_BAND10_LEVEL
               ? userParamId - USER_PARAM_ID_ENABLE_EQ
               : 0;
}

// Zeroes `count` rows of `infos` and fills those below `count` that the
// engine has: every engine the common rows, "ZVPLLS" all of them, "ZVCRV"
// also the surround level (names compared exactly, case-sensitively). A
// null name gets the common rows; null rows or a count <= 0 write nothing.
// Always 1.
int _ZVAPOCOMAPI_GetUserParamInfos(const wchar_t* engineShortName, _ZVAPOCOMAPI_UserParamInfo* infos, int count);
// Exported under its decorated name beside ZVAPOCOMAPI_GetUserParamInfos
// (declared in ZVAPOCOMAPI.h), which forwards to it.
