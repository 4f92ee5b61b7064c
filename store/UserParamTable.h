// The user parameter table: the 28 user parameters of an endpoint and the
// raw parameter (component id, parameter id) each stands for, by engine.
#pragma once

#include "ZVAPOCOMAPI.h"

#include <cstdint>

enum UserParamId : int32_t {
    USER_PARAM_ID_POWER_ON = 0,
    USER_PARAM_ID_BASS_LEVEL = 1,
    USER_PARAM_ID_DETAIL_LEVEL = 2,
    USER_PARAM_ID_VOICE_LEVEL = 3,
    USER_PARAM_ID_SURROUND_LEVEL = 4,
    USER_PARAM_ID_ENABLE_EQ = 5,
    USER_PARAM_ID_EQ_BAND1_LEVEL = 6,
    USER_PARAM_ID_EQ_BAND2_LEVEL = 7,
    USER_PARAM_ID_EQ_BAND3_LEVEL = 8,
    USER_PARAM_ID_EQ_BAND4_LEVEL = 9,
    USER_PARAM_ID_EQ_BAND5_LEVEL = 10,
    USER_PARAM_ID_EQ_BAND6_LEVEL = 11,
    USER_PARAM_ID_EQ_BAND7_LEVEL = 12,
    USER_PARAM_ID_EQ_BAND8_LEVEL = 13,
    USER_PARAM_ID_EQ_BAND9_LEVEL = 14,
    USER_PARAM_ID_EQ_BAND10_LEVEL = 15,
    USER_PARAM_ID_BYPASS_ALL = 16,
    USER_PARAM_ID_HAS_AUTO_PRESET = 17,
    USER_PARAM_ID_ENABLE_AUTO_PRESET = 18,
    USER_PARAM_ID_ENDPOINT_HAS_AUTO_PRESET = 19,
    USER_PARAM_ID_HAS_EARCAL = 20,
    USER_PARAM_ID_ENDPOINT_HAS_EARCAL = 21,
    // 22 to 27 have no name: callers reach them through the raw exports.
};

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
