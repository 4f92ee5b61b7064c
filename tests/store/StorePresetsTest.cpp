// The store over its endpoint's presets: the preset loaded into the store,
// the parameter keys of an APO type and the listings of content types and
// I/O configurations, from a package of the test's own or the preset folder.
#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"

#include "tests/store/StoreTestSupport.h"
#include "tests/store/TempFolder.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// Checks how the store turns presets into registry keys, lists and loaded settings. The fixture
// writes a small package, points the store at it and sets the SSID, device, endpoint and current
// preset that the lookups start from. Tests then change one of these inputs, such as the module
// version or the package path, and compare the complete result. Package entries are package
// number, endpoint index, APO type, I/O configuration, content type and file name, joined by
// slashes; the store's own preset path leaves out the package number.
const wchar_t kSSID[] = L"SUBSYS_00000003";
const wchar_t kCurrentPreset[] = L"1/EFX/AnyOutput/AnyContent/Preset.bin";

Bytes Preset(const std::string& engine, std::vector<ParamRecord> records = {})
{
    PresetBinary preset;
    preset.engineName = engine;
    // Eight distinct words, so a test that finds 8 in the last place knows the hash was copied to
    // its end.
    preset.hash = {1, 2, 3, 4, 5, 6, 7, 8};
    preset.records = std::move(records);
    return preset.Build();
}

// Package 3 serves the test's SSID; package 4 another one.
Bytes Package()
{
    // Every entry shares the same content, because the listings depend on paths; the engine "E"
    // shows up in the keys as a level of its own.
    const Bytes preset = Preset("E");
    return PresetPackage({{3, "SUBSYS_00000003"}, {4, "SUBSYS_00000004"}},
                         {{"3/1/EFX/AnyOutput/AnyContent/Preset.bin", preset},
                          {"3/1/EFX/AnyOutput/Movie/Preset.bin", preset},
                          {"3/1/EFX/AnyOutput/Voice/Preset.bin", preset},
                          {"3/1/EFX/AnyOutput/Game/Preset.bin", preset},
                          {"3/1/EFX/AnyOutput/Off/Preset.bin", preset},
                          {"3/1/EFX/AnyOutput/Night/Preset.bin", preset},
                          {"3/1/EFX/Speakers/AnyContent/Preset.bin", preset},
                          {"3/0/EFX/Headphones/AnyContent/Preset.bin", preset},
                          {"3/1/SFX/AnyOutput/AnyContent/Preset.bin", preset},
                          {"3/x.BIN", preset},
                          {"3/Readme.txt", preset},
                          {"4/1/EFX/Other/AnyContent/Preset.bin", preset}})
        .Build();
}

// Also checks that each entry's index equals its position, so each list passed through here is
// verified to be numbered from 0 without gaps.
std::vector<std::wstring> Texts(const string_array<indexed_wstring>& list)
{
    std::vector<std::wstring> texts;
    for (const auto& entry : list) {
        EXPECT_EQ(entry.index, static_cast<int>(texts.size()));
        texts.push_back(entry.text);
    }
    return texts;
}

// Copies the names before giving the list back, since the strings belong to the store's
// allocation. They are narrow text; the cast only satisfies the parameter type of the free
// function. Lists of I/O configurations are returned the same way.
std::vector<std::string> TakeList(CAPOPresetFileBase& store, uint32_t count, char** list)
{
    std::vector<std::string> names(list, list + count);
    store.FreeContentTypes(static_cast<int>(count), reinterpret_cast<wchar_t**>(list));
    return names;
}

class StorePresets : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteBytes(package, Package());
        store->UseRoot(temp.Key());
        store->PresetZipPath.set(package.wstring());
        store->SSID.set(kSSID);
        store->DeviceID.set(L"D");
        // Deliberately an index that no package entry uses (they have 0 and 1), so a key built
        // from the wrong source would show a 5.
        store->EndpointIndex.set(5);
        store->PresetFilePath.set(kCurrentPreset);
        store->APOModuleVersion.set(g_apoVersionEngineLevel);
    }

    // Adds the fixed start and end that expected keys share; the D is the device ID set in SetUp.
    std::wstring Key(const std::wstring& rest) const { return L"Software\\Kestrava\\APO\\D\\" + rest + L"\\Parameters"; }

    TempFolder folder;
    // Uses folder, so it has to be declared after it.
    fs::path package = folder.path / L"ZVAPODAT.TEST.zip";
    TempRegistryKey temp;
    // Declared last so that the store is destroyed first, while its registry root and package file
    // still exist.
    CRefPtr<TestStore> store = MakeTestStore();
};

}  // namespace

