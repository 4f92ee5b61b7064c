// The zip reader over packages built by the fixture writer: the end record,
// the central directory headers and where an entry's data lie, and every
// damaged form failing cleanly with its text.
#include "store/ZipFileReader.h"
#include "tests/store/fixtures/MemoryByteSource.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace fixture;

namespace {

// Members are destroyed in reverse order, so the reader goes before the source it was opened on.
// Keep the source declared first.
struct Opened {
    SharedByteSource file;
    std::unique_ptr<ZipFileReader> reader;
};

Opened Open(const Bytes& bytes)
{
    Opened o;
    o.file = MemorySource(bytes);
    o.reader = ZipOpenFileReader(o.file);
    return o;
}

// ZipReadEndRecord's result and what it wrote to the standard error stream.
std::string EndRecordFailure(const Bytes& bytes)
{
    // The failure text goes to standard error rather than to the caller, so it is captured around
    // this one call. The tests compare it whole, so even an added line break would fail them. On
    // success the captured text is dropped and "read" is returned instead.
    Opened o = Open(bytes);
    ZipEndRecord end;
    testing::internal::CaptureStderr();
    const bool ok = ZipReadEndRecord(*o.reader, end);
    const std::string text = testing::internal::GetCapturedStderr();
    return ok ? "read" : text;
}

// Three entries whose names and data all differ in length, so no two headers have the same size.
// The tests take it as the sound archive and change one thing each.
ZipArchive ThreeEntries()
{
    ZipArchive zip;
    zip.Add("a.bin", Bytes{1, 2, 3}).Add("bb.bin", Bytes{4, 5}).Add("ccc.bin", Bytes{6});
    return zip;
}

}  // namespace

TEST(ZipEndRecord, ReadsTheLastEndRecordOfTheFile)
{
    ZipArchive zip = ThreeEntries();
    zip.comment = "comment";
    Opened o = Open(zip.Build());
    ZipEndRecord end;
    ASSERT_TRUE(ZipReadEndRecord(*o.reader, end));
    EXPECT_EQ(end.entryCount, 3);
    EXPECT_EQ(end.centralDirectoryOffset, zip.End().centralDirectoryOffset);
    // The 7 is the length of "comment". The end record therefore starts 29 bytes before the end of
    // the file, not 22, and has to be searched for.
    EXPECT_EQ(end.commentLength, 7);

    // A second end record behind the first is the one read.
    EndRecordFields later = zip.End();
    // Both counts change together, because a record whose two counts differ is refused as a
    // multifile zip. The earlier record still says 3, so the count read tells which of the two was
    // found.
    later.entryCount = later.entriesOnThisDisk = 1;
    Opened twice = Open(Concat({zip.Build(), EndRecord(later)}));
    ASSERT_TRUE(ZipReadEndRecord(*twice.reader, end));
    EXPECT_EQ(end.entryCount, 1);
}

TEST(ZipEndRecord, DamagedFilesFailWithTheirText)
{
    const Bytes whole = ThreeEntries().Build();
    ZipArchive secondDisk = ThreeEntries();
    secondDisk.diskNumber = 1;
    ZipArchive countsDiffer = ThreeEntries();
    countsDiffer.entriesOnThisDisk = 2;
    Bytes unsigned_ = whole;
    // Without a comment the end record is the last 22 bytes, so this clears the first byte of its
    // signature and leaves the file's size as it was.
    unsigned_[unsigned_.size() - 22] = 0;
    // Only the last 64 KiB are searched.
    ZipArchive longComment = ThreeEntries();
    // 65535 is the most the 16-bit comment length can hold. The record then starts 22 + 65535 =
    // 65557 bytes before the end, 21 bytes outside the 65536 that are searched.
    longComment.comment = std::string(65535, 'c');
    const Bytes justEndRecord = EndRecord({});

    // Together with the last check this pins the size limit: 22 bytes are refused before any
    // search for a signature, while 23 bytes, one byte and then a bare end record, are read.
    EXPECT_EQ(EndRecordFailure(Bytes(22, 0)), "Too small file to be a zip!");
    EXPECT_EQ(EndRecordFailure({}), "Too small file to be a zip!");
    EXPECT_EQ(EndRecordFailure(unsigned_), "End record signature not found in zip!");
    EXPECT_EQ(EndRecordFailure(secondDisk.Build()), "Multifile zips not supported!");
    EXPECT_EQ(EndRecordFailure(countsDiffer.Build()), "Multifile zips not supported!");
    EXPECT_EQ(EndRecordFailure(longComment.Build()), "End record signature not found in zip!");
    EXPECT_EQ(EndRecordFailure(Concat({Bytes(1, 0), justEndRecord})), "read");
}

