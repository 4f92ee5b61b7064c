// The part of the zip format that preset packages use: stored entries found
// through the central directory. Nothing is decompressed and no CRC is
// checked; an entry's data are read as they lie behind its local header.
#pragma once

#include "store/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr uint32_t kZipEndRecordSignature = 0x06054b50;
constexpr uint32_t kZipCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kZipLocalHeaderSignature = 0x04034b50;
constexpr size_t kZipEndRecordBytes = 22;
constexpr size_t kZipCentralHeaderBytes = 46;
constexpr size_t kZipLocalHeaderBytes = 30;

struct ZipEndRecord {
    uint32_t signature;
    uint16_t diskNumber;
    uint16_t centralDirectoryDisk;
    uint16_t entriesOnThisDisk;
    uint16_t entryCount;
    uint32_t centralDirectorySize;
    uint32_t centralDirectoryOffset;
    uint16_t commentLength;
};

struct ZipCentralDirectoryHeader {
    uint32_t signature;
    uint16_t versionMadeBy;
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t compressionMethod;
    uint16_t time;
    uint16_t date;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraFieldLength;
    uint16_t commentLength;
    uint16_t diskNumberStart;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;
};

struct ZipLocalFileHeader {
    uint32_t signature;
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t compressionMethod;
    uint16_t time;
    uint16_t date;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraFieldLength;
};

// The reader over an open package: its operations work on the shared file,
// of which the reader holds a share until it goes.
class ZipFileReader {
public:
    explicit ZipFileReader(SharedByteSource file) : file(std::move(file)) {}

    size_t Read(void* buffer, size_t size) { return file->Read(buffer, size); }
    int32_t Tell() { return file->Tell(); }
    int Seek(int64_t offset, SeekOrigin origin) { return file->Seek(offset, origin); }
    int Error() { return file->Error(); }
    const SharedByteSource& File() const { return file; }

    // The file's length, measured once (the position is kept); -1 when it
    // cannot be measured.
    int64_t FileSize();

private:
    SharedByteSource file;
    int64_t fileSize = -2;
};

// Null when the reader cannot be allocated.
std::unique_ptr<ZipFileReader> ZipOpenFileReader(SharedByteSource file);

// Finds the last end record in the file's last 64 KiB. Failures are written
// to the standard error stream.
bool ZipReadEndRecord(ZipFileReader& reader, ZipEndRecord& endRecord);

// Reads the central directory header at the current position and its name
// (at most bufferSize - 1 bytes, zero-terminated), and steps over the rest of
// the name, the extra field and the comment, so that the reader stands at the
// next header. On failure `reasonText` says why (empty for an empty name).
bool ReadZipCentralDirectoryEntry(ZipFileReader& reader, ZipCentralDirectoryHeader& header, char* nameBuffer,
                                  size_t bufferSize, const wchar_t*& reasonText);

// Where the entry's data begin, read from its local header; the reader's
// position is kept. Only whole stored entries inside the file are accepted,
// behind a local header that is one and agrees on the method; otherwise
// false with the reason.
bool ZipEntryDataOffset(ZipFileReader& reader, const ZipCentralDirectoryHeader& header, int32_t& dataOffset,
                        const wchar_t*& reasonText);

// The shared file positioned at the entry's data; null when the entry's data
// cannot be located (ZipEntryDataOffset).
SharedByteSource OpenZipEntryFile(ZipFileReader& reader, const ZipCentralDirectoryHeader& header);
