// Writes the fuzzers' seed corpus: well-formed packages, maps and presets
// from the fixture writer, one file each, below the given folder.
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/store/fixtures/WriteBytes.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// The fixture that exercises several records at once: component 3 gets parameters 10 (two bytes)
// and 11 (one byte), since each further value in a record takes the next parameter number, and
// component 5 gets one value of 40 bytes.
PresetBinary Sectioned()
{
    PresetBinary p;
    p.hash = {1, 2, 3, 4, 5, 6, 7, 8};
    p.records = {{3, 10, {{1, 2}, {3}}}, {-1, -18, {{1}}}, {5, 0, {Bytes(40, 7)}}};
    return p;
}

// Same records and hash as Sectioned; only the version differs, so the two seeds lead the reader
// down different layouts with the same content.
PresetBinary Plain()
{
    PresetBinary p = Sectioned();
    p.version = kPlainVersion;
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const char entry[] = "0/EFX/AnyOutput/AnyContent/Preset.bin";

    const fs::path zip = root / "zip_package";
    // Index 2 belongs to SUBSYS_9ABC0001, the id the package fuzzer asks for, so its selection
    // finds a preset at once.
    WriteBytes(zip / "by-ssid.zip",
               PresetPackage({{1, "SUBSYS_00000001"}, {2, "SUBSYS_9ABC0001"}},
                             {{std::string("1/") + entry, Plain().Build()},
                              {std::string("2/") + entry, Sectioned().Build()},
                              {"2/0/EFX/AnyOutput/Music/Preset.bin", Plain().Build()}})
                   .Build());
    // The id map knows only index 4 while the preset lies under 1/. Entry 1, the second of the two
    // maps ahead of the presets, is then overwritten with a CHID map, which has to happen before
    // Build lays out the bytes.
    ZipArchive unknown = PresetPackage({{4, "SUBSYS_4"}}, {{std::string("1/") + entry, Sectioned().Build()}});
    unknown.entries[1].data = CHIDMap({{1, {{1, "chid-one"}}}});
    unknown.comment = "package";
    WriteBytes(zip / "ssid-unknown.zip", unknown.Build());
    WriteBytes(zip / "no-presets.zip", PresetPackage({{1, "SUBSYS_1"}}, {}).Build());

    const fs::path maps = root / "id_maps";
    WriteBytes(maps / "ids.bin", IDMapBody({{3, "SUBSYS_00000001"}, {7, "SUBSYS_00000002"}}, 24));
    WriteBytes(maps / "chid.bin", CHIDMap({{11, {{1, "chid-a"}}}, {12, {{2, "chid-b"}, {3, "chid-c"}}}}));

    const fs::path presets = root / "preset_binary";
    // The first byte is the fuzzer's choice of load flags.
    WriteBytes(presets / "sectioned.bin", Concat({Bytes{3}, Sectioned().Build()}));
    // 3 | 16 is 19: the low three bits give load flags 3, bit 3 is clear so parameters stay
    // enabled, and bit 4 turns forceBypassAll on.
    WriteBytes(presets / "plain.bin", Concat({Bytes{3 | 16}, Plain().Build()}));
    WriteBytes(presets / "hash-only.bin", Concat({Bytes{4}, Plain().Build()}));
    return 0;
}
