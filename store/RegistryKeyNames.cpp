#include "store/RegistryKeyNames.h"

#include <functional>
#include <initializer_list>

namespace {
const std::wstring kAPORoot = L"Software\\Kestrava\\APO\\";
const std::wstring kOverrideRoot = L"Software\\Kestrava\\Overrides\\APO\\";

using Level = std::reference_wrapper<const std::wstring>;

// Root + devIdx + "\" + each level + "\"; empty when a part does not name
// exactly its own levels.
std::wstring JoinLevels(const std::wstring& root, const std::wstring& devIdx, std::initializer_list<Level> levels)
{
    if (!IsDeviceIDAndEndpointIndex(devIdx))
        return {};
    std::wstring path = root + devIdx + L"\\";
    for (const std::wstring& level : levels) {
        if (!IsKeyLevel(level))
            return {};
        path += level;
        path += L'\\';
    }
    return path;
}

// A key below one that could not be named cannot be named either.
std::wstring Below(const std::wstring& key, const wchar_t* tail)
{
    return key.empty() ? std::wstring() : key + tail;
}
}  // namespace

bool IsKeyLevel(std::wstring_view name)
{
    return !name.empty() && name.find(L'\\') == std::wstring_view::npos;
}

bool IsDeviceIDAndEndpointIndex(std::wstring_view devIdx)
{
    if (devIdx.empty())
        return false;
    for (size_t start = 0;;) {
        const size_t end = devIdx.find(L'\\', start);
        if (end == start || start == devIdx.size())
            return false;
        if (end == std::wstring_view::npos)
            return true;
        start = end + 1;
    }
}

// Device id "Dev" with index 2 gives "Dev\2", and with -1 it gives "Dev\0". An empty result is not
// caught by the functions below: they would insert it as an empty level.
std::wstring MakeDeviceIDAndEndpointIndex(const std::wstring& deviceID, int endpointIndex)
{
    if (deviceID.empty())
        return {};
    return deviceID + L"\\" + std::to_wstring(endpointIndex < 0 ? 0 : endpointIndex);
}

std::wstring GetIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                   const std::wstring& engine, const std::wstring& ioConfig)
{
    return JoinLevels(kAPORoot, devIdx, {apoType, engine, ioConfig});
}

std::wstring GetUserProfileRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile)
{
    return JoinLevels(kAPORoot, devIdx, {apoType, engine, ioConfig, userProfile});
}

std::wstring GetContentTypeRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile, const std::wstring& contentType)
{
    return JoinLevels(kAPORoot, devIdx, {apoType, engine, ioConfig, userProfile, contentType});
}

std::wstring GetParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType, const std::wstring& engine,
                                const std::wstring& ioConfig, const std::wstring& userProfile,
                                const std::wstring& contentType)
{
    return Below(GetContentTypeRegKeyName(devIdx, apoType, engine, ioConfig, userProfile, contentType),
                 L"Parameters");
}

std::wstring GetLegacyIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                         const std::wstring& ioConfig)
{
    return JoinLevels(kAPORoot, devIdx, {apoType, ioConfig});
}

std::wstring GetLegacyParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& ioConfig, const std::wstring& userProfile,
                                      const std::wstring& contentType)
{
    return Below(JoinLevels(kAPORoot, devIdx, {apoType, ioConfig, userProfile, contentType}), L"Parameters");
}

std::wstring GetOverrideIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                           const std::wstring& engine, const std::wstring& ioConfig)
{
    return JoinLevels(kOverrideRoot, devIdx, {apoType, engine, ioConfig});
}

std::wstring GetOverrideParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                        const std::wstring& engine, const std::wstring& ioConfig,
                                        const std::wstring& contentType)
{
    return Below(JoinLevels(kOverrideRoot, devIdx, {apoType, engine, ioConfig, contentType}), L"Parameters");
}

std::wstring GetLegacyOverrideParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                              const std::wstring& ioConfig, const std::wstring& contentType)
{
    return Below(JoinLevels(kOverrideRoot, devIdx, {apoType, ioConfig, contentType}), L"Parameters");
}

ParamRegKeyNames MakeParamRegKeyNames(bool engineLayout, const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile, const std::wstring& contentType)
{
    ParamRegKeyNames names;
    if (engineLayout) {
        names.overrideParamKey = GetOverrideParamRegKeyName(devIdx, apoType, engine, ioConfig, contentType);
        names.userProfileKey = GetUserProfileRegKeyName(devIdx, apoType, engine, ioConfig, userProfile);
        names.paramKey = GetParamRegKeyName(devIdx, apoType, engine, ioConfig, userProfile, contentType);
    } else {
        names.overrideParamKey = GetLegacyOverrideParamRegKeyName(devIdx, apoType, ioConfig, contentType);
        names.paramKey = GetLegacyParamRegKeyName(devIdx, apoType, ioConfig, userProfile, contentType);
    }
    names.presetSwitchMutingKey = Below(names.paramKey, L"\\-1\\Data");
    return names;
}
