/*
 * Compares the registry key names built by the store's naming functions with literal strings, so
 * that a change to any level of a path fails here. The tests work on strings alone and open no
 * key. The first covers the device and endpoint part; the others pass that part in ready-made, as
 * D\1 or D\0, and check the levels built below it in the engine layout and in the legacy one.
 */
#include "store/RegistryKeyNames.h"

#include <gtest/gtest.h>

#include <string>

TEST(RegistryKeyNames, DeviceIDAndEndpointIndexSpanTwoLevels)
{
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"ABC", 2), L"ABC\\2");
    // An index of -1 is taken as endpoint 0.
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"ABC", -1), L"ABC\\0");
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"ABC", 0), L"ABC\\0");
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"HDAUDIO\\FUNC_01", 13), L"HDAUDIO\\FUNC_01\\13");
    // An empty device id gives an empty name, not "\3".
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"", 3), L"");
}

TEST(RegistryKeyNames, ParameterKeysByLayoutAPOTypeIOConfigProfileAndContentType)
{
    struct Case {
        bool engineLayout;
        const wchar_t* apoType;
        const wchar_t* ioConfig;
        const wchar_t* profile;
        const wchar_t* contentType;
        const wchar_t* paramKey;
        const wchar_t* userProfileKey;
        const wchar_t* overrideKey;
    };
    // The engine level E appears only where engineLayout is true, and the legacy rows have no user
    // profile key. The override key leaves out the profile in both layouts: Headphones\Mine\Movie
    // becomes Headphones\Movie.
    const Case cases[] = {
        {true, L"EFX", L"AnyOutput", L"GlobalProfile", L"AnyContent",
         L"Software\\Kestrava\\APO\\D\\1\\EFX\\E\\AnyOutput\\GlobalProfile\\AnyContent\\Parameters",
         L"Software\\Kestrava\\APO\\D\\1\\EFX\\E\\AnyOutput\\GlobalProfile\\",
         L"Software\\Kestrava\\Overrides\\APO\\D\\1\\EFX\\E\\AnyOutput\\AnyContent\\Parameters"},
        {false, L"EFX", L"AnyOutput", L"GlobalProfile", L"AnyContent",
         L"Software\\Kestrava\\APO\\D\\1\\EFX\\AnyOutput\\GlobalProfile\\AnyContent\\Parameters", L"",
         L"Software\\Kestrava\\Overrides\\APO\\D\\1\\EFX\\AnyOutput\\AnyContent\\Parameters"},
        {true, L"SFX", L"Headphones", L"Mine", L"Movie",
         L"Software\\Kestrava\\APO\\D\\1\\SFX\\E\\Headphones\\Mine\\Movie\\Parameters",
         L"Software\\Kestrava\\APO\\D\\1\\SFX\\E\\Headphones\\Mine\\",
         L"Software\\Kestrava\\Overrides\\APO\\D\\1\\SFX\\E\\Headphones\\Movie\\Parameters"},
        {false, L"MFX", L"Speakers", L"Mine", L"Voice",
         L"Software\\Kestrava\\APO\\D\\1\\MFX\\Speakers\\Mine\\Voice\\Parameters", L"",
         L"Software\\Kestrava\\Overrides\\APO\\D\\1\\MFX\\Speakers\\Voice\\Parameters"},
        // Parts are inserted as they are, empty ones too.
        {true, L"GFX", L"", L"", L"",
         L"Software\\Kestrava\\APO\\D\\1\\GFX\\E\\\\\\\\Parameters", L"Software\\Kestrava\\APO\\D\\1\\GFX\\E\\\\\\",
         L"Software\\Kestrava\\Overrides\\APO\\D\\1\\GFX\\E\\\\\\Parameters"},
    };
    for (const Case& c : cases) {
        // The engine name is passed for the legacy rows too, where it must not show up in any key.
        const ParamRegKeyNames names =
            MakeParamRegKeyNames(c.engineLayout, L"D\\1", c.apoType, L"E", c.ioConfig, c.profile, c.contentType);
        EXPECT_EQ(names.paramKey, c.paramKey);
        EXPECT_EQ(names.userProfileKey, c.userProfileKey);
        EXPECT_EQ(names.overrideParamKey, c.overrideKey);
        // In both layouts this is the Data key of component -1 under the parameter key.
        EXPECT_EQ(names.presetSwitchMutingKey, std::wstring(c.paramKey) + L"\\-1\\Data");
    }
}

TEST(RegistryKeyNames, TheLevelsAboveTheParameterKey)
{
    // These names end in a backslash, unlike the parameter keys, so a further level can be
    // appended directly.
    EXPECT_EQ(GetIOConfigRegKeyName(L"D\\0", L"EFX", L"E", L"AnyOutput"),
              L"Software\\Kestrava\\APO\\D\\0\\EFX\\E\\AnyOutput\\");
    EXPECT_EQ(GetContentTypeRegKeyName(L"D\\0", L"EFX", L"E", L"AnyOutput", L"GlobalProfile", L"Game"),
              L"Software\\Kestrava\\APO\\D\\0\\EFX\\E\\AnyOutput\\GlobalProfile\\Game\\");
    EXPECT_EQ(GetOverrideIOConfigRegKeyName(L"D\\0", L"EFX", L"E", L"AnyOutput"),
              L"Software\\Kestrava\\Overrides\\APO\\D\\0\\EFX\\E\\AnyOutput\\");
    // The legacy layout's I/O configuration key holds its profiles' keys.
    EXPECT_EQ(GetLegacyIOConfigRegKeyName(L"D\\0", L"EFX", L"AnyOutput"),
              L"Software\\Kestrava\\APO\\D\\0\\EFX\\AnyOutput\\");
}
