// Names of the keys of the registry parameter tree, relative to the store's
// root key. Every part is inserted as it is; <DevIdx> (the device id and the
// endpoint index) spans two key levels. A part that is empty, or that holds
// a backslash where it stands for one level, gives an empty name instead:
// the registry reads an empty level as the key above it, so such a path
// would name (and a delete would take) another tree.
#pragma once

#include <string>
#include <string_view>

// One level of a key path: not empty, no backslash.
bool IsKeyLevel(std::wstring_view name);
// Levels separated by single backslashes, none of them empty.
bool IsDeviceIDAndEndpointIndex(std::wstring_view devIdx);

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
