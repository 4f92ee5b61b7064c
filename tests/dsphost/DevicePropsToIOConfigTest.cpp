// The I/O configuration name, endpoint index and preset check of an endpoint,
// through the library's export: property sets in a store of the test's own,
// packages placed in the library's folder, and a real endpoint's store under
// Wine with the properties a driver installation writes.
#include "ZVDSPAPI.h"
#include "dsphost/IOConfigPropertyKeys.h"
#include "store/HardwareIDAndSSID.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/store/fixtures/TestAudioDevice.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EndpointSeed.h"
#include "tests/support/LibraryUnderTest.h"
#include "tests/support/PropertyStoreDouble.h"

#include <windows.h>
#include <mmdeviceapi.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace fixture;

namespace {

using DevicePropsToIOConfigFn = const wchar_t*(ITraceFuncCallTarget*, IPropertyStore*, bool*, uint32_t*);

struct Answer {
    // Optional, so that a null result stays distinct from an empty name.
    std::optional<std::wstring> name;
    bool presetFound;
    uint32_t endpointIndex;
};

Answer Ask(IPropertyStore* properties)
{
    // Static, so the library is loaded at the first call and shared by the later ones.
    static LibraryUnderTest library;
    auto* fn = library.Proc<DevicePropsToIOConfigFn>("ZVDSPAPI_DevicePropsToIOConfig");
    EXPECT_NE(fn, nullptr);
    // The starting values are ones the tests do not expect back: a plain "no preset" or "unknown
    // index" passes only if the function really wrote it.
    Answer a{std::nullopt, true, 12345};
    if (!fn)
        return a;
    // The first argument, the trace target, is left null throughout these tests. The name is
    // copied into the answer, so callers do not depend on the lifetime of the returned pointer.
    const wchar_t* name = fn(nullptr, properties, &a.presetFound, &a.endpointIndex);
    if (name)
        a.name = name;
    return a;
}

// Unset values are absent from the store.
struct Props {
    // The order of the fields matters, because the tables fill them by position: {1, 0, 1, 0} is
    // form factor 1, redirect 0, headphone mode 1, speaker mode 0. Fields left off at the end are
    // unset.
    std::optional<ULONG> formFactor;
    std::optional<ULONG> redirect;
    std::optional<ULONG> headphoneMode;
    std::optional<ULONG> speakerMode;
};

void Fill(CPropertyStoreDouble& store, const Props& p)
{
    // Skips unset values, which keeps a missing switch apart from one stored as 0.
    const auto set = [&](const PROPERTYKEY& key, const std::optional<ULONG>& value) {
        if (value)
            store.SetUInt32(key, *value);
    };
    set(PKEY_AudioEndpoint_FormFactor, p.formFactor);
    set(PKEY_ZDDRV_RedirectHeadphone_Enable, p.redirect);
    set(PKEY_ZDDRV_Headphone_Mode, p.headphoneMode);
    set(PKEY_ZDDRV_Internal_Speaker_Mode, p.speakerMode);
}

}  // namespace