TEST_F(StorePresets, ThePackageGivesAKeyPerPresetOfTheAPOTypeAndPerProfile)
{
    string_array<indexed_wstring> keys, entries;
    // Null filters let everything through. Package 3 has six content types under AnyOutput, one
    // preset under Speakers and one under Headphones, which gives 8 keys with a single profile.
    store->GetAllParamRegKeysForAPOType(L"EFX", keys, entries, nullptr, nullptr);
    // The engine level is the current preset's engine; the endpoint index is
    // each entry's, not the store's.
    EXPECT_EQ(Texts(keys), (std::vector<std::wstring>{
                               Key(L"1\\EFX\\E\\AnyOutput\\GlobalProfile\\AnyContent"),
                               Key(L"1\\EFX\\E\\AnyOutput\\GlobalProfile\\Movie"),
                               Key(L"1\\EFX\\E\\AnyOutput\\GlobalProfile\\Voice"),
                               Key(L"1\\EFX\\E\\AnyOutput\\GlobalProfile\\Game"),
                               Key(L"1\\EFX\\E\\AnyOutput\\GlobalProfile\\Off"),
                               Key(L"1\\EFX\\E\\AnyOutput\\GlobalProfile\\Night"),
                               Key(L"1\\EFX\\E\\Speakers\\GlobalProfile\\AnyContent"),
                               Key(L"0\\EFX\\E\\Headphones\\GlobalProfile\\AnyContent"),
                           }));
    // Entries come back without the leading package number, in the same form as the store's
    // current preset path.
    EXPECT_EQ(Texts(entries).front(), kCurrentPreset);
    EXPECT_EQ(Texts(entries).back(), L"0/EFX/Headphones/AnyContent/Preset.bin");
    EXPECT_EQ(entries.size(), 8u) << "the SFX preset, the short name and the text file are left out";
}

TEST_F(StorePresets, LegacyKeysProfilesFromTheRegistryAndFilters)
{
    // The last version before the engine layout, so the keys lose their engine level.
    store->APOModuleVersion.set(PackModuleVersion(2, 0, 7, 73));
    // Profiles are found as subkeys of the I/O configuration key, so there are now two,
    // GlobalProfile and Mine.
    ASSERT_TRUE(temp.SetString(L"IO\\GlobalProfile", L"ProfileAlias", L"Global"));
    ASSERT_TRUE(temp.SetString(L"IO\\Mine", L"ProfileAlias", L"Mine"));
    store->IOConfigRegKeyName.set(L"IO");
    string_array<indexed_wstring> keys, entries;
    // The first filter decides about keys and sees the profile; the second decides about entries
    // and doesn't. They work independently: AnyOutput keys are kept although its entries are
    // dropped.
    store->GetAllParamRegKeysForAPOType(
        L"EFX", keys, entries,
        [](const wchar_t*, const wchar_t* io, const wchar_t* profile, const wchar_t*) {
            // The conditional binds more loosely than ||, so Speakers and Headphones keep every
            // profile and any other configuration drops only Mine.
            return std::wstring(io) == L"Speakers" || std::wstring(io) == L"Headphones" ? true
                                                                                        : std::wstring(profile) != L"Mine";
        },
        [](const wchar_t*, const wchar_t* io, const wchar_t*) { return std::wstring(io) != L"AnyOutput"; });
    const std::vector<std::wstring> texts = Texts(keys);
    // Six AnyOutput presets with one profile each, then Speakers and Headphones with two each.
    ASSERT_EQ(texts.size(), 6u + 2u + 2u);
    EXPECT_EQ(texts[0], Key(L"1\\EFX\\AnyOutput\\GlobalProfile\\AnyContent")) << "no engine level";
    EXPECT_EQ(texts[6], Key(L"1\\EFX\\Speakers\\GlobalProfile\\AnyContent"));
    // Both profiles of a preset follow one another before the next preset starts.
    EXPECT_EQ(texts[7], Key(L"1\\EFX\\Speakers\\Mine\\AnyContent"));
    // An entry appears once per preset, however many profiles it has keys for.
    EXPECT_EQ(Texts(entries), (std::vector<std::wstring>{L"1/EFX/Speakers/AnyContent/Preset.bin",
                                                         L"0/EFX/Headphones/AnyContent/Preset.bin"}));
}

