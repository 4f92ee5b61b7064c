// Preset packages: the id maps, the package index of a subsystem id, and the
// selection of preset entries, over packages built by the fixture writer.
#include "store/PresetPackageIndex.h"
#include "store/PresetZipSelection.h"
#include "store/ZipIDMap.h"
#include "tests/support/AllocationProbe.h"
#include "tests/store/fixtures/MemoryByteSource.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/store/fixtures/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixture;

namespace {

// Holds no package level: tests put "1/" or "2/" before it to name an entry and pass it bare as
// the preset path.
const char kEntryPath[] = "0/EFX/AnyOutput/AnyContent/Preset.bin";

struct MapRead {
    bool ok;
    ZipIDMap map;
};

// The cursor spans all of bytes, so the vector's size is the entry size that counts are checked
// against. The source ends with this call and callers look at the map afterwards, so the map must
// own its values and text.
MapRead ReadIDMap(const Bytes& bytes)
{
    CMemoryByteSource source(bytes);
    CEntryCursor data(source, 0, static_cast<uint32_t>(bytes.size()));
    MapRead r{};
    r.ok = ReadZipIDMap(data, r.map);
    return r;
}

bool ReadCHID(const Bytes& bytes, ZipCHIDMap& map)
{
    CMemoryByteSource source(bytes);
    CEntryCursor data(source, 0, static_cast<uint32_t>(bytes.size()));
    return ReadCHIDMap(data, map);
}

}  // namespace

TEST(ZipIDMaps, ReadRecordsOfTheirSize)
{
    const MapRead r = ReadIDMap(IDMapBody({{3, "SUBSYS_00000001"}, {7, "SUBSYS_00000002"}}, 24));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.map.recordSize, 24u);
    ASSERT_EQ(r.map.Count(), 2u);
    EXPECT_EQ(r.map.values[1], 7u);
    // A 24-byte record is a 4-byte id and 20 bytes of text. The name has 15 characters, so Text
    // has to give the whole field with its 5 zero bytes, not stop at the first zero.
    EXPECT_EQ(r.map.Text(1), std::string("SUBSYS_00000002") + std::string(5, '\0'));

    ZipCHIDMap chid;
    ASSERT_TRUE(ReadCHID(CHIDMap({{11, {{1, "chid-a"}}}, {12, {{2, "chid-b"}, {3, "chid-c"}}}}), chid));
    ASSERT_EQ(chid.groups.size(), 2u);
    EXPECT_EQ(chid.groups[1].key, 12u);
    EXPECT_EQ(chid.groups[1].count, 2u);
    // Ids of all groups lie in one flat list in group order: key 11 gives 1, key 12 gives 2 and 3.
    EXPECT_EQ(chid.values, (std::vector<uint32_t>{1, 2, 3}));
}

// Counts and sizes are checked against the entry before anything is
// allocated from them; sizes below 4 and products that overflow 32 bits fail.
TEST(ZipIDMaps, CountsAndSizesThatOverrunTheEntryFail)
{
    const Bytes one = IDMapBody({{1, "SUBSYS_1"}}, 16);
    // The words are the count, the record size, then the records. 0x40000001 records of 4 bytes
    // are 0x100000004 bytes, which is 4 in 32 bits, and exactly 4 bytes follow, so a wrapped
    // product would fit. Size 3 with count 0 needs no bytes and must still fail.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"record size 3", U32s({1, 3, 0})},
        {"record size 0", U32s({1, 0})},
        {"record size 3 without records", U32s({0, 3})},
        {"count beyond the entry", U32s({0xFFFFFFFF, 36})},
        {"count times size wraps to 4", Concat({U32s({0x40000001, 4}), U32s({9})})},
        {"one byte short", Bytes(one.begin(), one.end() - 1)},
        {"no record size", U32s({1})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadIDMap(c.bytes).ok) << c.what;

    ZipCHIDMap chid;
    EXPECT_FALSE(ReadCHID(Concat({Bytes(8, 0), U32s({0x7FFFFFFF})}), chid)) << "group count";
    Bytes badGroup = CHIDMap({{1, {{1, "x"}}}});
    // Leading bytes, group count, key and record count take 8 + 4 + 4 + 4 = 20 bytes, so the low
    // byte of the record size lies at 20. Two is below the least size of 4.
    badGroup[20] = 2;  // the group's record size
    EXPECT_FALSE(ReadCHID(badGroup, chid)) << "group map";
    EXPECT_FALSE(ReadCHID(Bytes(7, 0), chid)) << "header";
}

