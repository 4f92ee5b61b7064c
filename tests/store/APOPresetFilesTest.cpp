// The store's preset-file operations over real files: packages, plain
// preset files and folders of them, the package search by hardware id in
// its three folders, and the hardware id of an endpoint's property store.
#include "store/APOPresetFiles.h"
#include "store/FindPresetZipPackage.h"
#include "store/BinaryFileSource.h"
#include "store/HardwareIDAndSSID.h"
#include "store/PresetPackageEntries.h"
#include "tests/store/TempFolder.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/store/fixtures/RecordingTraceSink.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PropertyStoreDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// The path as a caller gives it, without the leading package index: with an SSID that the id map
// gives index 2, it leads to the entry "2/" followed by this text.
const wchar_t kEntryPath[] = L"0/EFX/AnyOutput/AnyContent/Preset.bin";

// A file placed for one test and removed afterwards.
struct PlacedFile {
    fs::path path;
    PlacedFile(fs::path where, const Bytes& bytes) : path(std::move(where))
    {
        // EXPECT, because an ASSERT returns from its function with an expression, which a
        // constructor may not do. A failed write therefore marks the test as failed, and the test
        // runs on.
        EXPECT_TRUE(WriteBytes(path, bytes)) << path;
    }
    ~PlacedFile()
    {
        // With an error code passed, remove does not throw on a file it cannot delete; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

// Entry names are narrow UTF-8 strings, so an expected path is converted the same way before the
// comparison: U+00E9 becomes the two bytes C3 A9, whatever the system's code page.
std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Reads from where the source stands, without a seek, so a file handed out must already be placed
// at its first data byte. The result shrinks to the bytes actually read, so a short read shows as
// a difference in the comparison.
Bytes ReadAll(IByteSource& file, uint32_t size)
{
    Bytes data(size);
    data.resize(file.Read(data.data(), data.size()));
    return data;
}

// A small preset with one record. The component number is the only thing that varies, so presets
// of different numbers differ in their bytes, and a loaded value tells which preset it came from.
PresetBinary Preset(int32_t component)
{
    PresetBinary p;
    p.version = kPlainVersion;
    p.records = {{component, 1, {{1}, {2, 2}}}};
    return p;
}

}  // namespace

TEST(APOPresetFiles, OpensTheSSIDsPresetInAPackage)
{
    TempFolder folder;
    const Bytes preset = Preset(4).Build();
    const fs::path package = folder.path / L"ZVAPODAT.TEST.zip";
    // Both SSIDs have a preset at the same path below their index, with different content
    // (components 3 and 4). A selection that ignored the SSID would return the wrong bytes, not
    // just the wrong name.
    ASSERT_TRUE(WriteBytes(package, PresetPackage({{1, "SUBSYS_00000001"}, {2, "SUBSYS_00000002"}},
                                                  {{"1/0/EFX/AnyOutput/AnyContent/Preset.bin", Preset(3).Build()},
                                                   {"2/0/EFX/AnyOutput/AnyContent/Preset.bin", preset}})
                                        .Build()));
    char entryName[CAPOPresetFiles::kEntryNameBytes];
    uint32_t size = 0;
    int32_t index = 0;
    const SharedByteSource file = CAPOPresetFiles::OpenPresetFile(nullptr, package.c_str(), kEntryPath,
                                                                  L"SUBSYS_00000002", entryName, &size, &index);
    ASSERT_TRUE(file);
    EXPECT_STREQ(entryName, "2/0/EFX/AnyOutput/AnyContent/Preset.bin");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(size, preset.size());
    // The package stays open for the file handed out.
    EXPECT_EQ(ReadAll(*file, size), preset);

    // The SSID is known here, but no entry of its package lies under "0/SFX/", so the result is
    // empty. The three outputs may be null.
    EXPECT_FALSE(CAPOPresetFiles::OpenPresetFile(nullptr, package.c_str(), L"0/SFX/", L"SUBSYS_00000002", nullptr,
                                                 nullptr, nullptr));
    PresetFileInfoList files;
    EXPECT_FALSE(CAPOPresetFiles::_OpenPresetFiles(nullptr, (folder.path / L"missing.zip").c_str(), kEntryPath,
                                                   nullptr, files));
}

TEST(APOPresetFiles, OpensAPlainFileOrEveryFileOfAFolder)
{
    TempFolder folder;
    const Bytes first = Preset(1).Build();
    // A name outside ASCII, so that the expected entry name also checks the conversion to UTF-8.
    ASSERT_TRUE(WriteBytes(folder.path / L"pr\u00e9set.bin", first));
    // Five bytes that are no preset: opening a folder lists its files without judging their
    // content.
    ASSERT_TRUE(WriteBytes(folder.path / L"other.bin", Bytes(5, 1)));
    fs::create_directory(folder.path / L"subfolder");

    PresetFileInfoList files;
    const fs::path plain = folder.path / L"pr\u00e9set.bin";
    // Without a package the path names a file on disk, and the SSID given has no part in finding
    // it. The whole file is the preset, hence offset 0 and package index 0.
    ASSERT_TRUE(CAPOPresetFiles::_OpenPresetFiles(nullptr, nullptr, plain.c_str(), L"SUBSYS_1", files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->dataOffset, 0);
    EXPECT_EQ(files[0]->size, first.size());
    EXPECT_EQ(files[0]->packageIndex, 0);
    EXPECT_EQ(files[0]->entryName, Utf8(plain));
    EXPECT_EQ(ReadAll(*files[0]->file, files[0]->size), first);

    // The sub-folder fails to open as a file and is left out.
    ASSERT_TRUE(CAPOPresetFiles::_OpenPresetFiles(nullptr, L"", folder.path.c_str(), nullptr, files));
    // The list still held the one file of the call before; a count of two shows that each call
    // replaces the content and does not append to it.
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> names = {files[0]->entryName, files[1]->entryName};
    // The order in which a folder gives its files is not fixed, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{Utf8(folder.path / L"other.bin"), Utf8(plain)}));

    // A path to a file that does not exist still succeeds, with an empty list, so a caller has to
    // look at the list as well as the result. Only an empty or null path is refused outright.
    EXPECT_TRUE(CAPOPresetFiles::_OpenPresetFiles(nullptr, nullptr, (folder.path / L"none.bin").c_str(), nullptr, files));
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(CAPOPresetFiles::_OpenPresetFiles(nullptr, nullptr, L"", nullptr, files));
    EXPECT_FALSE(CAPOPresetFiles::_OpenPresetFiles(nullptr, nullptr, nullptr, nullptr, files));
}

TEST(APOPresetFiles, LoadsAPresetFromAPackageOrAPlainFile)
{
    TempFolder folder;
    PresetBinary preset = Preset(6);
    // Eight different numbers, so that the first one read back cannot be mistaken for another word
    // of the hash.
    preset.hash = {9, 8, 7, 6, 5, 4, 3, 2};
    const fs::path package = folder.path / L"ZVAPODAT.TEST.zip";
    const fs::path plain = folder.path / L"Preset.bin";
    ASSERT_TRUE(WriteBytes(
        package, PresetPackage({{5, "SUBSYS_5"}}, {{"5/0/EFX/AnyOutput/AnyContent/Preset.bin", preset.Build()}}).Build()));
    ASSERT_TRUE(WriteBytes(plain, preset.Build()));

    // The same preset bytes are reached once through a package and once as a plain file; every
    // expectation in the loop has to hold for both.
    const struct {
        const wchar_t* zip;
        const wchar_t* path;
    } places[] = {{package.c_str(), kEntryPath}, {nullptr, plain.c_str()}};
    for (const auto& place : places) {
        uint32_t version = 0;
        uint32_t hash[8] = {};
        std::wstring engine;
        std::vector<std::pair<int32_t, int32_t>> values;
        const bool ok = CAPOPresetFiles::_LoadPreset(
            nullptr, &version, place.zip, place.path, L"SUBSYS_5", kLoadPresetEngine | kLoadPresetParameters,
            [&](const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* name, bool&) {
                engine = name;
                EXPECT_EQ(config.Size, 60);
            },
            [&](int32_t component, int32_t param, int32_t, const uint8_t*, int32_t) {
                values.emplace_back(component, param);
                return true;
            },
            false, hash);
        EXPECT_TRUE(ok) << place.path;
        EXPECT_EQ(version, kPlainVersion);
        EXPECT_EQ(hash[0], 9u);
        EXPECT_EQ(engine, L"ZVPLLS");
        // The order counts: first parameters 1 and 2 of the record's component 6, then the pair
        // (-1, -18), which is delivered although the record set up above does not hold it.
        EXPECT_EQ(values, (std::vector<std::pair<int32_t, int32_t>>{{6, 1}, {6, 2}, {-1, -18}})) << place.path;
    }
    // A value that no preset here carries: if it is still 7 afterwards, the load stopped at the
    // missing entry before any version was written.
    uint32_t version = 7;
    EXPECT_FALSE(CAPOPresetFiles::_LoadPreset(nullptr, &version, package.c_str(), L"0/SFX/", L"SUBSYS_5",
                                              kLoadPresetParameters, nullptr, nullptr, false, nullptr));
    EXPECT_EQ(version, 7u) << "not reached";
}

// The store's walk of a package for its parameter keys: the presets behind
// the two id maps, whatever the first entries hold, and no walk at all of a
// package without presets or of one that cannot be read.
TEST(APOPresetFiles, APackagesPresetEntriesAreWalkedFromBehindTheMaps)
{
    TempFolder folder;
    const fs::path path = folder.path / L"ZVAPODAT.TEST.zip";
    const std::vector<PresetEntry> presets = {{"5/0/EFX/AnyOutput/AnyContent/Preset.bin", Bytes(40, 0)},
                                              {"5/0/EFX//Music/Preset.bin", Bytes(40, 0)},
                                              {"5/0/EFX/AnyOutput/Music/Preset.bin", Bytes(40, 0)}};
    // Here README.bin stands where the id map belongs and maps no SSID, yet all three presets are
    // expected: the walk skips the first two entries by position, not by name or content.
    ZipArchive misnamed;
    misnamed.Add("README.bin", Bytes(8, 0));
    misnamed.Add("CHIDMAP.bin", CHIDMap({}));
    for (const PresetEntry& preset : presets)
        misnamed.Add(preset.first, preset.second);
    const std::vector<std::string> all = {presets[0].first, presets[1].first, presets[2].first};
    struct Case {
        const char* what;
        Bytes package;
        bool walked;
        std::vector<std::string> names;
        // The message the walk has to leave in the trace, or null where none is checked.
        const wchar_t* trace;
    };
    const Case cases[] = {
        {"the maps, then the presets", PresetPackage({{1, "SUBSYS_1"}, {5, "SUBSYS_5"}}, presets).Build(), true, all,
         nullptr},
        {"a first entry that is no map", misnamed.Build(), true, all, nullptr},
        {"two entries", PresetPackage({{5, "SUBSYS_5"}}, {}).Build(), false, {},
         L"The selected zip archive doesn't contain any preset.\n"},
        {"no zip archive", Bytes(64, 0x5A), false, {}, L"Failed to read the end record.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteBytes(path, c.package));
        DWORD error = 0;
        // Belongs to one round of the loop, so it is released before the next round writes another
        // package to the same path.
        const SharedByteSource file = OpenBinaryFileForRead(path.c_str(), error);
        ASSERT_TRUE(file);
        CRecordingTraceSink trace;
        std::vector<std::string> names;
        EXPECT_EQ(ListPackagePresetEntries(&trace, file, "SUBSYS_5", names), c.walked);
        EXPECT_EQ(names, c.names);
        if (c.trace) {
            EXPECT_TRUE(trace.Has(c.trace));
        }
    }
    // The levels of a name; an empty folder stays an empty level, which the
    // store then skips.
    PresetEntryLevels levels;
    // Splitting at each slash gives six levels: "5", "0", "EFX", "", "Music" and "Preset.bin".
    // Dropping the empty one would move "Music" into the place of ioConfig.
    ASSERT_TRUE(SplitPresetEntryLevels(L"5/0/EFX//Music/Preset.bin", levels));
    EXPECT_EQ(levels.package, L"5");
    EXPECT_EQ(levels.endpointIndex, L"0");
    EXPECT_EQ(levels.apoType, L"EFX");
    EXPECT_EQ(levels.ioConfig, L"");
    EXPECT_EQ(levels.contentType, L"Music");
    EXPECT_EQ(levels.file, L"Preset.bin");
    // Two levels are too few for a preset's name, so the split fails.
    EXPECT_FALSE(SplitPresetEntryLevels(L"5/x.bin", levels));

    DWORD error = 0;
    EXPECT_FALSE(OpenBinaryFileForRead((folder.path / L"missing.zip").c_str(), error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

namespace {

// A hardware id no other test uses, and its package's file name in its
// first form cut behind the given level.
struct TestDevice {
    // Has to stay above hardwareId: members are initialised in the order of their declaration, and
    // the id is built from this one.
    std::wstring vendor = UniqueName().substr(1, 8);
    std::wstring hardwareId = L"ZVTEST\\FUNC_01&VEN_" + vendor + L"&DEV_0001&SUBSYS_12340001";
};

}  // namespace

TEST(FindPresetZipPackage, LooksInTheGivenFolderThisLibrarysFolderAndTheSystemFolder)
{
    TestDevice device;
    TempFolder given;
    // The id turned into a file name: the backslash becomes a dot, each "&" a hyphen, and the last
    // level, SUBSYS_12340001, is cut off.
    const std::wstring name = L"ZVAPODAT.ZVTEST.FUNC_01-VEN_" + device.vendor + L"-DEV_0001.zip";
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    std::wstring matched;

    EXPECT_EQ(FindPresetZipPackage(given.path.wstring(), device.hardwareId, matched, nullptr), L"");
    EXPECT_EQ(matched, L"");
    {
        // Placed from the last folder searched to the first, each file while the earlier ones
        // still exist, so every new result shows that its place takes precedence.
        PlacedFile inSystem(fs::path(system) / name, Bytes{1});
        EXPECT_EQ(FindPresetZipPackage(given.path.wstring(), device.hardwareId, matched, nullptr),
                  (fs::path(system) / name).wstring());
        EXPECT_EQ(matched, L"ZVTEST\\FUNC_01&VEN_" + device.vendor + L"&DEV_0001");
        // This library's folder (here the test's own) comes before it.
        PlacedFile inLibrary(fs::path(TestBinFolder()) / name, Bytes{1});
        EXPECT_EQ(FindPresetZipPackage(given.path.wstring(), device.hardwareId, matched, nullptr),
                  TestBinFolder() + name);
        // The given folder before both, and a longer name before a shorter one.
        PlacedFile shorter(given.path / (L"ZVAPODAT.ZVTEST.FUNC_01-VEN_" + device.vendor + L".zip"), Bytes{1});
        EXPECT_EQ(FindPresetZipPackage(given.path.wstring(), device.hardwareId, matched, nullptr),
                  shorter.path.wstring());
        // Ends in "-DEV" without its number: the id is also cut at an underscore, not only at "&",
        // and the matched id then ends in "&DEV".
        PlacedFile longer(given.path / (L"ZVAPODAT.ZVTEST.FUNC_01-VEN_" + device.vendor + L"-DEV.zip"), Bytes{1});
        EXPECT_EQ(FindPresetZipPackage(given.path.wstring(), device.hardwareId, matched, nullptr),
                  longer.path.wstring());
        EXPECT_EQ(matched, L"ZVTEST\\FUNC_01&VEN_" + device.vendor + L"&DEV");
    }
    // The form with "&" kept, under a prefix of the caller's.
    PlacedFile kept(given.path / (L"P.ZVTEST.FUNC_01&VEN_" + device.vendor + L".zip"), Bytes{1});
    EXPECT_EQ(FindPresetZipPackage(given.path.wstring(), device.hardwareId, matched, L"P."), kept.path.wstring());
    // A folder of the package's name is no package.
    fs::create_directory(given.path / name);
    EXPECT_EQ(FindPresetZipPackage(given.path.wstring(), device.hardwareId, matched, nullptr), L"");
}

TEST(HardwareIDAndSSID, AreReadFromTheDeviceInstanceIDProperty)
{
    const std::wstring id = L"{1}.HDAUDIO\\FUNC_01&VEN_1234&DEV_5678&SUBSYS_9ABC0001&REV_1000\\4&1A2B3C&0&0001";
    // The property may hold the id as a BSTR or as a plain wide string; both have to give the same
    // result.
    for (const bool asBstr : {false, true}) {
        CPropertyStoreDouble store;
        if (asBstr)
            store.SetBstr(PKEY_EndpointHIDKey, id);
        else
            store.SetString(PKEY_EndpointHIDKey, id);
        std::wstring hardwareId, ssid;
        ASSERT_TRUE(GetHardwareIDAndSSID(&store, hardwareId, ssid)) << asBstr;
        // The first four characters, "{1}.", are dropped; the rest stays whole, with the revision
        // and the instance part behind the second backslash. The SSID is the SUBSYS level alone.
        EXPECT_EQ(hardwareId, id.substr(4));
        EXPECT_EQ(ssid, L"SUBSYS_9ABC0001");
    }
    // Marker texts shared by all the failing reads below: a missing value, a number, an empty
    // string, a store that returns an error, and no store. The last check shows that none of them
    // touched the outputs.
    std::wstring hardwareId = L"kept", ssid = L"kept";
    CPropertyStoreDouble missing;
    EXPECT_FALSE(GetHardwareIDAndSSID(&missing, hardwareId, ssid));
    CPropertyStoreDouble number;
    number.SetUInt32(PKEY_EndpointHIDKey, 5);
    EXPECT_FALSE(GetHardwareIDAndSSID(&number, hardwareId, ssid));
    CPropertyStoreDouble empty;
    empty.SetString(PKEY_EndpointHIDKey, L"");
    EXPECT_FALSE(GetHardwareIDAndSSID(&empty, hardwareId, ssid));
    CPropertyStoreDouble failing;
    failing.SetFailure(PKEY_EndpointHIDKey, E_ACCESSDENIED);
    EXPECT_FALSE(GetHardwareIDAndSSID(&failing, hardwareId, ssid));
    EXPECT_FALSE(GetHardwareIDAndSSID(nullptr, hardwareId, ssid));
    EXPECT_EQ(hardwareId + ssid, L"keptkept") << "failures leave the outputs";
}
