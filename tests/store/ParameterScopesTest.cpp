// The reach of a parameter write and of a parameter reset: which of the
// parameter keys of an APO type a scope covers, for presets in a package and
// in the preset folder, and that a reset takes each key's own preset.
#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"
#include "store/RegistryKeyNames.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/TempFolder.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kModule = PackModuleVersion(2, 0, 10, 40);

// A key of the tree: I/O configuration, user profile, content type.
using Config = std::tuple<std::wstring, std::wstring, std::wstring>;

// Each preset's value of parameter 5/117 tells which preset a key came from.
const std::map<std::pair<std::wstring, std::wstring>, uint8_t> kPresetValues = {
    {{L"AnyOutput", L"AnyContent"}, 0x11},
    {{L"AnyOutput", L"Movie"}, 0x12},
    {{L"Headphones", L"AnyContent"}, 0x13},
};

// Builds a preset of the engine "E" with a single one-byte value for parameter 117 of component 5.
// The same "E" goes into the key names that UseConfiguration and Key build.
Bytes Preset(uint8_t value)
{
    PresetBinary p;
    p.engineName = "E";
    p.records = {{5, 117, {{value}}}};
    return p.Build();
}

// Crosses the presets with the two profiles: 3 presets times 2 profiles give 6 keys. A preset path
// names no profile, so GlobalProfile and Mine share a preset's value.
std::vector<Config> AllKeys()
{
    std::vector<Config> all;
    for (const auto& [preset, value] : kPresetValues)
        for (const wchar_t* profile : {L"GlobalProfile", L"Mine"})
            all.emplace_back(preset.first, profile, preset.second);
    return all;
}

std::set<Config> AllKeySet()
{
    const std::vector<Config> all = AllKeys();
    return std::set<Config>(all.begin(), all.end());
}

class ParameterScopes : public ::testing::Test {
protected:
    // Writes the package and describes the device, endpoint and APO type to the store.
    // UseConfiguration comes last because it builds key names from APOTypeStr.
    void SetUp() override
    {
        std::vector<PresetEntry> entries;
        for (const auto& [preset, value] : kPresetValues) {
            // The leading 3 is the package index that the SSID map pairs with SUBSYS_00000003, and
            // the 1 matches EndpointIndex. The preset path handed to UseConfiguration below starts
            // at the 1.
            const std::wstring path = L"3/1/EFX/" + preset.first + L"/" + preset.second + L"/Preset.bin";
            entries.push_back({std::string(path.begin(), path.end()), Preset(value)});
        }
        entries.push_back({"3/1/SFX/AnyOutput/AnyContent/Preset.bin", Preset(0x14)});
        WriteBytes(package, PresetPackage({{3, "SUBSYS_00000003"}}, entries).Build());

        store->UseRoot(temp.Key());
        store->PresetZipPath.set(package.wstring());
        store->SSID.set(L"SUBSYS_00000003");
        store->DeviceID.set(L"D");
        store->EndpointIndex.set(1);
        store->APOModuleVersion.set(kModule);
        store->DeviceIDAndEndpointIndex.set(L"D\\1");
        store->APOTypeStr.set(L"EFX");
        UseConfiguration(L"AnyOutput", L"Mine", L"AnyContent", L"1/EFX/AnyOutput/AnyContent/Preset.bin");
    }

    // Makes one configuration the current one; tests call it again after changing the APO type.
    // The ASSERT_TRUE inside returns from this method alone, so the calling test goes on after a
    // failure here.
    void UseConfiguration(const std::wstring& io, const std::wstring& profile, const std::wstring& contentType,
                          const std::wstring& presetPath)
    {
        store->PresetFilePath.set(presetPath);
        store->IOConfigName.set(io);
        store->UserProfileName.set(profile);
        store->ContentTypeName.set(contentType);
        store->EngineShortName.set(L"E");
        // The loop appends a profile name straight to this name, so it must be set first and end
        // in a backslash. The profile keys are made below io alone: scopes 1 and 3 must reach
        // Headphones although SetUp creates nothing there.
        store->IOConfigRegKeyName.set(GetIOConfigRegKeyName(L"D\\1", store->APOTypeStr.value, L"E", io));
        // The user profiles are the subkeys of the I/O configuration's key.
        for (const wchar_t* p : {L"GlobalProfile", L"Mine"})
            ASSERT_TRUE(temp.SetString(store->IOConfigRegKeyName.value + p, L"ProfileAlias", p));
        store->ParamRegKeyName.set(Key({io, profile, contentType}));
    }