// A map takes no more memory than its records take in the entry, however
// small the records: a crafted package cannot make a read allocate a multiple
// of its size.
TEST(ZipIDMaps, TakeNoMoreMemoryThanTheirBytes)
{
    const uint32_t count = 100000;
    Bytes smallRecords = U32s({count, 4});
    smallRecords.resize(smallRecords.size() + size_t{count} * 4, 1);
    Bytes emptyGroups = Concat({Bytes(8, 0), U32s({count})});
    for (uint32_t i = 0; i < count; ++i) {
        // Key, record count 0 and record size 4 are 12 bytes, which leaves about 12 bytes of
        // memory for each group kept.
        const Bytes group = U32s({i, 0, 4});
        emptyGroups.insert(emptyGroups.end(), group.begin(), group.end());
    }
    Bytes oneRecordGroups = Concat({Bytes(8, 0), U32s({count})});
    for (uint32_t i = 0; i < count; ++i) {
        // One group is 16 bytes here, and its record is an id without text. What is kept for the
        // group and for the id must fit in those 16 bytes together.
        const Bytes group = U32s({i, 1, 4, i});
        oneRecordGroups.insert(oneRecordGroups.end(), group.begin(), group.end());
    }
    const struct {
        const char* what;
        const Bytes& bytes;
        // The map lives inside the function, so its allocations fall into the probe's span. Each
        // function also checks a count, so a read that succeeds but keeps nothing can't pass.
        bool (*read)(CEntryCursor&);
    } cases[] = {
        {"id map of 4-byte records", smallRecords, [](CEntryCursor& data) {
             ZipIDMap map;
             return ReadZipIDMap(data, map) && map.Count() == 100000;
         }},
        {"CHID map of empty groups", emptyGroups, [](CEntryCursor& data) {
             ZipCHIDMap map;
             return ReadCHIDMap(data, map) && map.groups.size() == 100000;
         }},
        {"CHID map of one-record groups", oneRecordGroups, [](CEntryCursor& data) {
             ZipCHIDMap map;
             return ReadCHIDMap(data, map) && map.values.size() == 100000 && map.values[99999] == 99999;
         }},
    };
    for (const auto& c : cases) {
        CMemoryByteSource source(c.bytes);
        CEntryCursor data(source, 0, static_cast<uint32_t>(c.bytes.size()));
        // Starts behind the source and the cursor; moved up, it would charge the map for whatever
        // these allocate.
        const AllocationCount allocated;
        EXPECT_TRUE(c.read(data)) << c.what;
        EXPECT_LE(allocated.Bytes(), c.bytes.size()) << c.what;
    }
}

namespace {

struct IndexResult {
    int32_t index;
    CRecordingTraceSink trace;
    std::wstring reason;
    int32_t positionAfter;
    // Computed from the archive, not read: 2 * 46 + 11 + 11 = 114 bytes behind the start of the
    // directory, 11 being the length of SSIDMAP.bin and of CHIDMAP.bin. It holds while these two
    // headers carry no extra field or comment.
    int32_t thirdHeader;
};

// The search gets no offset and works from the reader's position, so the Seek to the first central
// header has to come before it.
IndexResult PackageIndex(const ZipArchive& zip, const char* ssid)
{
    IndexResult r{};
    const SharedByteSource file = MemorySource(zip.Build());
    ZipFileReader reader(file);
    reader.Seek(zip.End().centralDirectoryOffset, SeekOrigin::Begin);
    const wchar_t* reason = nullptr;
    r.index = GetPresetPackageIndexBySubSysID(&r.trace, reader, ssid, reason);
    r.reason = reason ? reason : L"(null)";
    r.positionAfter = reader.Tell();
    // Where the third header begins: behind two headers of 46 bytes and their names.
    r.thirdHeader = static_cast<int32_t>(zip.End().centralDirectoryOffset + 2 * 46 + 11 + 11);
    return r;
}

}  // namespace