TEST_F(StorePresets, WithoutAPackageForTheSSIDEveryPackageCountsAndTheEngineFallsBack)
{
    // No package carries this SSID, so the 8 matching presets of package 3 are joined by the one
    // of package 4, making 9.
    store->SSID.set(L"SUBSYS_0000000F");
    // Without a current preset there is no engine name to read from one, so the store's own
    // EngineShortName fills that level.
    store->PresetFilePath.set(L"");
    store->EngineShortName.set(L"ZVOWN");
    string_array<indexed_wstring> keys, entries;
    store->GetAllParamRegKeysForAPOType(L"EFX", keys, entries, nullptr, nullptr);
    ASSERT_EQ(keys.size(), 9u);
    EXPECT_EQ(keys[0].text, Key(L"1\\EFX\\ZVOWN\\AnyOutput\\GlobalProfile\\AnyContent"));
    EXPECT_EQ(keys[8].text, Key(L"1\\EFX\\ZVOWN\\Other\\GlobalProfile\\AnyContent"));
}

TEST_F(StorePresets, ThePresetFolderServesAnEndpointWithoutAPackage)
{
    // An APO type of this test's own keeps the fixed folder to itself.
    const std::wstring type = L"T" + std::to_wstring(GetCurrentProcessId());
    // The 5 in this folder is the store's endpoint index from SetUp; with no package entry to
    // supply an index, the store's own is used, in the expected key as well.
    const fs::path base = fs::path(L"C:\\ProgramData\\Kestrava\\APO\\5") / type;
    TempFolder presets(base);
    WriteBytes(base / L"Speakers" / L"Movie" / L"Preset.bin", Preset("E"));
    // A content type folder without a preset file: it yields no key, only the "File doesn't
    // exist." line.
    fs::create_directories(base / L"Speakers" / L"Voice");
    // The empty package path is what sends the listing to the folder.
    store->PresetZipPath.set(L"");
    store->DeviceIDAndEndpointIndex.set(L"D\\5");
    store->EngineShortName.set(L"ZVOWN");
    TraceCapture capture(store->GetTraceTarget());
    string_array<indexed_wstring> keys, entries;
    // A filter that refuses everything would leave the list empty if it were consulted.
    store->GetAllParamRegKeysForAPOType(
        type.c_str(), keys, entries, [](const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return false; },
        nullptr);
    const std::wstring key = Key(L"5\\" + type + L"\\ZVOWN\\Speakers\\GlobalProfile\\Movie");
    EXPECT_EQ(Texts(keys), std::vector<std::wstring>{key}) << "the filters do not apply here";
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(capture.Saw(L"Preset .zip path is empty.\n"));
    EXPECT_TRUE(capture.Saw(L"Found preset with registry path " + key + L".\n"));
    EXPECT_TRUE(capture.Saw(L"File doesn't exist.\n"));

    // There is no folder for index 6. The lists are reused on purpose: the key from the first call
    // must be gone afterwards.
    store->EndpointIndex.set(6);
    store->GetAllParamRegKeysForAPOType(type.c_str(), keys, entries, nullptr, nullptr);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(capture.Saw(L"Directory doesn't exist.\n"));
}

