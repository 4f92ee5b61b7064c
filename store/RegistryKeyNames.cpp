/*
 * Builds the registry paths of the parameter tree by joining the parts with backslashes, without
 * touching the registry itself. In the engine layout each longer name extends the next shorter
 * one, so a change to an upper level carries through to all names below it. The legacy names,
 * which lack the engine level, are put together separately, and the override names start from a
 * root of their own. MakeParamRegKeyNames picks one of the two layouts and fills in the set of
 * keys for one configuration.
 */
#include "store/RegistryKeyNames.h"

namespace {
const std::wstring kAPORoot = L"Software\\Kestrava\\APO\\";
const std::wstring kOverrideRoot = L"Software\\Kestrava\\Overrides\\APO\\";
}

// Device id "Dev" with index 2 gives "Dev\2", and with -1 it gives "Dev\0". An empty result is not
// caught by the functions below: they would insert it as an empty level.
std::wstring MakeDeviceIDAndEndpointIndex(const std::wstring& deviceID, int endpointIndex)
{
    if (deviceID.empty())
        return {};
    return deviceID + L"\\" + std::to_wstring(endpointIndex < 0 ? 0 : endpointIndex);
}

// The closing backslash is part of the result, because the longer names append their next part
// directly. "Dev\0", "T", "E" and "IO" give "Software\Kestrava\APO\Dev\0\T\E\IO\".
std::wstring GetIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                   const std::wstring& engine, const std::wstring& ioConfig)
{
    return kAPORoot + devIdx + L"\\" + apoType + L"\\" + engine + L"\\" + ioConfig + L"\\";
}

std::wstring GetUserProfileRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile)
{
    return GetIOConfigRegKeyName(devIdx, apoType, engine, ioConfig) + userProfile + L"\\";
}

std::wstring GetContentTypeRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile, const std::wstring& contentType)
{
    return GetUserProfileRegKeyName(devIdx, apoType, engine, ioConfig, userProfile) + contentType + L"\\";
}

// Unlike the names it extends, this one ends without a backslash, so whatever goes below it has to
// bring its own.
std::wstring GetParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType, const std::wstring& engine,
                                const std::wstring& ioConfig, const std::wstring& userProfile,
                                const std::wstring& contentType)
{
    return GetContentTypeRegKeyName(devIdx, apoType, engine, ioConfig, userProfile, contentType) + L"Parameters";
}

std::wstring GetLegacyIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                         const std::wstring& ioConfig)
{
    return kAPORoot + devIdx + L"\\" + apoType + L"\\" + ioConfig + L"\\";
}

// Repeats the prefix of GetLegacyIOConfigRegKeyName instead of calling it, so a change to the
// legacy layout has to be made in both.
std::wstring GetLegacyParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& ioConfig, const std::wstring& userProfile,
                                      const std::wstring& contentType)
{
    return kAPORoot + devIdx + L"\\" + apoType + L"\\" + ioConfig + L"\\" + userProfile + L"\\" + contentType +
           L"\\Parameters";
}

std::wstring GetOverrideIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                           const std::wstring& engine, const std::wstring& ioConfig)
{
    return kOverrideRoot + devIdx + L"\\" + apoType + L"\\" + engine + L"\\" + ioConfig + L"\\";
}

// Takes no user profile, so one override key stands for all profiles of a configuration.
std::wstring GetOverrideParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                        const std::wstring& engine, const std::wstring& ioConfig,
                                        const std::wstring& contentType)
{
    return GetOverrideIOConfigRegKeyName(devIdx, apoType, engine, ioConfig) + contentType + L"\\Parameters";
}

std::wstring GetLegacyOverrideParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                              const std::wstring& ioConfig, const std::wstring& contentType)
{
    return kOverrideRoot + devIdx + L"\\" + apoType + L"\\" + ioConfig + L"\\" + contentType + L"\\Parameters";
}

ParamRegKeyNames MakeParamRegKeyNames(bool engineLayout, const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile, const std::wstring& contentType)
{
    ParamRegKeyNames names;
    // The two layouts must not be mixed within one set. In the legacy branch `engine` goes unused
    // and userProfileKey stays empty, so it has to be tested before it is opened as a key.
    if (engineLayout) {
        names.overrideParamKey = GetOverrideParamRegKeyName(devIdx, apoType, engine, ioConfig, contentType);
        names.userProfileKey = GetUserProfileRegKeyName(devIdx, apoType, engine, ioConfig, userProfile);
        names.paramKey = GetParamRegKeyName(devIdx, apoType, engine, ioConfig, userProfile, contentType);
    } else {
        names.overrideParamKey = GetLegacyOverrideParamRegKeyName(devIdx, apoType, ioConfig, contentType);
        names.paramKey = GetLegacyParamRegKeyName(devIdx, apoType, ioConfig, userProfile, contentType);
    }
    // Derived from whichever paramKey was chosen above, so it has to come after the branch.
    names.presetSwitchMutingKey = names.paramKey + L"\\-1\\Data";
    return names;
}