TEST(PresetPackageIndex, TheFirstRecordThatBeginsWithTheSSIDGivesTheIndex)
{
    // Text fields of 12 bytes.
    const ZipArchive zip =
        PresetPackage({{4, "SUBSYS_1"}, {5, "SUBSYS_12345"}, {6, "subsys_77"}, {9, "SUBSYS_7"}}, {}, 16);
    // SUBSYS_12345 fills the 12-byte text with no zero behind it. SUBSYS_1 begins both the first
    // and the second record and gets 4 by order; SUBSYS_123 is longer than the first record's
    // text, passes it and gets 5.
    const struct {
        const char* ssid;
        int32_t index;
    } cases[] = {
        {"SUBSYS_1", 4},      // the first record equal to it
        {"SUBSYS_123", 5},    // a record that begins with it
        {"SUBSYS_77", -1},    // differs only in letter case
        {"SUBSYS_7", 9},
        {"SUBSYS_12345", -1},    // as long as the text field: never matches
        {"SUBSYS_1234567", -1},  // longer than the text field
        {"SUBSYS_9", -1},
    };
    for (const auto& c : cases) {
        IndexResult r = PackageIndex(zip, c.ssid);
        EXPECT_EQ(r.index, c.index) << c.ssid;
        // Found or not, the search ends behind both map headers, where a caller can go on to the
        // presets. This archive has no presets, so the place is the end of its headers.
        EXPECT_EQ(r.positionAfter, r.thirdHeader) << c.ssid << ": left at the third header";
        if (c.index != -1) {
            EXPECT_TRUE(r.trace.Has(L"Found preset package with index " + std::to_wstring(c.index) + L" for SSID " +
                                    std::wstring(c.ssid, c.ssid + std::strlen(c.ssid)) + L".\n"))
                << c.ssid;
        } else {
            EXPECT_TRUE(r.trace.Has(L"CHIDs listed in zip archive don't match this unit.\n")) << c.ssid;
        }
    }
}

TEST(PresetPackageIndex, MapsThatCannotBeReadGiveNoIndex)
{
    const auto package = [](auto change) {
        ZipArchive zip = PresetPackage({{1, "SUBSYS_1"}}, {{std::string("1/") + kEntryPath, Bytes(40, 0)}});
        change(zip);
        return zip;
    };
    const struct {
        const char* what;
        ZipArchive zip;
        // The trace line tells the cases apart, since the index is -1 in all of them. The
        // overrunning SSID map claims 1000 * 36 = 36000 bytes and has none; method 8 is deflate,
        // which the map read must turn down.
        const wchar_t* line;
    } cases[] = {
        {"first entry misnamed", package([](ZipArchive& z) { z.entries[0].name = "SSIDMAP.BIN"; }),
         L"Invalid name of first zip entry, must be 'SSIDMAP.bin'.\n"},
        {"second entry misnamed", package([](ZipArchive& z) { z.entries[1].name = "CHIDS.bin"; }),
         L"Invalid name of second zip entry, must be 'CHIDMAP.bin'.\n"},
        {"first header damaged", package([](ZipArchive& z) { z.entries[0].centralSignature = 0; }),
         L"Failed to access 'SSIDMAP.bin'file, reason: Zip file signature is not valid..\n"},
        {"second header damaged", package([](ZipArchive& z) { z.entries[1].centralSignature = 0; }),
         L"Failed to access 'CHIDMAP.bin'file, reason: Zip file signature is not valid..\n"},
        {"SSID map overruns its entry",
         package([](ZipArchive& z) { z.entries[0].data = Concat({Bytes(8, 0), U32s({1000, 36})}); }),
         L"Failed to init SSIDMap from zip archive.\n"},
        {"SSID map compressed", package([](ZipArchive& z) { z.entries[0].method = 8; }),
         L"Failed to init SSIDMap from zip archive.\n"},
        {"CHID map overruns its entry",
         package([](ZipArchive& z) { z.entries[1].data = Concat({Bytes(8, 0), U32s({5})}); }),
         L"Failed to init CHIDMap from zip archive.\n"},
    };
    for (const auto& c : cases) {
        IndexResult r = PackageIndex(c.zip, "SUBSYS_2");
        EXPECT_EQ(r.index, -1) << c.what;
        EXPECT_TRUE(r.trace.Has(c.line)) << c.what;
    }
    // Even the intact archive lacks this SSID, so an index of -1 alone proves nothing. This
    // control run traces a line of its own, which ties the lines above to the changes.
    IndexResult intact = PackageIndex(package([](ZipArchive&) {}), "SUBSYS_2");
    EXPECT_TRUE(intact.trace.Has(L"Zip archive doesn't contain preset package for SSID = SUBSYS_2.\n"));
}

namespace {

struct Selection {
    bool ok;
    PresetFileInfoList files;
    CRecordingTraceSink trace;

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& f : files)
            names.push_back(f->entryName);
        return names;
    }
};