// Selections run on several threads at once: each search must see its own
// file's end record.
TEST(ZipEndRecord, SearchesOnSeveralThreadsEachFindTheirOwn)
{
    // Each archive differs in entry count, data sizes and comment length, so its end record lies
    // at another place and holds another count. Archive 0 has one entry and no comment; archive 7
    // has eight entries and a comment of 259 bytes. A search that mixed up two threads' data would
    // show as a wrong count.
    constexpr int kThreads = 8;
    std::vector<Bytes> archives;
    for (int t = 0; t < kThreads; ++t) {
        ZipArchive zip;
        for (int e = 0; e <= t; ++e)
            zip.Add("entry" + std::to_string(e), Bytes(static_cast<size_t>(100 * t + e), static_cast<uint8_t>(e)));
        zip.comment = std::string(static_cast<size_t>(37 * t), 'c');
        archives.push_back(zip.Build());
    }
    // The threads only count failures here, and the one assertion is made on the main thread after
    // they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the thread runs.
    // The rest is captured by reference, which holds because the threads are joined before those
    // locals go away.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                Opened o = Open(archives[static_cast<size_t>(t)]);
                ZipEndRecord end;
                if (!ZipReadEndRecord(*o.reader, end) || end.entryCount != t + 1)
                    ++wrong;
            }
        });
    // Joining has to come before the count is read and before the vector is destroyed, since
    // destroying a thread that is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

struct Header {
    bool ok;
    std::string name;
    std::wstring reason;
    ZipCentralDirectoryHeader fields;
    int32_t positionAfter;
};

// Reads the first header of the archive's central directory.
Header FirstHeader(const ZipArchive& zip, size_t bufferSize = 2048)
{
    Opened o = Open(zip.Build());
    o.reader->Seek(zip.End().centralDirectoryOffset, SeekOrigin::Begin);
    // The buffer is filled with a visible letter, so a name left without its terminator comes out
    // with a tail of x instead of looking right by chance. The string's own terminator still
    // bounds the copy below.
    std::string buffer(bufferSize, 'x');
    Header h{};
    const wchar_t* reason = nullptr;
    h.ok = ReadZipCentralDirectoryEntry(*o.reader, h.fields, buffer.data(), bufferSize, reason);
    h.name = buffer.c_str();
    // A wide string must not be built from a null pointer, so a reason that was never set becomes
    // a text no case expects.
    h.reason = reason ? reason : L"(null)";
    h.positionAfter = o.reader->Tell();
    return h;
}

}  // namespace

TEST(ZipCentralDirectory, ReadsEachHeaderAndStandsAtTheNext)
{
    ZipArchive zip;
    ZipEntry first;
    first.name = "0/EFX/Preset.bin";
    first.data = Bytes(10, 7);
    // The extra field and the comment follow the name in the directory, so the first header takes
    // 46 + 16 + 5 + 4 = 71 bytes. The second header is found only if all of them are stepped over.
    first.extra = Bytes(5, 1);
    first.comment = "note";
    zip.Add(first).Add("second", Bytes{1});
    Opened o = Open(zip.Build());
    ZipEndRecord end;
    ASSERT_TRUE(ZipReadEndRecord(*o.reader, end));
    ASSERT_EQ(o.reader->Seek(end.centralDirectoryOffset, SeekOrigin::Begin), 0);
    ZipCentralDirectoryHeader header;
    char name[128];
    const wchar_t* reason = nullptr;
    ASSERT_TRUE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    EXPECT_STREQ(name, "0/EFX/Preset.bin");
    EXPECT_EQ(header.uncompressedSize, 10u);
    ASSERT_TRUE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    EXPECT_STREQ(name, "second");
    // Behind the last header only the end record's 22 bytes are left.
    EXPECT_FALSE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    EXPECT_STREQ(reason, L"Couldn't read enough bytes for JZGlobalFileHeader.");
}

