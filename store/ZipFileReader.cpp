/*
 * Finds the entries of a zip archive and the place of their data, without decompressing anything.
 * ZipReadEndRecord searches the tail of the file for the end record; with the reader placed at the
 * directory offset it names, successive ReadZipCentralDirectoryEntry calls take one header each.
 * ZipEntryDataOffset turns such a header into a data position, and OpenZipEntryFile puts the
 * reader there. They share the reader's single position, so the order of calls matters, and the
 * size cached by FileSize bounds both the search and the entries.
 */
#include "store/ZipFileReader.h"

#include "zvdsplib/ByteCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {
// Only this much of the tail is searched; a smaller file is read whole.
constexpr size_t kEndRecordSearchBytes = 65536;

bool Fail(const char* text)
{
    std::fputs(text, stderr);
    return false;
}

// Each read moves the cursor on, so the order of these lines is the record's layout. Nothing
// checks bounds here: the caller makes sure that a whole record lies at the cursor.
ZipEndRecord ParseEndRecord(uint8_t* cursor)
{
    ZipEndRecord r;
    r.signature = ReadUInt32(cursor);
    r.diskNumber = static_cast<uint16_t>(ReadUInt16(cursor));
    r.centralDirectoryDisk = static_cast<uint16_t>(ReadUInt16(cursor));
    r.entriesOnThisDisk = static_cast<uint16_t>(ReadUInt16(cursor));
    r.entryCount = static_cast<uint16_t>(ReadUInt16(cursor));
    r.centralDirectorySize = ReadUInt32(cursor);
    r.centralDirectoryOffset = ReadUInt32(cursor);
    r.commentLength = static_cast<uint16_t>(ReadUInt16(cursor));
    return r;
}

// The fields that the central and the local header share, in their order.
template <class Header>
void ParseSharedFields(uint8_t*& cursor, Header& h)
{
    // The cursor is taken by reference, so the caller carries on right behind the last field read
    // here.
    h.versionNeeded = static_cast<uint16_t>(ReadUInt16(cursor));
    h.flags = static_cast<uint16_t>(ReadUInt16(cursor));
    h.compressionMethod = static_cast<uint16_t>(ReadUInt16(cursor));
    h.time = static_cast<uint16_t>(ReadUInt16(cursor));
    h.date = static_cast<uint16_t>(ReadUInt16(cursor));
    h.crc32 = ReadUInt32(cursor);
    h.compressedSize = ReadUInt32(cursor);
    h.uncompressedSize = ReadUInt32(cursor);
    h.nameLength = static_cast<uint16_t>(ReadUInt16(cursor));
    h.extraFieldLength = static_cast<uint16_t>(ReadUInt16(cursor));
}

ZipCentralDirectoryHeader ParseCentralHeader(uint8_t* cursor)
{
    ZipCentralDirectoryHeader h;
    h.signature = ReadUInt32(cursor);
    h.versionMadeBy = static_cast<uint16_t>(ReadUInt16(cursor));
    ParseSharedFields(cursor, h);
    h.commentLength = static_cast<uint16_t>(ReadUInt16(cursor));
    h.diskNumberStart = static_cast<uint16_t>(ReadUInt16(cursor));
    h.internalAttributes = static_cast<uint16_t>(ReadUInt16(cursor));
    h.externalAttributes = ReadUInt32(cursor);
    h.localHeaderOffset = ReadUInt32(cursor);
    return h;
}

ZipLocalFileHeader ParseLocalHeader(uint8_t* cursor)
{
    ZipLocalFileHeader h;
    h.signature = ReadUInt32(cursor);
    ParseSharedFields(cursor, h);
    return h;
}

// Method 0, nothing encrypted, and as many bytes stored as the data have:
// anything else would hand compressed or encrypted bytes to the readers.
bool IsStored(const ZipCentralDirectoryHeader& header)
{
    return header.compressionMethod == 0 && (header.flags & 1) == 0 &&
           header.compressedSize == header.uncompressedSize;
}
}

// Measures by seeking to the end and then puts the position back. Tell gives 32 bits, so a size is
// at most 2147483647.
int64_t ZipFileReader::FileSize()
{
    if (fileSize)
        return *fileSize;
    // Stored before measuring, so a failure is remembered as -1 and not tried again.
    fileSize = -1;
    const int32_t position = Tell();
    if (position >= 0 && Seek(0, SeekOrigin::End) == 0) {
        const int32_t end = Tell();
        if (Seek(position, SeekOrigin::Begin) == 0)
            fileSize = end;
    }
    return *fileSize;
}

std::unique_ptr<ZipFileReader> ZipOpenFileReader(SharedByteSource file)
{
    return std::unique_ptr<ZipFileReader>(new (std::nothrow) ZipFileReader(std::move(file)));
}

// Each search has a buffer of its own: selections run on several threads.
bool ZipReadEndRecord(ZipFileReader& reader, ZipEndRecord& endRecord)
{
    // Measured once for the reader: the entries' bounds are checked against it.
    const int64_t fileSize = reader.FileSize();
    if (fileSize < 0)
        return Fail("Couldn't go to end of zip file!");
    // A file of exactly the record's size is refused too, so the block below is longer than one
    // record and the loop's start cannot wrap below zero.
    if (fileSize <= static_cast<int64_t>(kZipEndRecordBytes))
        return Fail("Too small file to be a zip!");
    const size_t blockBytes = std::min(static_cast<size_t>(fileSize), kEndRecordSearchBytes);
    if (reader.Seek(fileSize - static_cast<int64_t>(blockBytes), SeekOrigin::Begin) != 0)
        return Fail("Cannot seek in zip file!");
    std::vector<uint8_t> block(blockBytes);
    if (reader.Read(block.data(), blockBytes) != blockBytes)
        return Fail("Couldn't read end of zip file!");
    // The last signature in the file wins.
    for (size_t at = blockBytes - kZipEndRecordBytes + 1; at-- > 0;) {
        uint8_t* cursor = block.data() + at;
        if (ReadUInt32(cursor) != kZipEndRecordSignature)
            continue;
        // Parsing starts again from the block, because reading the signature moved the cursor on.
        endRecord = ParseEndRecord(block.data() + at);
        // The search ends with this match either way: a multi-disk record fails, and no earlier
        // signature is tried.
        if (endRecord.diskNumber != 0 || endRecord.centralDirectoryDisk != 0 ||
            endRecord.entriesOnThisDisk != endRecord.entryCount)
            return Fail("Multifile zips not supported!");
        return true;
    }
    return Fail("End record signature not found in zip!");
}

