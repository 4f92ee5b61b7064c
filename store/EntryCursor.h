// Reads within the data of one entry (a map, a preset): every read is bounded
// by the entry, so a count, a size or a position taken from the data can
// never reach past it.
#pragma once

#include "store/ByteSource.h"

#include <cstdint>

class CEntryCursor {
public:
    // The entry's `size` bytes begin at `start` in the source, which is
    // positioned there.
    CEntryCursor(IByteSource& source, int64_t start, uint32_t size) : source(source), start(start), size(size) {}

    // From the start of the entry.
    uint32_t Offset() const { return offset; }
    uint32_t Left() const { return size - offset; }

    // Whole or not at all: false when the bytes lie beyond the entry or the
    // source delivers fewer, after which every read fails.
    bool Read(void* buffer, uint32_t count);
    bool ReadUInt32(uint32_t& value);
    bool ReadInt32(int32_t& value);
    bool Skip(uint32_t count);
    // To an offset from the start of the entry, at most its end.
    bool SeekTo(uint32_t target);

private:
    bool Fail();

    IByteSource& source;
    int64_t start;
    uint32_t size;
    uint32_t offset = 0;
    bool failed = false;
};