    // Uses the APO type the store holds at the moment of the call. After a test changes the type,
    // ValueAt and KeysHolding therefore look below the new type's keys.
    std::wstring Key(const Config& c) const
    {
        return GetParamRegKeyName(L"D\\1", store->APOTypeStr.value, L"E", std::get<0>(c), std::get<1>(c),
                                  std::get<2>(c));
    }

    // Gives nullopt when the value is missing and also when it is not exactly one byte long.
    // KeysHolding relies on that: nullopt equals no byte, so such a key is left out.
    std::optional<uint8_t> ValueAt(const Config& c, const std::wstring& name = L"117") const
    {
        const auto raw = ReadRaw(temp.Key(), Key(c) + L"\\5\\Data", name);
        if (!raw || raw->bytes.size() != 1)
            return std::nullopt;
        return raw->bytes[0];
    }

    // The keys whose 5/117 holds `value`.
    std::set<Config> KeysHolding(uint8_t value, const std::vector<Config>& among = AllKeys()) const
    {
        std::set<Config> found;
        for (const Config& c : among)
            if (ValueAt(c) == value)
                found.insert(c);
        return found;
    }

    bool Set(int32_t scope, uint8_t value, int32_t component = 5, int32_t param = 117, int transient = 0)
    {
        return store->SetParameter(component, param, -1, &value, 1, static_cast<_ZVAPOCOMAPI_ParamScope>(scope),
                                   transient, nullptr, nullptr);
    }

    // The order of these members matters: package is built from folder.path, so folder comes
    // first. Destruction runs backwards, so the store's reference is dropped before the registry
    // key and the folder.
    TempFolder folder;
    fs::path package = folder.path / L"ZVAPODAT.TEST.zip";
    TempRegistryKey temp;
    CRefPtr<TestStore> store = MakeTestStore();
};

// The configuration SetUp selects. These tables are filled at start-up in the order they stand
// here, so this one and kPresetValues must stay above kScopes, whose entry for scope 3 calls
// AllKeySet.
const Config kCurrent{L"AnyOutput", L"Mine", L"AnyContent"};

// What each scope reaches from the configuration AnyOutput / Mine / AnyContent.
const std::vector<std::pair<int32_t, std::set<Config>>> kScopes = {
    {0, {kCurrent}},
    {1,
     {{L"AnyOutput", L"Mine", L"AnyContent"},
      {L"AnyOutput", L"Mine", L"Movie"},
      {L"Headphones", L"Mine", L"AnyContent"}}},
    {2, {{L"AnyOutput", L"Mine", L"AnyContent"}, {L"AnyOutput", L"Mine", L"Movie"}}},
    {3, AllKeySet()},
    {4,
     {{L"AnyOutput", L"Mine", L"AnyContent"},
      {L"AnyOutput", L"Mine", L"Movie"},
      {L"AnyOutput", L"GlobalProfile", L"AnyContent"},
      {L"AnyOutput", L"GlobalProfile", L"Movie"}}},
    {7, {kCurrent}},
};

}  // namespace

TEST_F(ParameterScopes, AWriteReachesTheKeysOfItsScope)
{
    // Scope 1 keeps the profile Mine and goes through the presets; Headphones has no Movie preset,
    // so that makes 3 keys, not 4. Scope 2 also stays within AnyOutput and reaches 2, scope 4 adds
    // the other profile there and reaches 4, and scope 3 reaches the full 6.
    for (const auto& [scope, reached] : kScopes) {
        SCOPED_TRACE(testing::Message() << "scope " << scope);
        // A value of each scope's own shows the keys it reached.
        ASSERT_TRUE(Set(scope, uint8_t(0x70 + scope)));
        // The sets must be equal, so an extra key fails as surely as a missing one. Values left by
        // earlier scopes do no harm, since no two scopes write the same byte.
        EXPECT_EQ(KeysHolding(uint8_t(0x70 + scope)), reached);
    }
}

