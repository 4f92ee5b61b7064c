#include "store/UserParamTable.h"

#include <cstring>
#include <cwchar>

namespace {

enum class Engines { All, Pellis, PellisAndCorvan };

struct Row {
    _ZVAPOCOMAPI_UserParamInfo info;
    Engines engines;
};

constexpr int32_t kEndpointWide = -1;
constexpr int32_t kLevel = -12;
constexpr int32_t kEqualiser = 5;

constexpr int32_t kContentType = ZVAPOCOMAPI_ParamScope_ContentType;
constexpr int32_t kAPOType = ZVAPOCOMAPI_ParamScope_APOType;
constexpr int32_t kIOConfig = ZVAPOCOMAPI_ParamScope_IOConfig;

constexpr int32_t kBypass = 0;
constexpr int32_t kStatusFlag = 1;
constexpr int32_t kUserSet = 2;

// Equaliser band n (1 to 10) is parameter 116 + n of the equaliser.
constexpr Row EqBand(int32_t band)
{
    return {{USER_PARAM_ID_ENABLE_EQ + band, kEqualiser, 116 + band, kContentType, kUserSet}, Engines::Pellis};
}

constexpr Row kRows[kUserParamCount] = {
    {{USER_PARAM_ID_POWER_ON, kEndpointWide, -2, kContentType, kUserSet}, Engines::All},
    {{USER_PARAM_ID_BASS_LEVEL, 3, kLevel, kContentType, kUserSet}, Engines::Pellis},
    {{USER_PARAM_ID_DETAIL_LEVEL, 2, kLevel, kContentType, kUserSet}, Engines::Pellis},
    {{USER_PARAM_ID_VOICE_LEVEL, 0, kLevel, kContentType, kUserSet}, Engines::Pellis},
    {{USER_PARAM_ID_SURROUND_LEVEL, 1, kLevel, kContentType, kUserSet}, Engines::PellisAndCorvan},
    {{USER_PARAM_ID_ENABLE_EQ, kEqualiser, 115, kContentType, kUserSet}, Engines::Pellis},
    EqBand(1), EqBand(2), EqBand(3), EqBand(4), EqBand(5),
    EqBand(6), EqBand(7), EqBand(8), EqBand(9), EqBand(10),
    {{USER_PARAM_ID_BYPASS_ALL, kEndpointWide, -18, kContentType, kBypass}, Engines::All},
    {{USER_PARAM_ID_HAS_AUTO_PRESET, kEndpointWide, -34, kIOConfig, kStatusFlag}, Engines::All},
    {{USER_PARAM_ID_ENABLE_AUTO_PRESET, kEndpointWide, -35, kIOConfig, kUserSet}, Engines::All},
    {{USER_PARAM_ID_ENDPOINT_HAS_AUTO_PRESET, kEndpointWide, -37, kIOConfig, kStatusFlag}, Engines::All},
    {{USER_PARAM_ID_HAS_EARCAL, kEndpointWide, -38, kContentType, kStatusFlag}, Engines::Pellis},
    {{USER_PARAM_ID_ENDPOINT_HAS_EARCAL, kEndpointWide, -36, kContentType, kStatusFlag}, Engines::Pellis},
    {{22, kEqualiser, 142, kContentType, kUserSet}, Engines::Pellis},
    {{23, kEqualiser, 143, kContentType, kUserSet}, Engines::Pellis},
    {{24, kEqualiser, 144, kContentType, kUserSet}, Engines::Pellis},
    {{25, kEqualiser, 148, kAPOType, kUserSet}, Engines::Pellis},
    {{26, kEndpointWide, -40, kIOConfig, kUserSet}, Engines::All},
    {{27, kEqualiser, 152, kIOConfig, kUserSet}, Engines::Pellis},
};

bool Named(const wchar_t* name, const wchar_t* engine)
{
    return name && std::wcscmp(name, engine) == 0;
}

}  // namespace

const wchar_t* UserParamIdName(int32_t userParamId)
{
    switch (userParamId) {
    case USER_PARAM_ID_POWER_ON:
        return L"USER_PARAM_ID_POWER_ON";
    case USER_PARAM_ID_BASS_LEVEL:
        return L"USER_PARAM_ID_BASS_LEVEL";
    case USER_PARAM_ID_DETAIL_LEVEL:
        return L"USER_PARAM_ID_DETAIL_LEVEL";
    case USER_PARAM_ID_VOICE_LEVEL:
        return L"USER_PARAM_ID_VOICE_LEVEL";
    case USER_PARAM_ID_SURROUND_LEVEL:
        return L"USER_PARAM_ID_SURROUND_LEVEL";
    case USER_PARAM_ID_ENABLE_EQ:
        return L"USER_PARAM_ID_ENABLE_EQ";
    case USER_PARAM_ID_BYPASS_ALL:
        return L"USER_PARAM_ID_BYPASS_ALL";
    case USER_PARAM_ID_HAS_AUTO_PRESET:
        return L"USER_PARAM_ID_HAS_AUTO_PRESET";
    case USER_PARAM_ID_ENABLE_AUTO_PRESET:
        return L"USER_PARAM_ID_ENABLE_AUTO_PRESET";
    case USER_PARAM_ID_ENDPOINT_HAS_AUTO_PRESET:
        return L"USER_PARAM_ID_ENDPOINT_HAS_AUTO_PRESET";
    case USER_PARAM_ID_HAS_EARCAL:
        return L"USER_PARAM_ID_HAS_EARCAL";
    case USER_PARAM_ID_ENDPOINT_HAS_EARCAL:
        return L"USER_PARAM_ID_ENDPOINT_HAS_EARCAL";
    default:
        return nullptr;
    }
}

int _ZVAPOCOMAPI_GetUserParamInfos(const wchar_t* engineShortName, _ZVAPOCOMAPI_UserParamInfo* infos, int count)
{
    if (!infos || count <= 0)
        return 1;
    std::memset(infos, 0, sizeof(*infos) * static_cast<size_t>(count));
    const bool pellis = Named(engineShortName, L"ZVPLLS");
    const bool corvan = !pellis && Named(engineShortName, L"ZVCRV");
    for (int i = 0; i < kUserParamCount && i < count; ++i) {
        const Row& row = kRows[i];
        const bool has = row.engines == Engines::All || pellis || (row.engines == Engines::PellisAndCorvan && corvan);
        if (has)
            infos[i] = row.info;
    }
    return 1;
}

extern "C" int ZVAPOCOMAPI_GetUserParamInfos(const wchar_t* engineShortName, _ZVAPOCOMAPI_UserParamInfo* infos,
                                             int count)
{
    return _ZVAPOCOMAPI_GetUserParamInfos(engineShortName, infos, count);
}
