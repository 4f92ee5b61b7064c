// The names around preset packages: the device's hardware id and SSID, the
// package file names searched for, and the paths of an endpoint's preset.
#include "store/DeviceInstanceIDText.h"
#include "store/PresetEntryPaths.h"
#include "store/PresetZipPackageNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The hardware id is the text behind a leading "{...}." prefix. Without the point after the brace
// nothing is cut, so "{no point}HDAUDIO&SUBSYS_1" stays whole. The SSID runs from "SUBSYS_",
// matched with its case and underscore, up to the next separator or the end; "subsys_1234" and a
// bare "SUBSYS" give an empty one.
TEST(DeviceInstanceID, SplitsIntoHardwareIDAndSSID)
{
    const struct {
        const wchar_t* text;
        const wchar_t* hardwareId;
        const wchar_t* ssid;
    } cases[] = {
        {L"{1}.HDAUDIO\\FUNC_01&VEN_1234&DEV_5678&SUBSYS_9ABC0001&REV_1000\\4&1A2B3C&0&0001",
         L"HDAUDIO\\FUNC_01&VEN_1234&DEV_5678&SUBSYS_9ABC0001&REV_1000\\4&1A2B3C&0&0001", L"SUBSYS_9ABC0001"},
        {L"HDAUDIO\\FUNC_01&VEN_1234&DEV_5678&SUBSYS_9ABC0001", L"HDAUDIO\\FUNC_01&VEN_1234&DEV_5678&SUBSYS_9ABC0001",
         L"SUBSYS_9ABC0001"},
        // The nearest separator ends it, whichever it is.
        {L"HDAUDIO\\FUNC_01&SUBSYS_9ABC0001\\4&1A2B3C", L"HDAUDIO\\FUNC_01&SUBSYS_9ABC0001\\4&1A2B3C", L"SUBSYS_9ABC0001"},
        {L"PCI/VEN_1&SUBSYS_00000042/3&11", L"PCI/VEN_1&SUBSYS_00000042/3&11", L"SUBSYS_00000042"},
        {L"{1}.USB\\VID_1234&PID_5678", L"USB\\VID_1234&PID_5678", L""},
        {L"X&subsys_1234", L"X&subsys_1234", L""},
        {L"{1}.&SUBSYS", L"&SUBSYS", L""},
        {L"{no point}HDAUDIO&SUBSYS_1", L"{no point}HDAUDIO&SUBSYS_1", L"SUBSYS_1"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that no result carries over from the case before.
        std::wstring hardwareId, ssid;
        SplitDeviceInstanceID(c.text, hardwareId, ssid);
        EXPECT_EQ(hardwareId, c.hardwareId) << c.text;
        EXPECT_EQ(ssid, c.ssid) << c.text;
    }
}

namespace {

// Collects the names in the order they are tried. Its callback returns false for each, which keeps
// the enumeration going to its end; a null prefix selects the built-in "ZVAPODAT.".
std::vector<std::wstring> Candidates(const std::wstring& folder, const std::wstring& hardwareId,
                                     const wchar_t* prefix = nullptr)
{
    std::vector<std::wstring> names;
    ForEachPresetZipPackageName(folder, hardwareId, prefix, [&](const std::wstring& path, size_t) {
        names.push_back(path);
        return false;
    });
    return names;
}

}  // namespace

TEST(PresetZipPackageNames, AreTriedWholeThenCutAtEachSeparatorInBothForms)
{
    // The backslash of the id becomes a point in both forms, while "&" becomes "-" in the first
    // and stays in the second. Each form gives nine names, cut from the end at "_", "-" or "&",
    // and ".". The last three hold no "&" any more, so they occur in both halves.
    const std::wstring d = L"C:\\Pkg\\ZVAPODAT.HDAUDIO.FUNC_01";
    const std::vector<std::wstring> expected = {
        d + L"-VEN_1234-DEV_5678-SUBSYS_9ABC0001.zip", d + L"-VEN_1234-DEV_5678-SUBSYS.zip",
        d + L"-VEN_1234-DEV_5678.zip", d + L"-VEN_1234-DEV.zip", d + L"-VEN_1234.zip", d + L"-VEN.zip",
        d + L".zip", L"C:\\Pkg\\ZVAPODAT.HDAUDIO.FUNC.zip", L"C:\\Pkg\\ZVAPODAT.HDAUDIO.zip",
        d + L"&VEN_1234&DEV_5678&SUBSYS_9ABC0001.zip", d + L"&VEN_1234&DEV_5678&SUBSYS.zip",
        d + L"&VEN_1234&DEV_5678.zip", d + L"&VEN_1234&DEV.zip", d + L"&VEN_1234.zip", d + L"&VEN.zip",
        d + L".zip", L"C:\\Pkg\\ZVAPODAT.HDAUDIO.FUNC.zip", L"C:\\Pkg\\ZVAPODAT.HDAUDIO.zip",
    };
    EXPECT_EQ(Candidates(L"C:\\Pkg", L"HDAUDIO\\FUNC_01&VEN_1234&DEV_5678&SUBSYS_9ABC0001"), expected);
    // A folder that already ends in a separator gets no second one.
    EXPECT_EQ(Candidates(L"C:\\Pkg\\", L"HDAUDIO\\FUNC_01&VEN_1234&DEV_5678&SUBSYS_9ABC0001"), expected);
}

TEST(PresetZipPackageNames, NoIDNamesAnotherFolder)
{
    // Both slashes of the id turn into points and "?" into "_", so the id can add no folder level;
    // the "_" put in this way is a place to cut as well. With no "&" in the id the two forms are
    // equal, and the same four names come twice.
    const std::vector<std::wstring> oneForm = {L"D:/p/P.a.b.c_d.zip", L"D:/p/P.a.b.c.zip", L"D:/p/P.a.b.zip",
                                               L"D:/p/P.a.zip"};
    std::vector<std::wstring> bothForms = oneForm;
    bothForms.insert(bothForms.end(), oneForm.begin(), oneForm.end());
    EXPECT_EQ(Candidates(L"D:/p/", L"a\\b/c?d", L"P."), bothForms);
    // An empty id yields no name at all, not the bare prefix with its extension.
    EXPECT_TRUE(Candidates(L"C:\\Pkg", L"").empty());
}

TEST(PresetZipPackageNames, TheMatchedLengthIsThatOfTheIDPartInTheName)
{
    std::vector<size_t> lengths;
    // "AB_CD&EF" has 8 characters and its first cut "AB_CD" has 5. Folder, prefix and extension do
    // not count. Returning true at 5 ends the search, so neither "AB" nor the second form follows.
    ForEachPresetZipPackageName(L"F", L"AB_CD&EF", nullptr, [&](const std::wstring&, size_t length) {
        lengths.push_back(length);
        return length == 5;
    });
    EXPECT_EQ(lengths, (std::vector<size_t>{8, 5}));
}

TEST(PresetZipPackageNames, StayBelow2048CharactersWithTheExtension)
{
    // Folder, separator and "ZVAPODAT." take 2000 + 1 + 9 characters and ".zip" takes 4, which
    // leaves 33 of the id's 102 within 2047. A folder of 2040 already reaches 2050 before the id
    // starts.
    const std::wstring folder(2000, L'f');
    const std::vector<std::wstring> names = Candidates(folder, std::wstring(100, L'a') + L"_b");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front().size(), 2047u);
    EXPECT_TRUE(Candidates(std::wstring(2040, L'f'), L"id").empty()) << "no room for an id";
}