TEST_F(ParameterScopes, AResetTakesEachKeysOwnPresetInItsScope)
{
    for (const auto& [scope, reached] : kScopes) {
        SCOPED_TRACE(testing::Message() << "scope " << scope);
        // Refills the six keys before each reset, so that a key outside the scope can show it was
        // left alone. With scope 2, AnyOutput/Mine goes back to 0x11 for AnyContent and 0x12 for
        // Movie, while the other four keys keep 0x77.
        ASSERT_TRUE(Set(3, 0x77));
        EXPECT_TRUE(store->ResetParameter(5, 117, scope));
        for (const Config& c : AllKeys()) {
            const uint8_t preset = kPresetValues.at({std::get<0>(c), std::get<2>(c)});
            EXPECT_EQ(ValueAt(c), reached.count(c) ? preset : 0x77);
        }
    }
    // A parameter the presets lack leaves the keys alone.
    ASSERT_TRUE(Set(3, 0x66, 5, 200));
    EXPECT_TRUE(store->ResetParameter(5, 200, 3));
    EXPECT_EQ(ReadRaw(temp.Key(), Key(kCurrent) + L"\\5\\Data", L"200")->bytes, std::vector<uint8_t>{0x66});
}

TEST_F(ParameterScopes, EndpointWideSwitchesTransientsAndKeysThatAreNotThere)
{
    // The auto-preset switch and -40 hold for the whole I/O configuration.
    for (int32_t param : {-35, -40}) {
        // The write asks for the content type scope while AnyContent is current. Finding the value
        // under Movie shows that these two parameters go further than asked.
        uint8_t value = 0x42;
        ASSERT_TRUE(store->SetParameter(-1, param, -1, &value, 1, ZVAPOCOMAPI_ParamScope_ContentType, 0, nullptr,
                                        nullptr));
        const auto movie = ReadRaw(temp.Key(), Key({L"AnyOutput", L"Mine", L"Movie"}) + L"\\-1\\Data",
                                   std::to_wstring(param));
        ASSERT_TRUE(movie) << param;
        EXPECT_EQ(movie->bytes, std::vector<uint8_t>{0x42});
    }

    GUID source{};
    uint64_t time = 0;
    uint8_t value = 0x33;
    // The 1 makes the write transient: it is stored under the name "117," plus the source's ID
    // text, beside the plain name. The scope carries it to Movie as well.
    ASSERT_TRUE(store->SetParameter(5, 117, -1, &value, 1, ZVAPOCOMAPI_ParamScope_IOConfig, 1, &source, &time));
    EXPECT_TRUE(IsEqualGUID(source, store->GetSourceID()));
    EXPECT_NE(time, 0u);
    const std::wstring transientName = L"117," + store->GetSourceIDText();
    EXPECT_EQ(ValueAt({L"AnyOutput", L"Mine", L"Movie"}, transientName), 0x33);
    EXPECT_FALSE(ValueAt({L"AnyOutput", L"Mine", L"Movie"})) << "the stored value keeps its plain name";

    // No preset of the APO type: nothing to reach, nothing written.
    store->APOTypeStr.set(L"LFX");
    // The package holds presets for EFX and SFX, none for LFX. The snapshot covers the whole
    // temporary root, so a stray write below another type's keys would show too.
    const RegistrySnapshot before = Snapshot(temp.Key(), L"");
    EXPECT_FALSE(Set(3, 0x99)) << "a write that reaches no key is no success";
    // The error code is read before the next snapshot, whose registry calls could replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(Snapshot(temp.Key(), L"") == before);

    // No parameter key (a content type without a preset): the write fails
    // instead of landing elsewhere.
    store->ParamRegKeyName.set(L"");
    EXPECT_FALSE(Set(0, 0x98));
}