// Reads from the reader's current position, so the caller seeks to the directory first and then
// calls once per entry. On success the reader stands right behind this entry's record, where the
// next one begins.
bool ReadZipCentralDirectoryEntry(ZipFileReader& reader, ZipCentralDirectoryHeader& header, char* nameBuffer,
                                  size_t bufferSize, const wchar_t*& reasonText)
{
    reasonText = L"";
    uint8_t bytes[kZipCentralHeaderBytes];
    if (reader.Read(bytes, sizeof(bytes)) != sizeof(bytes)) {
        reasonText = L"Couldn't read enough bytes for JZGlobalFileHeader.";
        return false;
    }
    header = ParseCentralHeader(bytes);
    if (header.signature != kZipCentralHeaderSignature) {
        reasonText = L"Zip file signature is not valid.";
        return false;
    }
    // The field has 16 bits, so 65535 is the one length refused here.
    if (header.nameLength >= 65535) {
        reasonText = L"Zip file name length is greate that 65536.";
        return false;
    }
    // One byte is kept for the terminator: a 300-byte name and a 260-byte buffer give 259 bytes
    // kept and 41 skipped, plus the extra field and the comment. With a buffer size of 0 the whole
    // name is skipped and no terminator is written.
    const size_t kept = bufferSize ? std::min<size_t>(header.nameLength, bufferSize - 1) : 0;
    // A longer name is cut in the buffer but stepped over whole, so the
    // reader stays on the header boundaries.
    const int64_t skipped = static_cast<int64_t>(header.nameLength - kept) + header.extraFieldLength +
                            header.commentLength;
    if (reader.Read(nameBuffer, kept) != kept || (skipped && reader.Seek(skipped, SeekOrigin::Current) != 0)) {
        reasonText = L"Failed to read zip file name.";
        return false;
    }
    if (bufferSize)
        nameBuffer[kept] = '\0';
    // An entry without a name also gives false, although its header is filled in and the reader
    // has passed it.
    return header.nameLength != 0;
}

// Puts the reader back where it was, so it can be called in the middle of a walk through the
// directory. The offset is written only on success.
bool ZipEntryDataOffset(ZipFileReader& reader, const ZipCentralDirectoryHeader& header, int32_t& dataOffset,
                        const wchar_t*& reasonText)
{
    if (!IsStored(header)) {
        reasonText = L"Zip entry is not stored uncompressed.";
        return false;
    }
    const int32_t position = reader.Tell();
    if (position < 0) {
        reasonText = L"Cannot seek in zip file.";
        return false;
    }
    uint8_t bytes[kZipLocalHeaderBytes];
    const bool read = reader.Seek(header.localHeaderOffset, SeekOrigin::Begin) == 0 &&
                      reader.Read(bytes, sizeof(bytes)) == sizeof(bytes);
    const int64_t fileSize = reader.FileSize();
    // The position is restored before a failed read is reported, so that failure too leaves the
    // walk intact.
    if (reader.Seek(position, SeekOrigin::Begin) != 0) {
        reasonText = L"Cannot seek in zip file.";
        return false;
    }
    if (!read) {
        reasonText = L"Couldn't read the local file header.";
        return false;
    }
    const ZipLocalFileHeader local = ParseLocalHeader(bytes);
    // The lengths come from the local header because its extra field may differ from the central
    // one. For an offset of 1000, a 30-byte header, an 8-byte name and 4 extra bytes, the data
    // start at 1042. The sum is 64-bit, so large header values cannot wrap.
    const int64_t dataStart = static_cast<int64_t>(header.localHeaderOffset) + kZipLocalHeaderBytes +
                              local.nameLength + local.extraFieldLength;
    if (local.signature != kZipLocalHeaderSignature || local.compressionMethod != header.compressionMethod) {
        reasonText = L"Local file header doesn't match the central directory.";
        return false;
    }
    if (fileSize < 0 || dataStart + header.uncompressedSize > fileSize) {
        reasonText = L"Zip entry data lie outside the file.";
        return false;
    }
    // The cast loses nothing: the start is at most the file size, which came from a 32-bit Tell.
    dataOffset = static_cast<int32_t>(dataStart);
    return true;
}

// Leaves the reader at the entry's first byte, so a directory walk has to seek back before it goes
// on. Nothing here limits the source to the entry; the caller has to count uncompressedSize bytes
// itself. On failure the result is empty and the reason text is dropped.
SharedByteSource OpenZipEntryFile(ZipFileReader& reader, const ZipCentralDirectoryHeader& header)
{
    int32_t dataOffset = 0;
    const wchar_t* reason = nullptr;
    if (!ZipEntryDataOffset(reader, header, dataOffset, reason) ||
        reader.Seek(dataOffset, SeekOrigin::Begin) != 0)
        return {};
    return reader.File();
}