Selection Select(const Bytes& package, const char* presetPath, const char* ssid)
{
    Selection s{};
    s.ok = SelectPresetZipEntries(&s.trace, MemorySource(package), presetPath, ssid, s.files);
    return s;
}

// Works from the info alone after Select has returned, so the info's file must still be usable
// then. A short read shrinks the buffer and shows up as a difference in length.
Bytes ReadEntry(const CPresetFileInfo& info)
{
    Bytes data(info.size);
    info.file->Seek(info.dataOffset, SeekOrigin::Begin);
    data.resize(info.file->Read(data.data(), data.size()));
    return data;
}

std::string Package(int index)
{
    return std::to_string(index) + "/";
}

}  // namespace

TEST(PresetZipSelection, TheSSIDsPackageGivesItsEntry)
{
    // Sixteen bytes against 8 in the two other presets, so size and content both tell which entry
    // was taken. One of the others has the right path in package 1, the other lies in package 2
    // under another output.
    const Bytes preset = U32s({0x00100002, 1, 2, 3});
    const ZipArchive zip = PresetPackage(
        {{1, "SUBSYS_00000001"}, {2, "SUBSYS_9ABC0001"}},
        {{Package(1) + kEntryPath, U32s({0x00100002, 9})}, {Package(2) + kEntryPath, preset},
         {Package(2) + "0/EFX/Headphones/AnyContent/Preset.bin", U32s({0x00100002, 8})}});
    Selection s = Select(zip.Build(), kEntryPath, "SUBSYS_9ABC0001");
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.Names(), std::vector<std::string>{Package(2) + kEntryPath});
    EXPECT_EQ(s.files[0]->packageIndex, 2);
    EXPECT_EQ(s.files[0]->size, preset.size());
    EXPECT_EQ(ReadEntry(*s.files[0]), preset);
    EXPECT_TRUE(s.trace.Has(L"Package index = 2.\n"));
    EXPECT_TRUE(s.trace.Has(L"Searching for preset package with path '2/0/EFX/AnyOutput/AnyContent/Preset.bin' ...\n"));
    EXPECT_TRUE(s.trace.Has(L"Found preset binary '2/0/EFX/AnyOutput/AnyContent/Preset.bin', selecting it.\n"));
}

// With an SSID that the maps lack, no package index is found and the path
// behind each name's package level is compared, whatever the package.
TEST(PresetZipSelection, AnSSIDTheMapsLackFindsNoPackageAndComparesBehindThePackageLevel)
{
    const ZipArchive zip = PresetPackage({{1, "SUBSYS_00000001"}},
                                         {{Package(1) + "0/SFX/AnyOutput/AnyContent/Preset.bin", Bytes(40, 1)},
                                          {Package(1) + kEntryPath, Bytes(40, 2)}});
    Selection s = Select(zip.Build(), kEntryPath, "SUBSYS_FFFF0000");
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.trace.Has(L"Package index = -1.\n"));
    ASSERT_EQ(s.Names(), std::vector<std::string>{Package(1) + kEntryPath});
    EXPECT_EQ(s.files[0]->packageIndex, -1);

    // A first entry that is no SSID map gives no index either.
    ZipArchive misnamed = zip;
    // The SSID is in the map this time, but the map is accepted under its own name alone, so the
    // selection goes on without an index.
    misnamed.entries[0].name = "README.txt";
    Selection m = Select(misnamed.Build(), kEntryPath, "SUBSYS_00000001");
    EXPECT_EQ(m.Names(), std::vector<std::string>{Package(1) + kEntryPath});

    // Without an SSID the names must begin with the path itself.
    Selection none = Select(zip.Build(), kEntryPath, "");
    // No match is a result, not a failure: the names begin with "1/" and the path with "0/", so
    // the list is empty while ok stays true.
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.files.empty());
    EXPECT_TRUE(none.trace.Has(L"Couldn't find matching preset binary.\n"));
    Selection prefixed = Select(zip.Build(), "1/0/SFX/", nullptr);
    EXPECT_EQ(prefixed.Names(), std::vector<std::string>{Package(1) + "0/SFX/AnyOutput/AnyContent/Preset.bin"});
}