TEST_F(ParameterScopes, ThePresetFoldersKeysFollowTheScopeToo)
{
    // An APO type of this test's own keeps the fixed folder to itself.
    const std::wstring type = L"T" + std::to_wstring(GetCurrentProcessId()) + L"S";
    // The process ID in the type's name keeps two runs at the same time from sharing a folder
    // below this fixed path.
    const fs::path base = fs::path(L"C:\\ProgramData\\Kestrava\\APO\\1") / type;
    TempFolder presets(base);
    for (const auto& [preset, value] : kPresetValues)
        WriteBytes(base / preset.first / preset.second / L"Preset.bin", Preset(value));
    // The package from SetUp still lies on disk; with its path cleared, the presets have to come
    // from the folder. The type must be set before UseConfiguration, which builds its key names
    // from it.
    store->PresetZipPath.set(L"");
    store->APOTypeStr.set(type);
    UseConfiguration(L"AnyOutput", L"Mine", L"AnyContent", (base / L"AnyOutput\\AnyContent\\Preset.bin").wstring());

    ASSERT_TRUE(Set(2, 0x55));
    EXPECT_EQ(KeysHolding(0x55), (std::set<Config>{{L"AnyOutput", L"Mine", L"AnyContent"},
                                                   {L"AnyOutput", L"Mine", L"Movie"}}));
    ASSERT_TRUE(Set(3, 0x77));
    // Scope 4 covers both profiles of AnyOutput: four keys return to 0x11 or 0x12, and the two
    // Headphones keys keep 0x77.
    EXPECT_TRUE(store->ResetParameter(5, 117, 4));
    for (const Config& c : AllKeys())
        EXPECT_EQ(ValueAt(c), std::get<0>(c) == L"AnyOutput" ? kPresetValues.at({std::get<0>(c), std::get<2>(c)})
                                                             : 0x77);
}

namespace {
// The presets of the fixture's package as entries, the last one for "EFX".
std::vector<PresetEntry> EFXPresetsLast()
{
    // With the SFX preset first, the map's order puts Headphones/AnyContent last. A walk that
    // stops one entry short would then miss the two Headphones keys.
    std::vector<PresetEntry> entries{{"3/1/SFX/AnyOutput/AnyContent/Preset.bin", Preset(0x14)}};
    for (const auto& [preset, value] : kPresetValues) {
        const std::wstring path = L"3/1/EFX/" + preset.first + L"/" + preset.second + L"/Preset.bin";
        entries.push_back({std::string(path.begin(), path.end()), Preset(value)});
    }
    return entries;
}
}  // namespace

TEST_F(ParameterScopes, TheWalkOfThePackageStartsBehindTheMapsWhateverTheyHold)
{
    // A first entry that is not the SSID map: the look-up of the package
    // index stops early, and the walk must still begin at the third entry
    // and reach the last one.
    ZipArchive zip;
    // Built by hand to control the first entries. README.bin and CHIDMAP.bin take the first two
    // places, the SFX preset is the third entry and the EFX presets are entries 4 to 6.
    zip.Add("README.bin", Bytes(8, 0));
    zip.Add("CHIDMAP.bin", CHIDMap({}));
    for (const PresetEntry& entry : EFXPresetsLast())
        zip.Add(entry.first, entry.second);
    WriteBytes(package, zip.Build());
    ASSERT_TRUE(Set(3, 0x61));
    EXPECT_EQ(KeysHolding(0x61), AllKeySet());
}

