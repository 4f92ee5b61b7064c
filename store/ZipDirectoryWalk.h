// The central directory of a preset package as the selection of presets and
// the store's walk for its parameter keys read it: the end record first,
// then header after header, failures traced in the readers' words.
#pragma once

#include "store/ByteSource.h"
#include "store/TraceSink.h"
#include "store/ZipFileReader.h"

#include <cstddef>
#include <memory>

// The room for an entry's name, its terminator included.
inline constexpr size_t kZipEntryNameBytes = 2048;

class CZipDirectoryWalk {
public:
    explicit CZipDirectoryWalk(ITraceSink* trace) : trace(trace) {}

    // Reads the package's end record and stands at its first header.
    bool Open(const SharedByteSource& package);
    // Back to the first header.
    bool Rewind();
    // The header at the reader's position and its name; a failure is
    // traced with the entry's number and the reason.
    bool ReadEntry(int entry, ZipCentralDirectoryHeader& header, char* name, size_t nameBytes);
    // Steps over the two id maps' headers from the first one.
    bool SkipIDMaps();
    // Traces a failure of an entry's own.
    bool FailEntry(int entry, const wchar_t* reason);

    ZipFileReader& Reader() { return *reader; }
    int EntryCount() const { return end.entryCount; }

private:
    ITraceSink* trace;
    std::unique_ptr<ZipFileReader> reader;
    ZipEndRecord end{};
};