TEST(PresetEntryPaths, NameThePresetOfAnEndpoint)
{
    EXPECT_EQ(GetPresetZipEntryPath(3, L"EFX", L"AnyOutput", L"AnyContent"), L"3/EFX/AnyOutput/AnyContent/Preset.bin");
    // An index of 0xFFFFFFFF is written as folder 0, here and in the file path below.
    EXPECT_EQ(GetPresetZipEntryPath(0xFFFFFFFF, L"SFX", L"Headphones", L"Music"), L"0/SFX/Headphones/Music/Preset.bin");
    EXPECT_EQ(GetPresetFilePath(0xFFFFFFFF, L"MFX", L"LineOut", L"Movie"),
              L"C:\\ProgramData\\Kestrava\\APO\\0\\MFX\\LineOut\\Movie\\Preset.bin");
    EXPECT_EQ(GetPresetFilePath(12, L"EFX", L"AnyOutput", L"AnyContent"),
              L"C:\\ProgramData\\Kestrava\\APO\\12\\EFX\\AnyOutput\\AnyContent\\Preset.bin");
}

TEST(PresetEntryPaths, GiveTheFoldersOfAnEntryName)
{
    // Levels are counted from the end: the content type stands right before the file name, the IO
    // config before that. A folder counts if a "/" precedes it, so "Headphones/Music/Preset.bin"
    // gives Music but no IO config. Backslashes do not separate.
    const struct {
        const char* name;
        const char* contentType;
        const char* ioConfig;
    } cases[] = {
        {"1/0/EFX/AnyOutput/AnyContent/Preset.bin", "AnyContent", "AnyOutput"},
        {"0/EFX/Headphones/Music/Preset.bin", "Music", "Headphones"},
        {"Headphones/Music/Preset.bin", "Music", ""},
        {"Music/Preset.bin", "", ""},
        {"C:\\ProgramData\\Kestrava\\APO\\0\\EFX\\LineOut\\Movie\\Preset.bin", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPresetEntryContentType(c.name), c.contentType) << c.name;
        EXPECT_EQ(GetPresetEntryIOConfig(c.name), c.ioConfig) << c.name;
    }
}