TEST(DevicePropsToIOConfig, NamesTheConfigurationByFormFactorAndDriverModes)
{
    // A missing switch does not always act like 0: form factor 1 alone gives AnyOutput, but with
    // speaker mode 0 added it gives LineOut. For form factor 3 with all switches present,
    // headphone mode 1 keeps Headphones; with headphone mode 0, speaker mode 0 gives LineOut and 1
    // gives AnyOutput, whatever the redirect value.
    const struct {
        Props props;
        const wchar_t* name;
    } cases[] = {
        {{0}, L"Network"},
        {{1}, L"AnyOutput"},
        {{2}, L"LineOut"},
        {{3}, L"Headphones"},
        {{4}, L"Microphone"},
        {{5}, L"Headset"},
        {{6}, L"Handset"},
        {{7}, L"Passthrough"},
        {{8}, L"SPDIF"},
        {{9}, L"AudioDisplay"},
        {{10}, L"Unknown"},
        {{12}, L"Unknown"},
        // Speakers: the driver's modes turn them into line out or headphones.
        {{1, 0, 1, 0}, L"Headphones"},
        {{1, std::nullopt, 1, std::nullopt}, L"Headphones"},
        {{1, 0, 0, 0}, L"LineOut"},
        {{1, std::nullopt, std::nullopt, 0}, L"LineOut"},
        {{1, 1, 0, 0}, L"AnyOutput"},
        {{1, 0, 1, 1}, L"AnyOutput"},
        // Headphones: into line out or any output.
        {{3, 1, 0, 1}, L"AnyOutput"},
        {{3, 0, 0, 1}, L"AnyOutput"},
        {{3, 0, 1, 0}, L"Headphones"},
        {{3, 1, 1, 1}, L"Headphones"},
        {{3, 0, 0, 0}, L"LineOut"},
        {{3, 5, 0, 0}, L"LineOut"},
        // Other form factors keep their names.
        {{2, 0, 1, 0}, L"LineOut"},
        {{5, 1, 1, 1}, L"Headset"},
    };
    for (const auto& c : cases) {
        CPropertyStoreDouble store;
        Fill(store, c.props);
        const Answer a = Ask(&store);
        // Stops the test when there is no name, since the next check dereferences it.
        ASSERT_TRUE(a.name) << *c.props.formFactor;
        // In the message, 9 marks a switch that was not set.
        EXPECT_EQ(*a.name, c.name) << "form factor " << *c.props.formFactor << ", modes "
                                   << c.props.redirect.value_or(9) << c.props.headphoneMode.value_or(9)
                                   << c.props.speakerMode.value_or(9);
        // These stores hold no device instance id, so the flag that Ask set to true must come back
        // false.
        EXPECT_FALSE(a.presetFound);
    }
}

TEST(DevicePropsToIOConfig, WithoutAFormFactorThereIsNoName)
{
    CPropertyStoreDouble missing;
    EXPECT_FALSE(Ask(&missing).name);
    CPropertyStoreDouble asText;
    // The text "1" is not converted to a number, so it counts as no form factor at all.
    asText.SetString(PKEY_AudioEndpoint_FormFactor, L"1");
    EXPECT_FALSE(Ask(&asText).name);
    CPropertyStoreDouble failing;
    // A failed read has the same result as a missing property.
    failing.SetFailure(PKEY_AudioEndpoint_FormFactor, E_ACCESSDENIED);
    EXPECT_FALSE(Ask(&failing).name);
    // Even with no store both outputs are written: the flag becomes false and the index
    // 0xFFFFFFFF, the value for unknown.
    const Answer none = Ask(nullptr);
    EXPECT_FALSE(none.name);
    EXPECT_FALSE(none.presetFound);
    EXPECT_EQ(none.endpointIndex, 0xFFFFFFFFu);
    // A driver switch that is not a number is not there.
    CPropertyStoreDouble textSwitch;
    // A numeric headphone mode of 1 would give Headphones here, as a row of the table above shows,
    // so AnyOutput proves that the text was ignored.
    textSwitch.SetUInt32(PKEY_AudioEndpoint_FormFactor, 1).SetString(PKEY_ZDDRV_Headphone_Mode, L"1");
    EXPECT_EQ(*Ask(&textSwitch).name, L"AnyOutput");
}

