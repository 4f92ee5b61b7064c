// In a prefix of its own, with the "legacy" APO module installation: the
// APO version follows the prefix's installation, and Wine's render endpoint
// is seeded as a driver installation would seed it (device instance id of a
// test device with a preset package, endpoint index, info line) without any
// other test seeing the seeds.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/EndpointIndexLookup.h"
#include "controlapi/EndpointPropertyKeys.h"
#include "dsphost/IOConfigPropertyKeys.h"
#include "store/EndpointPropertyKeys.h"
#include "store/HardwareIDAndSSID.h"
#include "store/ModuleFileVersion.h"
#include "store/ModuleVersions.h"

#include "tests/store/fixtures/TestAudioDevice.h"
#include "tests/support/EndpointSeed.h"
#include "tests/support/TempRegistryKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixture::TestAudioDevice;

namespace {
// Also the second folder level in the preset package: an index of 3 finds its preset under
// "7/3/...", and one placed under "7/4/..." does not count for this endpoint.
constexpr ULONG kEndpointIndex = 3;

class SeededRenderEndpoint : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a working seed the property writes below have no endpoint to go to, so the
        // set-up ends here.
        ASSERT_TRUE(render.Ok());
        device.Place({{"7/3/EFX/AnyOutput/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}});
        ASSERT_TRUE(render.SetString(PKEY_EndpointHIDKey, device.instanceId));
        ASSERT_TRUE(render.SetUInt32(PKEY_AudioEndpoint_FormFactor, 1));
        ASSERT_TRUE(render.SetUInt32(PKEY_ZVAPO_EndpointIndex, kEndpointIndex));
        ASSERT_TRUE(render.SetString(PKEY_AudioEndpoint_InfoLine, L"Speakers"));
        ASSERT_NE(api = ZVAPOCOMAPI_InitializeAPIEx(0), nullptr);
    }
    void TearDown() override { ZVAPOCOMAPI_FreeAPI(api); }

    // Lists both flows in every device state and tells whether the seeded endpoint is among them.
    // The total goes to listedCount when the caller passes one.
    bool RenderListed(int presetOnly, size_t* listedCount = nullptr)
    {
        unsigned count = 0;
        wchar_t** ids = nullptr;
        EXPECT_EQ(ZVAPOCOMAPI_GetEndpointIDsEx(api, &count, &ids, 2, DEVICE_STATEMASK_ALL, presetOnly, nullptr), 1);
        bool listed = false;
        for (unsigned i = 0; i < count; ++i)
            listed = listed || render.Id() == ids[i];
        if (listedCount)
            *listedCount = count;
        // Freed only after the comparison and the count, because the loop reads the strings in
        // place.
        ZVAPOCOMAPI_FreeEndpointIDs(api, static_cast<int>(count), ids);
        return listed;
    }

    EndpointSeed render;
    TestAudioDevice device;
    void* api = nullptr;
};
}

TEST(LegacyAPOPrefix, TheAPOVersionIsThePrefixsInstallation)
{
    uint16_t parts[4] = {};
    EXPECT_EQ(GetAPOAndThisModuleVersion(nullptr, nullptr, parts), PackModuleVersion(2, 0, 7, 73));
}

TEST_F(SeededRenderEndpoint, TheMakersUSBEndpointsAreListedOnlyWithTheirPresets)
{
    struct Case {
        const wchar_t* infoLine;
        int presetOnly;
        bool listed;
    };
    // A marker for one of the USB drivers turns the plain list around: the endpoint is hidden
    // there and appears only when presets are asked for. The upper-case text is no marker, so that
    // endpoint counts as an ordinary one.
    const Case cases[] = {
        {L"Speakers", 0, true},
        {L"Speakers", 1, true},
        {L"@%SystemRoot%\\System32\\drivers\\ktusbaudio.sysfx,#1", 0, false},
        {L"@%SystemRoot%\\System32\\drivers\\ktusbaudio.sysfx,#1", 1, true},
        {L"ktusb2audio.sysfx", 0, false},
        {L"ktusb2audio.sysfx", 1, true},
        {L"KTUSBAUDIO.SYSFX", 0, true},
    };
    for (const Case& c : cases) {
        // Rewritten while the context is live; each listing is expected to follow the info line as
        // it stands then.
        ASSERT_TRUE(render.SetString(PKEY_AudioEndpoint_InfoLine, c.infoLine));
        size_t count = 0;
        EXPECT_EQ(RenderListed(c.presetOnly, &count), c.listed) << c.infoLine << L", presetOnly " << c.presetOnly;
        // The capture endpoint has no preset: listed only in plain lists.
        EXPECT_EQ(count, (c.listed ? 1u : 0u) + (c.presetOnly ? 0u : 1u)) << c.infoLine;
    }
}

TEST_F(SeededRenderEndpoint, AnEndpointWithoutItsPresetIsLeftOutOfThePresetList)
{
    // The endpoint keeps index 3 while the package now offers a preset for 4 only, so the preset
    // list has to leave it out.
    device.Place({{"7/4/EFX/AnyOutput/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}});
    EXPECT_FALSE(RenderListed(1));
    EXPECT_TRUE(RenderListed(0));
}

TEST_F(SeededRenderEndpoint, HasPresetAnswersPerEndpoint)
{
    unsigned count = 0;
    wchar_t** ids = nullptr;
    ASSERT_EQ(ZVAPOCOMAPI_GetEndpointIDs(api, &count, &ids, 1, DEVICE_STATEMASK_ALL, nullptr), 1);
    // Guards the ids[0] below, which an empty list would not have.
    ASSERT_EQ(count, 1u);
    // Copied, because the array is freed on the next line and the id is needed further down.
    const std::wstring capture = ids[0];
    ZVAPOCOMAPI_FreeEndpointIDs(api, static_cast<int>(count), ids);

    // -1 is neither answer, so a 1 afterwards proves that the output was written.
    int hasPreset = -1;
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointHasPreset(api, render.Id().c_str(), &hasPreset), 1);
    EXPECT_EQ(hasPreset, 1);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointHasPreset(api, capture.c_str(), &hasPreset), 1);
    EXPECT_EQ(hasPreset, 0);
    // The answer may be left out: a null output still gives success.
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointHasPreset(api, render.Id().c_str(), nullptr), 1);
    hasPreset = -1;
    // A well-formed id that no endpoint has. This call and the one with a null id must both fail
    // and leave hasPreset at -1.
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointHasPreset(api, L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}",
                                               &hasPreset),
              0);
    EXPECT_EQ(ZVAPOCOMAPI_GetEndpointHasPreset(api, nullptr, &hasPreset), 0);
    EXPECT_EQ(hasPreset, -1);
}