// A name longer than the buffer is cut there but stepped over whole, so the
// header behind it is read at its place.
TEST(ZipCentralDirectory, LongNamesAreCutAndSteppedOverWhole)
{
    ZipArchive zip;
    zip.Add(std::string(3000, 'n'), Bytes{1}).Add("next", Bytes{2});
    Opened o = Open(zip.Build());
    o.reader->Seek(zip.End().centralDirectoryOffset, SeekOrigin::Begin);
    ZipCentralDirectoryHeader header;
    // Room for 2047 letters and the terminator, against a name of 3000. If only the part that fits
    // were stepped over, the next read would start among the remaining letters and fail on the
    // signature.
    char name[2048];
    const wchar_t* reason = nullptr;
    ASSERT_TRUE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    EXPECT_EQ(std::string(name), std::string(2047, 'n'));
    ASSERT_TRUE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    EXPECT_STREQ(name, "next");
}

TEST(ZipCentralDirectory, DamagedHeadersFailWithTheirReason)
{
    struct Case {
        const char* what;
        ZipArchive zip;
        const wchar_t* reason;
    };
    // Builds an archive of one sound entry after letting the caller change it, so each case
    // differs from a good archive only by its own change.
    const auto with = [](auto change) {
        ZipArchive zip;
        ZipEntry entry;
        entry.name = "name";
        entry.data = Bytes{1};
        change(entry);
        zip.Add(entry);
        return zip;
    };
    ZipArchive shortDirectory = with([](ZipEntry&) {});
    // The directory is said to start 40 bytes before the end of the file, fewer than the 46 a
    // header takes. The archive is built once beforehand just to learn its size.
    shortDirectory.centralDirectoryOffset = static_cast<uint32_t>(shortDirectory.Build().size() - 40);
    const Case cases[] = {
        {"bad signature", with([](ZipEntry& e) { e.centralSignature = 0x02014b51; }),
         L"Zip file signature is not valid."},
        {"name length 65535", with([](ZipEntry& e) { e.nameLength = 65535; }),
         L"Zip file name length is greate that 65536."},
        {"empty name", with([](ZipEntry& e) { e.name.clear(); }), L""},
        {"fewer than 46 bytes", shortDirectory, L"Couldn't read enough bytes for JZGlobalFileHeader."},
    };
    for (const Case& c : cases) {
        const Header h = FirstHeader(c.zip);
        EXPECT_FALSE(h.ok) << c.what;
        EXPECT_EQ(h.reason, c.reason) << c.what;
    }
    // A name that runs past the end of the file.
    ZipArchive pastEnd = with([](ZipEntry& e) { e.nameLength = 60000; });
    // A length of 60000 gets past the length check that refuses 65535, so the failure comes from
    // reading the name itself, with its own reason.
    Opened o = Open(pastEnd.Build());
    o.reader->Seek(pastEnd.End().centralDirectoryOffset, SeekOrigin::Begin);
    ZipCentralDirectoryHeader header;
    char name[2048];
    const wchar_t* reason = nullptr;
    EXPECT_FALSE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    EXPECT_STREQ(reason, L"Failed to read zip file name.");
}

namespace {

struct Located {
    bool ok;
    int32_t offset;
    std::wstring reason;
};

Located Locate(const ZipArchive& zip)
{
    Opened o = Open(zip.Build());
    o.reader->Seek(zip.End().centralDirectoryOffset, SeekOrigin::Begin);
    ZipCentralDirectoryHeader header;
    char name[2048];
    const wchar_t* reason = nullptr;
    // If the directory header can't be read, this goes back with an empty reason. The refusal
    // cases each expect a text, so a broken fixture can't pass for the refusal under test.
    Located l{false, -1, L""};
    if (!ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason))
        return l;
    // Finding the data means reading the local header elsewhere in the file. The position is noted
    // here and compared after the call, whether it succeeded or not, because a caller walking the
    // directory reads its next header from there.
    const int32_t directory = o.reader->Tell();
    l.ok = ZipEntryDataOffset(*o.reader, header, l.offset, reason);
    l.reason = reason ? reason : L"";
    EXPECT_EQ(o.reader->Tell(), directory) << "the reader stays in the directory";
    return l;
}

}  // namespace