TEST(DevicePropsToIOConfig, TheEndpointIndexComesFromItsPropertyOrTheJack)
{
    // The listed jack types differ in their first group alone, so the rows spell out that group
    // and share the rest.
    const wchar_t* const tail = L"-F70F-11D0-B917-00A0C9223196}";
    // The first row has both properties, and its jack would give 1, so the 4 shows that the index
    // property wins. The lower-case row still gives 6, so letter case does not count. A
    // well-formed GUID that is not in the list ends as unknown, just like text that is no GUID or
    // a missing jack type.
    const struct {
        std::optional<ULONG> index;
        std::wstring jack;
        uint32_t expected;
    } cases[] = {
        {4, L"{DFF21CE2" + std::wstring(tail), 4},
        {std::nullopt, L"{DFF21CE1" + std::wstring(tail), 0},
        {std::nullopt, L"{DFF21CE2" + std::wstring(tail), 1},
        {std::nullopt, L"{DFF21FE3" + std::wstring(tail), 2},
        {std::nullopt, L"{DFF21DE5" + std::wstring(tail), 3},
        {std::nullopt, L"{DFF21CE6" + std::wstring(tail), 4},
        {std::nullopt, L"{DFF21DE1" + std::wstring(tail), 5},
        {std::nullopt, L"{dff21de2" + std::wstring(tail), 6},
        {std::nullopt, L"{DFF21CE3" + std::wstring(tail), 0xFFFFFFFF},
        {std::nullopt, L"headset", 0xFFFFFFFF},
        {std::nullopt, L"", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        CPropertyStoreDouble store;
        store.SetUInt32(PKEY_AudioEndpoint_FormFactor, 5);
        if (c.index)
            store.SetUInt32(PKEY_ZVAPO_EndpointIndex, *c.index);
        // An empty string in the table means that the property is absent, not that it is stored
        // empty.
        if (!c.jack.empty())
            store.SetString(PKEY_AudioEndpoint_JackSubType, c.jack);
        EXPECT_EQ(Ask(&store).endpointIndex, c.expected) << c.jack;
    }
    // An index that is not a number counts as missing.
    CPropertyStoreDouble textIndex;
    // The index would be 3 if the text were converted; 6 comes from the jack type.
    textIndex.SetString(PKEY_ZVAPO_EndpointIndex, L"3").SetString(PKEY_AudioEndpoint_JackSubType,
                                                                  L"{DFF21DE2" + std::wstring(tail));
    EXPECT_EQ(Ask(&textIndex).endpointIndex, 6u);
}

TEST(DevicePropsToIOConfig, FindsAnAnyContentPresetOfTheEFXOrSFXType)
{
    // The store below asks for package 7, endpoint 2, Headphones and AnyContent. Each row that
    // must fail departs from this in one part of the path, so a search that ignored that part
    // would be caught.
    const struct {
        const char* what;
        std::vector<PresetEntry> presets;
        bool found;
    } cases[] = {
        {"EFX", {{"7/2/EFX/Headphones/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}}, true},
        {"SFX only", {{"7/2/SFX/Headphones/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}}, true},
        {"another content type", {{"7/2/EFX/Headphones/Music/Preset.bin", TestAudioDevice::SomePreset()}}, false},
        {"another endpoint", {{"7/1/EFX/Headphones/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}}, false},
        {"another package's only", {{"8/2/EFX/Headphones/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}}, false},
        {"MFX", {{"7/2/MFX/Headphones/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}}, false},
    };
    for (const auto& c : cases) {
        TestAudioDevice device;
        device.Place(c.presets);
        CPropertyStoreDouble store;
        // Form factor 3 without any switch gives the name Headphones, and the index gives the
        // endpoint folder 2.
        store.SetUInt32(PKEY_AudioEndpoint_FormFactor, 3)
            .SetUInt32(PKEY_ZVAPO_EndpointIndex, 2)
            .SetString(PKEY_EndpointHIDKey, device.instanceId);
        const Answer a = Ask(&store);
        EXPECT_EQ(*a.name, L"Headphones") << c.what;
        EXPECT_EQ(a.presetFound, c.found) << c.what;
    }
}

TEST(DevicePropsToIOConfig, AnUnknownEndpointIndexLooksForTheFirstEndpointsPreset)
{
    TestAudioDevice device;
    // The preset lies in the folder of endpoint 0. The answer still reports the index as unknown;
    // the first endpoint stands in for the preset search alone.
    device.Place({{"7/0/EFX/LineOut/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}});
    CPropertyStoreDouble store;
    store.SetUInt32(PKEY_AudioEndpoint_FormFactor, 2)
        .SetString(PKEY_AudioEndpoint_JackSubType, L"not a GUID")
        .SetString(PKEY_EndpointHIDKey, device.instanceId);
    const Answer a = Ask(&store);
    EXPECT_EQ(a.endpointIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(a.presetFound);

    // Without the device instance id no package is looked for.
    CPropertyStoreDouble anonymous;
    // Form factor and index would lead to the same preset as above, so the missing instance id is
    // the sole reason for false.
    anonymous.SetUInt32(PKEY_AudioEndpoint_FormFactor, 2);
    EXPECT_FALSE(Ask(&anonymous).presetFound);
}

namespace {

// Wine keeps an endpoint's properties as values of one registry key; the
// test puts that key back as it found it, so that no seeded property
// outlives the test for the other tests of the prefix.
class RegistryValuesSnapshot {
public:
    explicit RegistryValuesSnapshot(const std::wstring& path) : path(path)
    {
        HKEY key = nullptr;
        // Asks for the 64-bit view whatever the bitness of the test; the destructor must open the
        // same view or it would restore another key.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            return;
        values = Read(key);
        RegCloseKey(key);
    }
    ~RegistryValuesSnapshot()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) !=
            ERROR_SUCCESS)
            return;
        // Read has collected the names before the first deletion, because deleting during an
        // enumeration would shift the indexes. Clearing first also removes values that the test
        // added and that have no saved counterpart.
        for (const Value& now : Read(key))
            RegDeleteValueW(key, now.name.c_str());
        // Each value goes back with its saved type and raw bytes, so none has to be understood
        // here.
        for (const Value& v : values)
            RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        RegCloseKey(key);
    }

private:
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    static std::vector<Value> Read(HKEY key)
    {
        std::vector<Value> read;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // Both lengths are set anew in each round, because RegEnumValueW takes them as buffer
            // sizes and overwrites them with the lengths it found.
            DWORD nameChars = 256;
            DWORD type = 0;
            std::vector<BYTE> data(65536);
            DWORD bytes = static_cast<DWORD>(data.size());
            // The index passes the last value at some point, and the call that fails then ends the
            // loop.
            if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
                break;
            // Cuts the buffer to the bytes received; the destructor writes back data.size() bytes.
            data.resize(bytes);
            read.push_back({std::wstring(name, nameChars), type, std::move(data)});
        }
        return read;
    }
    std::wstring path;
    std::vector<Value> values;
};

}  // namespace

// The store of Wine's render endpoint, seeded after this process's first
// enumeration (which rewrites the device instance id and the form factor).
TEST(DevicePropsToIOConfig, ReadsARealEndpointsSeededProperties)
{
    EndpointSeed seed;
    ASSERT_TRUE(seed.Ok()) << "no render endpoint";
    // An endpoint id has the form {flow part}.{GUID}. Skipping the two characters of "}." leaves
    // the GUID with its braces, which is the name of the registry key.
    const std::wstring guid = seed.Id().substr(seed.Id().find(L"}.") + 2);
    // Has to exist before the first seeded value, or the snapshot would contain it. As a local
    // object it also restores the key when an assertion below leaves the test early.
    RegistryValuesSnapshot restore(L"Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\" + guid +
                                   L"\\Properties");
    TestAudioDevice device;
    // The path spells out the expected answer: endpoint 6 from the jack type and LineOut from the
    // three switches.
    device.Place({{"7/6/SFX/LineOut/AnyContent/Preset.bin", TestAudioDevice::SomePreset()}});
    ASSERT_TRUE(seed.SetString(PKEY_EndpointHIDKey, device.instanceId));
    // Form factor 1 with the three switches at 0 is the table row that turns speakers into
    // LineOut.
    ASSERT_TRUE(seed.SetUInt32(PKEY_AudioEndpoint_FormFactor, 1));
    ASSERT_TRUE(seed.SetString(PKEY_AudioEndpoint_JackSubType, L"{DFF21DE2-F70F-11D0-B917-00A0C9223196}"));
    ASSERT_TRUE(seed.SetUInt32(PKEY_ZDDRV_RedirectHeadphone_Enable, 0));
    ASSERT_TRUE(seed.SetUInt32(PKEY_ZDDRV_Headphone_Mode, 0));
    ASSERT_TRUE(seed.SetUInt32(PKEY_ZDDRV_Internal_Speaker_Mode, 0));

    // Opened after the seeding, and for reading only.
    IPropertyStore* properties = nullptr;
    ASSERT_TRUE(SUCCEEDED(seed.Device()->OpenPropertyStore(STGM_READ, &properties)));
    const Answer a = Ask(properties);
    // Released before the checks, so a failed assertion cannot leak the store; the answer no
    // longer needs it.
    properties->Release();
    ASSERT_TRUE(a.name);
    EXPECT_EQ(*a.name, L"LineOut");
    EXPECT_EQ(a.endpointIndex, 6u);
    EXPECT_TRUE(a.presetFound);
}
