/*
 * Checks, by exact string comparison, the registry key names that the name builders make from a
 * device, an APO type, an engine, an I/O configuration, a profile and a content type. The tests
 * are pure string work: no registry key is opened, so they share no state and can run in any
 * order. The engine layout has a level for the engine that the legacy layout leaves out, and
 * override names sit under a tree of their own without a profile level. A level that cannot be
 * used makes a builder return an empty string instead of a shortened path.
 */
#include "store/RegistryKeyNames.h"

#include <gtest/gtest.h>

#include <string>

TEST(RegistryKeyNames, DeviceIDAndEndpointIndexSpanTwoLevels)
{
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"ABC", 2), L"ABC\\2");
    // A negative index counts as 0, so -1 and 0 name the same key.
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"ABC", -1), L"ABC\\0");
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"ABC", 0), L"ABC\\0");
    // Backslashes already in the device id are kept, so the index is the last level, however many
    // the id spans.
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"HDAUDIO\\FUNC_01", 13), L"HDAUDIO\\FUNC_01\\13");
    // Without a device id the index is dropped too: "\3" would start with an empty level.
    EXPECT_EQ(MakeDeviceIDAndEndpointIndex(L"", 3), L"");
}

TEST(RegistryKeyNames, ParameterKeysByLayoutAPOTypeIOConfigProfileAndContentType)
{
    // The first five fields are inputs and the last three the expected names; the device "D\1" and
    // the engine "E" are the same for each row.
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
    // The legacy rows expect no E level and an empty user profile key, although the engine is
    // still passed in. Override names skip the profile: in the third row Headphones\Mine\Movie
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
    };
    for (const Case& c : cases) {
        const ParamRegKeyNames names =
            MakeParamRegKeyNames(c.engineLayout, L"D\\1", c.apoType, L"E", c.ioConfig, c.profile, c.contentType);
        EXPECT_EQ(names.paramKey, c.paramKey);
        EXPECT_EQ(names.userProfileKey, c.userProfileKey);
        EXPECT_EQ(names.overrideParamKey, c.overrideKey);
        // Component -1's values lie below the parameter key, in the same component\Data form as
        // other components.
        EXPECT_EQ(names.presetSwitchMutingKey, std::wstring(c.paramKey) + L"\\-1\\Data");
    }
}

// An empty level reads as the key above it, so a path with one would name
// another tree: every builder refuses it, and a level holding a backslash.
TEST(RegistryKeyNames, NoNameIsBuiltFromAnEmptyOrSplitLevel)
{
    struct Case {
        const wchar_t* devIdx;
        const wchar_t* apoType;
        const wchar_t* engine;
        const wchar_t* ioConfig;
        const wchar_t* profile;
        const wchar_t* contentType;
    };
    // Each row spoils one level and keeps the rest valid, so a failure points at that level. The
    // trace counts rows from 0: case 2 has a doubled backslash inside the device id, case 5 an
    // empty engine.
    const Case cases[] = {
        {L"", L"EFX", L"E", L"AnyOutput", L"GlobalProfile", L"AnyContent"},
        {L"D\\", L"EFX", L"E", L"AnyOutput", L"GlobalProfile", L"AnyContent"},
        {L"D\\\\1", L"EFX", L"E", L"AnyOutput", L"GlobalProfile", L"AnyContent"},
        {L"\\1", L"EFX", L"E", L"AnyOutput", L"GlobalProfile", L"AnyContent"},
        {L"D\\1", L"", L"E", L"AnyOutput", L"GlobalProfile", L"AnyContent"},
        {L"D\\1", L"EFX", L"", L"AnyOutput", L"GlobalProfile", L"AnyContent"},
        {L"D\\1", L"EFX", L"E", L"", L"GlobalProfile", L"AnyContent"},
        {L"D\\1", L"EFX", L"E", L"Any\\Output", L"GlobalProfile", L"AnyContent"},
        {L"D\\1", L"EFX", L"E", L"AnyOutput", L"", L"AnyContent"},
        {L"D\\1", L"EFX", L"E", L"AnyOutput", L"..\\x", L"AnyContent"},
        {L"D\\1", L"EFX", L"E", L"AnyOutput", L"GlobalProfile", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        for (bool engineLayout : {true, false}) {
            // The legacy layout has no engine level.
            if (!engineLayout && *c.engine == L'\0')
                continue;
            const ParamRegKeyNames names = MakeParamRegKeyNames(engineLayout, c.devIdx, c.apoType, c.engine,
                                                                c.ioConfig, c.profile, c.contentType);
            EXPECT_EQ(names.paramKey, L"");
            EXPECT_EQ(names.presetSwitchMutingKey, L"");
            // With the profile "..\x" the override name must still be built; with "GlobalProfile"
            // another level is the bad one, so it must be empty.
            EXPECT_EQ(names.overrideParamKey.empty(), IsKeyLevel(c.profile)) << "it has no profile level";
        }
        // This name has an engine level, so it is checked outside the layout loop and also covers
        // the empty engine skipped there.
        EXPECT_EQ(GetContentTypeRegKeyName(c.devIdx, c.apoType, c.engine, c.ioConfig, c.profile, c.contentType), L"");
    }
    EXPECT_EQ(GetIOConfigRegKeyName(L"D\\1", L"EFX", L"E", L""), L"");
    EXPECT_EQ(GetUserProfileRegKeyName(L"D\\1", L"EFX", L"E", L"", L"GlobalProfile"), L"");
    EXPECT_EQ(GetLegacyIOConfigRegKeyName(L"D\\1", L"EFX", L""), L"");
    EXPECT_EQ(GetOverrideIOConfigRegKeyName(L"D\\1", L"EFX", L"", L"AnyOutput"), L"");
    EXPECT_EQ(GetOverrideParamRegKeyName(L"D\\1", L"EFX", L"E", L"AnyOutput", L""), L"");
    EXPECT_EQ(GetLegacyOverrideParamRegKeyName(L"D\\1", L"EFX", L"AnyOutput", L""), L"");
    EXPECT_EQ(GetUserProfileRegKeyName(L"HDAUDIO\\FUNC_01\\0", L"EFX", L"E", L"AnyOutput", L"P"),
              L"Software\\Kestrava\\APO\\HDAUDIO\\FUNC_01\\0\\EFX\\E\\AnyOutput\\P\\")
        << "the device id may span levels of its own";
}

// These names end in a backslash, unlike the parameter key, so a further level can be appended
// directly: the content type key plus "Parameters" gives the engine layout's parameter key.
TEST(RegistryKeyNames, TheLevelsAboveTheParameterKey)
{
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