TEST(ZipEntryData, LieBehindTheLocalHeaderItsNameAndItsExtraField)
{
    ZipArchive zip;
    zip.Add("pad", Bytes(100, 0));
    ZipEntry entry;
    entry.name = "preset";
    entry.data = Bytes{9, 8, 7};
    // The local extra field is 11 bytes and the central one 3, so taking the length from the wrong
    // header would give an offset 8 bytes short.
    entry.localExtra = Bytes(11, 0);
    entry.extra = Bytes(3, 0);
    zip.Add(entry);
    Opened o = Open(zip.Build());
    o.reader->Seek(zip.End().centralDirectoryOffset, SeekOrigin::Begin);
    ZipCentralDirectoryHeader header;
    char name[64];
    const wchar_t* reason = nullptr;
    ASSERT_TRUE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    // The second read replaces the header of "pad" with that of "preset", the entry the rest of
    // the test is about.
    ASSERT_TRUE(ReadZipCentralDirectoryEntry(*o.reader, header, name, sizeof(name), reason));
    // The first entry takes a 30-byte local header, 3 bytes of name and 100 of data, 133 in all.
    // Then come the second's header, its 6-byte name and 11 extra bytes, so its data start at 180.
    const int32_t expected = (30 + 3 + 100) + 30 + 6 + 11;
    int32_t offset = 0;
    ASSERT_TRUE(ZipEntryDataOffset(*o.reader, header, offset, reason));
    EXPECT_EQ(offset, expected);
    const SharedByteSource data = OpenZipEntryFile(*o.reader, header);
    ASSERT_TRUE(data);
    // The opened file already stands at the entry's data, so the first byte read is the 9 the
    // entry begins with.
    EXPECT_EQ(data->Tell(), expected);
    uint8_t first = 0;
    EXPECT_EQ(data->Read(&first, 1), 1u);
    EXPECT_EQ(first, 9);
}

TEST(ZipEntryData, EntriesThatAreNotPlainStoredDataAreRefused)
{
    struct Case {
        const char* what;
        void (*change)(ZipEntry&);
        const wchar_t* reason;
    };
    // Each change spoils one thing and leaves the earlier checks satisfied. The last case sets
    // both sizes to 4096 so that they still agree; with only one changed, the entry would be
    // refused as not stored, and the bounds check would not be reached.
    const Case cases[] = {
        {"deflated", [](ZipEntry& e) { e.method = 8; }, L"Zip entry is not stored uncompressed."},
        {"encrypted", [](ZipEntry& e) { e.flags = 1; }, L"Zip entry is not stored uncompressed."},
        {"sizes differ", [](ZipEntry& e) { e.compressedSize = 2; }, L"Zip entry is not stored uncompressed."},
        {"local signature", [](ZipEntry& e) { e.localSignature = 0x12345678; },
         L"Local file header doesn't match the central directory."},
        {"local method", [](ZipEntry& e) { e.localMethod = 8; },
         L"Local file header doesn't match the central directory."},
        {"local header beyond the file", [](ZipEntry& e) { e.localHeaderOffset = 1u << 30; },
         L"Couldn't read the local file header."},
        {"data beyond the file", [](ZipEntry& e) { e.uncompressedSize = e.compressedSize = 4096; },
         L"Zip entry data lie outside the file."},
    };
    for (const Case& c : cases) {
        ZipArchive zip;
        ZipEntry entry;
        entry.name = "preset";
        entry.data = Bytes(16, 1);
        c.change(entry);
        zip.Add(entry);
        // The central header itself must still be readable in each case, since the refusal is
        // expected from the step that looks up the data.
        const Located l = Locate(zip);
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_EQ(l.reason, c.reason) << c.what;
    }
}