TEST_F(StorePresets, ContentTypesAndIOConfigsOfThePackage)
{
    // Starting values that no correct answer leaves in place, so both outputs must really be
    // written.
    uint32_t count = 99;
    char** list = nullptr;
    ASSERT_EQ(store->GetContentTypes(&count, &list), 1u);
    EXPECT_EQ(TakeList(*store, count, list),
              (std::vector<std::string>{"AnyContent", "Movie", "Voice", "Game", "Off", "Night"}))
        << "the list grows past its first four entries";
    // Six presets lie under AnyOutput, but it is listed once. Headphones is missing because its
    // entry has endpoint index 0, while the current preset has 1.
    ASSERT_EQ(store->GetIOConfigs(&count, &list), 1u);
    EXPECT_EQ(TakeList(*store, count, list), (std::vector<std::string>{"AnyOutput", "Speakers"})) << "each once";

    // A plain preset file's path has no "/" levels: nothing to list.
    store->PresetFilePath.set(L"C:\\ProgramData\\Kestrava\\APO\\1\\EFX\\AnyOutput\\AnyContent\\Preset.bin");
    // Nothing to list is still a success with a count of 0, and the list is handed back all the
    // same.
    ASSERT_EQ(store->GetContentTypes(&count, &list), 1u);
    EXPECT_EQ(count, 0u);
    store->FreeContentTypes(0, reinterpret_cast<wchar_t**>(list));
    // A null list with a count of 0 has to be accepted.
    store->FreeIOConfigs(0, nullptr);
}

TEST_F(StorePresets, LoadingAPresetSwitchesTheEngineAndRecordsVersionAndHash)
{
    int engineChanges = 0;
    // The lambda captures nothing so that it can become a plain function pointer; the counter
    // reaches it through the context.
    const auto counter = property_callback{&engineChanges, nullptr, [](void* context, void*, CallbackCallReason r) {
                                               if (r == CallbackCallReason::ValueChange)
                                                   ++*static_cast<int*>(context);
                                           }};
    // A different engine at the start makes clearing it a change of its own: ZVOLD to empty, then
    // empty to E, two calls in all.
    store->EngineShortName.set(L"ZVOLD");
    add_changing_callback(store->EngineShortName.changing, counter);
    int delivered = 0;
    const PresetParameterSink sink = [&](int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
        ++delivered;
        return true;
    };
    ASSERT_TRUE(store->LoadPreset(kCurrentPreset, kLoadPresetEngine | kLoadPresetParameters, sink));
    EXPECT_EQ(store->EngineShortName.value, L"E");
    EXPECT_EQ(store->EngineConfig.value.Count, 2);
    EXPECT_EQ(engineChanges, 2) << "cleared first, so the name's handlers always run";
    EXPECT_EQ(store->LoadedPresetVersion, kSectionedVersion);
    EXPECT_EQ(store->LoadedPresetHash[7], 8u);
    EXPECT_EQ(delivered, 1) << "the preset's BypassAll";

    // A null sink is fine here because the parameters flag isn't passed.
    ASSERT_TRUE(store->LoadPreset(kCurrentPreset, kLoadPresetEngine, nullptr));
    // The name is compared before it is cleared; clearing without that check would bring the count
    // to 4.
    EXPECT_EQ(engineChanges, 2) << "the same engine again changes nothing";

    store->EngineShortName.set(L"ZVLOCK");
    store->EngineLocked.set(true);
    // Reset only now, because setting the name to ZVLOCK ran the handler as well.
    engineChanges = 0;
    delivered = 0;
    TraceCapture capture(store->GetTraceTarget());
    // A locked engine is no failure: the load succeeds and leaves both engine and parameters as
    // they were.
    ASSERT_TRUE(store->LoadPreset(kCurrentPreset, kLoadPresetEngine | kLoadPresetParameters, sink));
    EXPECT_EQ(store->EngineShortName.value, L"ZVLOCK");
    EXPECT_EQ(engineChanges, 0);
    EXPECT_EQ(delivered, 0) << "a locked engine skips the preset's parameters";
    EXPECT_TRUE(capture.Saw(L"Couldn't change engine to 'E' because it's locked to 'ZVLOCK'\n"));
    // The store belongs to the fixture and outlives this function, so the handler must come off
    // before the local counter does.
    remove_changing_callback(store->EngineShortName.changing, counter);

    char entry[CAPOPresetFiles::kEntryNameBytes];
    uint32_t size = 0;
    // The caller passes the path without a package number; the SSID selects package 3 and the full
    // entry name is written back.
    EXPECT_TRUE(store->OpenEndpointPresetFile(kCurrentPreset, entry, &size, nullptr));
    EXPECT_STREQ(entry, "3/1/EFX/AnyOutput/AnyContent/Preset.bin");
    EXPECT_FALSE(store->OpenEndpointPresetFile(L"1/EFX/Missing/AnyContent/Preset.bin", entry, &size, nullptr));
}