TEST_F(ParameterScopes, APackageWithoutPresetsLeavesThePresetFolderToLookIn)
{
    const std::wstring type = L"T" + std::to_wstring(GetCurrentProcessId()) + L"W";
    const fs::path base = fs::path(L"C:\\ProgramData\\Kestrava\\APO\\1") / type;
    TempFolder presets(base);
    for (const auto& [preset, value] : kPresetValues)
        WriteBytes(base / preset.first / preset.second / L"Preset.bin", Preset(value));
    store->APOTypeStr.set(type);
    UseConfiguration(L"AnyOutput", L"Mine", L"AnyContent", (base / L"AnyOutput\\AnyContent\\Preset.bin").wstring());

    struct Case {
        const char* what;
        Bytes package;
        const wchar_t* trace;
    };
    // The first package holds two entries and no preset. The second has a preset under index 4,
    // while the SSID map leads to 3. The third is 64 equal bytes, in which no zip end record can
    // be found. In each case the write must still succeed through the folder.
    const Case cases[] = {
        {"two entries", PresetPackage({{3, "SUBSYS_00000003"}}, {}).Build(),
         L"The selected zip archive doesn't contain any preset.\n"},
        {"no preset of the package index", PresetPackage({{3, "SUBSYS_00000003"}}, {{"4/1/X/Y/Z/Preset.bin", Bytes(4, 0)}}).Build(),
         L"No presets found in .zip package.\n"},
        {"no zip archive", Bytes(64, 0x5A), L"Failed to read the end record.\n"},
    };
    // Raised before each write, giving 0x51, 0x52 and 0x53, so that keys still holding an earlier
    // case's value do not count.
    uint8_t value = 0x50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(package, c.package);
        TraceCapture trace(store->GetTraceTarget());
        ASSERT_TRUE(Set(2, ++value));
        EXPECT_EQ(KeysHolding(value), (std::set<Config>{{L"AnyOutput", L"Mine", L"AnyContent"},
                                                        {L"AnyOutput", L"Mine", L"Movie"}}));
        EXPECT_TRUE(trace.Saw(c.trace));
        EXPECT_TRUE(trace.Saw(L"Iterate through all preset files to find existing configs and contents ...\n"));
    }
}

TEST_F(ParameterScopes, AnEntryWithAnEmptyFolderIsNoConfiguration)
{
    // "3/1/EFX//AnyContent": as key levels its I/O configuration would name
    // the engine's key, and its profiles would land right below it.
    std::vector<PresetEntry> entries = EFXPresetsLast();
    entries.push_back({"3/1/EFX//AnyContent/Preset.bin", Preset(0x15)});
    WriteBytes(package, PresetPackage({{3, "SUBSYS_00000003"}}, entries).Build());
    const std::wstring engineKey = L"Software\\Kestrava\\APO\\D\\1\\EFX\\E";
    // Two keys the package does not account for: an I/O configuration it does not list, and a key
    // beside the engine's. Both must outlive the resets at the end.
    ASSERT_TRUE(temp.SetString(engineKey + L"\\Other\\GlobalProfile", L"ProfileAlias", L"kept"));
    ASSERT_TRUE(temp.SetString(L"Software\\Kestrava\\APO\\D\\1\\EFX\\{C0}\\Clients", L"id", L""));

    TraceCapture trace(store->GetTraceTarget());
    ASSERT_TRUE(Set(3, 0x62));
    EXPECT_EQ(KeysHolding(0x62), AllKeySet());
    EXPECT_FALSE(KeyExists(temp.Key(), engineKey + L"\\Mine"));
    EXPECT_FALSE(KeyExists(temp.Key(), engineKey + L"\\GlobalProfile"));
    EXPECT_TRUE(trace.Saw(L"Skipping zip file entry 3/1/EFX//AnyContent/Preset.bin: a folder name is empty.\n"));

    uint32_t count = 0;
    char** list = nullptr;
    ASSERT_EQ(store->GetIOConfigs(&count, &list), 1u);
    // The names are copied into the set before the list is freed. The list holds narrow strings
    // while FreeIOConfigs takes wide ones, hence the cast.
    std::set<std::string> ioConfigs(list, list + count);
    store->FreeIOConfigs(static_cast<int>(count), reinterpret_cast<wchar_t**>(list));
    EXPECT_EQ(ioConfigs, (std::set<std::string>{"AnyOutput", "Headphones"}));

    // The global reset deletes the configurations the package lists, in
    // both layouts, and nothing around them.
    for (const uint64_t module : {kModule, PackModuleVersion(2, 0, 7, 73)}) {
        store->APOModuleVersion.set(module);
        store->ResetParameters(true, false, true, nullptr);
        EXPECT_TRUE(ReadRaw(temp.Key(), engineKey + L"\\Other\\GlobalProfile", L"ProfileAlias"));
        EXPECT_TRUE(KeyExists(temp.Key(), L"Software\\Kestrava\\APO\\D\\1\\EFX\\{C0}\\Clients"));
    }
}

