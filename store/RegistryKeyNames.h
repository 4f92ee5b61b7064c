// Names of the keys of the registry parameter tree, relative to the store's
// root key. Every part is inserted as it is; <DevIdx> (the device id and the
// endpoint index) spans two key levels.
#pragma once

#include <string>

// Device id + "\" + the decimal endpoint index ("0" for a negative index);
// empty when the device id is empty.
std::wstring MakeDeviceIDAndEndpointIndex(const std::wstring& deviceID, int endpointIndex);

// "Software\Kestrava\APO\<DevIdx>\<APOType>\<Engine>\<IOConfig>\"
std::wstring GetIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                   const std::wstring& engine, const std::wstring& ioConfig);
// ... + "<UserProfile>\"
std::wstring GetUserProfileRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile);
// ... + "<ContentType>\"
std::wstring GetContentTypeRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile, const std::wstring& contentType);
// ... + "Parameters"
std::wstring GetParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType, const std::wstring& engine,
                                const std::wstring& ioConfig, const std::wstring& userProfile,
                                const std::wstring& contentType);
// The layout of APO modules before the engine level:
// "Software\Kestrava\APO\<DevIdx>\<APOType>\<IOConfig>\", the key of the
// I/O configuration's profiles, and
// "Software\Kestrava\APO\<DevIdx>\<APOType>\<IOConfig>\<UserProfile>\<ContentType>\Parameters"
std::wstring GetLegacyIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                         const std::wstring& ioConfig);
std::wstring GetLegacyParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& ioConfig, const std::wstring& userProfile,
                                      const std::wstring& contentType);

// The override tree has no user-profile level.
// "Software\Kestrava\Overrides\APO\<DevIdx>\<APOType>\<Engine>\<IOConfig>\"
std::wstring GetOverrideIOConfigRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                           const std::wstring& engine, const std::wstring& ioConfig);
// ... + "<ContentType>\Parameters"
std::wstring GetOverrideParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                        const std::wstring& engine, const std::wstring& ioConfig,
                                        const std::wstring& contentType);
// "Software\Kestrava\Overrides\APO\<DevIdx>\<APOType>\<IOConfig>\<ContentType>\Parameters"
std::wstring GetLegacyOverrideParamRegKeyName(const std::wstring& devIdx, const std::wstring& apoType,
                                              const std::wstring& ioConfig, const std::wstring& contentType);

// The parameter keys of one configuration in one of the two layouts.
struct ParamRegKeyNames {
    std::wstring overrideParamKey;
    std::wstring userProfileKey;  // empty in the legacy layout
    std::wstring paramKey;
    std::wstring presetSwitchMutingKey;  // paramKey + "\-1\Data"
};

ParamRegKeyNames MakeParamRegKeyNames(bool engineLayout, const std::wstring& devIdx, const std::wstring& apoType,
                                      const std::wstring& engine, const std::wstring& ioConfig,
                                      const std::wstring& userProfile, const std::wstring& contentType);