TEST_F(SeededRenderEndpoint, TheEndpointIndexFindsTheRenderEndpoint)
{
    auto& context = *static_cast<ZVAPOCOMAPI_APIContext*>(api);
    std::wstring id;
    EXPECT_EQ(EndpointIndexToEndpointID(context, kEndpointIndex, id), S_OK);
    EXPECT_EQ(id, render.Id());
    std::wstring none;
    // No endpoint has index 4, so the lookup fails and leaves the id text empty.
    EXPECT_EQ(EndpointIndexToEndpointID(context, kEndpointIndex + 1, none), E_FAIL);
    EXPECT_TRUE(none.empty());
}

// With an APO module older than 2.0.7.74 the user parameters work, but no
// change is ever received; a caller tells so by a configuration poll, which
// gives 0 here, where it reports the current configuration otherwise.
TEST_F(SeededRenderEndpoint, AConfigurationPollOfNothingTellsTheLegacyAPOModule)
{
    fixture::PresetBinary preset;
    preset.version = fixture::kPlainVersion;
    preset.records = {{-1, -2, {{1}}}};
    // Takes the place of the package from SetUp under the same path, this time with a preset built
    // from the single record above.
    device.Place({{"7/3/EFX/AnyOutput/AnyContent/Preset.bin", preset.Build()}});
    ASSERT_TRUE(render.SetUInt32(PKEY_ZVAPO_IsSupported, 1));
    ASSERT_TRUE(render.SetString(PKEY_ZVAPO_PresetZipDir, TestBinFolder()));
    // The part after the first dot names the registry tree. Without a dot, npos + 1 wraps round to
    // 0 and the whole id is kept.
    const std::wstring hardwareId = device.instanceId.substr(device.instanceId.find(L'.') + 1);
    // Declared before the endpoint is opened and held to the end of the test, so it goes only
    // after the endpoint has been freed below.
    const TempRegistryKey tree = TempRegistryKey::Fixed(L"Software\\Kestrava\\APO\\" + hardwareId);
    void* endpoint = ZVAPOCOMAPI_GetEndpoint(api, render.Id().c_str(), 0);
    ASSERT_NE(endpoint, nullptr);
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
    // Shows that the endpoint works as far as parameters go, so the 0 from the poll below is not
    // the result of a failed opening.
    EXPECT_FLOAT_EQ(ZVAPOCOMAPI_GetUserParameter(endpoint, USER_PARAM_ID_POWER_ON), 1.0f);

    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    unsigned size = 0;
    EXPECT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 0, 1), 0);
    EXPECT_EQ(size, 0u);
    // Freed here, ahead of the context that TearDown releases.
    ZVAPOCOMAPI_FreeEndpoint(endpoint);
}