TEST_F(ParameterScopes, AResetThatCannotReadThePresetOrWriteTheKeyFails)
{
    ASSERT_TRUE(Set(0, 0x77));
    // The component's key made volatile: no record can be created below it.
    UseConfiguration(L"Headphones", L"Mine", L"AnyContent", L"1/EFX/Headphones/AnyContent/Preset.bin");
    // Creates the parameter key as an ordinary one first, so that the component's key below it is
    // the only volatile one.
    ASSERT_TRUE(temp.SetString(Key({L"Headphones", L"Mine", L"AnyContent"}), L"Made", L""));
    HKEY volatileKey = nullptr;
    // The volatile option takes effect only when the call creates the key and is ignored for an
    // existing one. Key 5 cannot exist here yet, because the Set above wrote to AnyOutput with
    // scope 0.
    ASSERT_EQ(RegCreateKeyExW(temp.Key(), (Key({L"Headphones", L"Mine", L"AnyContent"}) + L"\\5").c_str(), 0,
                              nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &volatileKey,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileKey);
    // The preset is readable, so it is the write that fails: Windows refuses a permanent subkey,
    // such as Data, below a volatile key.
    EXPECT_FALSE(store->ResetParameter(5, 117, 0)) << "the write failed";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));

    UseConfiguration(L"AnyOutput", L"Mine", L"AnyContent", L"1/EFX/AnyOutput/AnyContent/Preset.bin");
    // Now the key is writable but the package is no zip archive, so there is no preset value to
    // write. The 0x77 from the start must survive.
    WriteBytes(package, Bytes(64, 0x5A));
    EXPECT_FALSE(store->ResetParameter(5, 117, 0)) << "the preset cannot be read";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ValueAt(kCurrent), 0x77);
}

TEST_F(ParameterScopes, TheGlobalResetDeletesTheConfigurationsOfEveryEngine)
{
    // Another engine's tree keeps the user's values and the preset's hash:
    // left alone, it would never be reset.
    const std::wstring apoTypeKey = L"Software\\Kestrava\\APO\\D\\1\\EFX";
    store->APOTypeRegKeyName.set(apoTypeKey);
    const std::wstring otherEngine = GetParamRegKeyName(L"D\\1", L"EFX", L"F", L"AnyOutput", L"GlobalProfile",
                                                        L"AnyContent");
    ASSERT_TRUE(temp.SetBinary(otherEngine + L"\\5\\Data", L"117", "\x55", 1));
    ASSERT_TRUE(temp.SetBinary(otherEngine, L"PresetSHA256", "hash", 4));
    // Beside the engines: the endpoints' configuration keys, and an I/O
    // configuration the package does not list.
    ASSERT_TRUE(temp.SetString(apoTypeKey + L"\\{C0}\\AnyOutput", L"v", L"kept"));
    ASSERT_TRUE(temp.SetString(apoTypeKey + L"\\F\\Other\\GlobalProfile", L"v", L"kept"));
    // Gives the store's own engine a value to lose, so that the reset is seen to cover E as well
    // as F.
    ASSERT_TRUE(Set(0, 0x77));

    EXPECT_TRUE(store->ResetParameters(true, false, true, nullptr));
    // The I/O configuration's key itself must be gone, and with it both the 0x55 and the hash.
    EXPECT_FALSE(KeyExists(temp.Key(), apoTypeKey + L"\\F\\AnyOutput"));
    EXPECT_FALSE(ValueAt(kCurrent));
    EXPECT_TRUE(ReadRaw(temp.Key(), apoTypeKey + L"\\{C0}\\AnyOutput", L"v"));
    EXPECT_TRUE(ReadRaw(temp.Key(), apoTypeKey + L"\\F\\Other\\GlobalProfile", L"v"));
}
