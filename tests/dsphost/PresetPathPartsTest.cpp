// The parts of a preset path, at the edges of its separators and folders;
// the mirror's own cases over Wine's endpoints are dsphost_mirror_test's.
#include "dsphost/PresetPathParts.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>

TEST(PresetPathParts, FindNoCase)
{
    const std::locale locale = std::locale::classic();
    EXPECT_EQ(FindNoCase("C:\\apo\\0\\Efx\\x", "\\EFX\\", locale), 8);
    EXPECT_EQ(FindNoCase("C:\\EFXX\\", "\\EFX\\", locale), -1);
    EXPECT_EQ(FindNoCase("\\EF", "\\EFX\\", locale), -1);
    EXPECT_EQ(FindNoCase("abc", "", locale), 0);
    EXPECT_EQ(FindNoCase("", "", locale), 0);
}

TEST(PresetPathParts, FoldersAndEndpointIds)
{
    struct Case {
        std::string path;
        const char* apoType;
        int32_t apoTypePosition;
        const char* ioConfig;
        const char* contentType;
        PresetPathEndpointId idResult;
        std::string endpointId;
    };
    const std::string longestId(kMaxPresetPathEndpointIdLength, 'x');
    const Case cases[] = {
        {"", "?FX", -1, "AnyOutput", "AnyContent", PresetPathEndpointId::NoAPOFolder, ""},
        {"\\Preset.bin", "?FX", -1, "AnyOutput", "AnyContent", PresetPathEndpointId::NoAPOFolder, ""},
        {"Music\\Preset.bin", "?FX", -1, "AnyOutput", "AnyContent", PresetPathEndpointId::NoAPOFolder, ""},
        {"\\Music\\Preset.bin", "?FX", -1, "AnyOutput", "Music", PresetPathEndpointId::NoAPOFolder, ""},
        {"\\\\Preset.bin", "?FX", -1, "AnyOutput", "", PresetPathEndpointId::NoAPOFolder, ""},
        // Folders come from above the file, wherever the type folder lies.
        {"C:\\APO\\3\\GFX\\Preset.bin", "GFX", 8, "3", "GFX", PresetPathEndpointId::Found, "3"},
        // The types in their order, not by where they occur.
        {"C:\\APO\\1\\SFX\\EFX\\Preset.bin", "EFX", 12, "SFX", "EFX", PresetPathEndpointId::Found, "1\\SFX"},
        {"C:\\APO\\EFX\\IO\\CT\\Preset.bin", "EFX", 6, "IO", "CT", PresetPathEndpointId::Empty, ""},
        // The last "\APO\" before the type folder; one behind it does not count.
        {"C:\\APO\\a\\APO\\b\\LFX\\APO\\IO\\CT\\p", "LFX", 14, "IO", "CT", PresetPathEndpointId::Found, "b"},
        {"C:\\apo\\b\\MFX\\IO\\CT\\p", "MFX", 8, "IO", "CT", PresetPathEndpointId::NoAPOFolder, ""},
        // Ids up to the bound are taken, a longer one is not.
        {"C:\\APO\\" + longestId + "\\EFX\\IO\\CT\\p", "EFX", 1031, "IO", "CT", PresetPathEndpointId::Found,
         longestId},
        {"C:\\APO\\" + longestId + "y\\EFX\\IO\\CT\\p", "EFX", 1032, "IO", "CT", PresetPathEndpointId::TooLong,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const PresetPathParts parts = ParsePresetPath(c.path, std::locale::classic());
        EXPECT_EQ(parts.apoType, c.apoType);
        EXPECT_EQ(parts.apoTypePosition, c.apoTypePosition);
        EXPECT_EQ(parts.ioConfig, c.ioConfig);
        EXPECT_EQ(parts.contentType, c.contentType);
        std::string id;
        EXPECT_EQ(FindPresetPathEndpointId(c.path, parts.apoTypePosition, id), c.idResult);
        EXPECT_EQ(id, c.endpointId);
    }
}