TEST(PresetZipSelection, NamesMatchWithoutRegardToCaseAndOnlyConsecutively)
{
    // The order of the entries is the test: the first differs in case alone, the second has the
    // path as its prefix, and the third ends the run, so the fourth is left out although its name
    // is exact.
    const ZipArchive zip = PresetPackage(
        {{3, "SUBSYS_3"}},
        {{"3/0/efx/anyoutput/anycontent/preset.bin", Bytes(40, 1)},
         {"3/0/EFX/AnyOutput/AnyContent/Preset.bin.old", Bytes(40, 2)},
         {"3/0/EFX/Headphones/AnyContent/Preset.bin", Bytes(40, 3)},
         {"3/0/EFX/AnyOutput/AnyContent/Preset.bin", Bytes(40, 4)}});
    Selection s = Select(zip.Build(), kEntryPath, "SUBSYS_3");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.Names(), (std::vector<std::string>{"3/0/efx/anyoutput/anycontent/preset.bin",
                                                   "3/0/EFX/AnyOutput/AnyContent/Preset.bin.old"}));
    // The presets of a folder: a prefix lists them all.
    Selection folder = Select(zip.Build(), "0/EFX/AnyOutput/", "SUBSYS_3");
    // Entries one, two and four begin with this folder, but the Headphones entry between them ends
    // the run at two.
    EXPECT_EQ(folder.files.size(), 2u);
}

TEST(PresetZipSelection, PackagesWithoutPresetsOrMaskGiveAnEmptyList)
{
    ZipArchive twoEntries = PresetPackage({{1, "SUBSYS_1"}}, {});
    Selection s = Select(twoEntries.Build(), kEntryPath, "SUBSYS_1");
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.files.empty());
    EXPECT_TRUE(s.trace.Has(L"The selected zip archive doesn't contain any preset.\n"));

    const ZipArchive zip = PresetPackage({{1, "SUBSYS_1"}}, {{Package(1) + kEntryPath, Bytes(40, 0)}});
    // The package does hold a preset, so the empty list comes from the mask; taken as a prefix, an
    // empty mask would fit any name.
    Selection noMask = Select(zip.Build(), "", nullptr);
    EXPECT_TRUE(noMask.ok);
    EXPECT_TRUE(noMask.files.empty());
    EXPECT_TRUE(noMask.trace.Has(L"Preset file name mask is empty.\n"));
}

TEST(PresetZipSelection, DamagedPackagesFail)
{
    const auto package = [](auto change) {
        ZipArchive zip = PresetPackage({{1, "SUBSYS_1"}}, {{Package(1) + kEntryPath, Bytes(40, 0)},
                                                           {Package(1) + "0/SFX/x/y/Preset.bin", Bytes(40, 0)}});
        change(zip);
        return zip.Build();
    };
    const struct {
        const char* what;
        Bytes bytes;
        // Numbers in the lines are entry indices from 0: the maps are 0 and 1, the presets 2 and
        // 3. With 60000 entries counted, the four real headers are read and #4 is the first to
        // fail. A damaged map header fails the whole selection at #1, whereas a misnamed first map
        // merely costs the index.
        const wchar_t* line;
    } cases[] = {
        {"not a zip", Bytes(100, 0), L"Failed to read the end record.\n"},
        {"a later header damaged", package([](ZipArchive& z) { z.entries[3].centralSignature = 0; }),
         L"Failed to read zip entry #3, reason: 'Zip file signature is not valid.'.\n"},
        {"more entries counted than there are", package([](ZipArchive& z) { z.entryCount = z.entriesOnThisDisk = 60000; }),
         L"Failed to read zip entry #4, reason: 'Couldn't read enough bytes for JZGlobalFileHeader.'.\n"},
        {"the matching entry deflated", package([](ZipArchive& z) { z.entries[2].method = 8; }),
         L"Failed to read zip entry #2, reason: 'Zip entry is not stored uncompressed.'.\n"},
        {"the matching entry past the file", package([](ZipArchive& z) { z.entries[2].uncompressedSize = z.entries[2].compressedSize = 1u << 20; }),
         L"Failed to read zip entry #2, reason: 'Zip entry data lie outside the file.'.\n"},
        {"the map headers damaged", package([](ZipArchive& z) { z.entries[1].centralSignature = 0; }),
         L"Failed to read zip entry #1, reason: 'Zip file signature is not valid.'.\n"},
    };
    for (const auto& c : cases) {
        // The mask fits both presets, so no mismatch ends the run before the walk gets to #3 and
        // #4.
        Selection s = Select(c.bytes, "0/", "SUBSYS_1");
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_TRUE(s.trace.Has(c.line)) << c.what;
    }
}
