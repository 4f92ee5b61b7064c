// A byte source over a C library stream, which buffers the many small reads
// of the package and preset readers.
#pragma once

#include "store/ByteSource.h"

#include <cstdio>

class CStdioByteSource final : public IByteSource {
public:
    // Takes over the stream and closes it with the source.
    explicit CStdioByteSource(FILE* stream) : stream(stream) {}
    ~CStdioByteSource() override;
    CStdioByteSource(const CStdioByteSource&) = delete;
    CStdioByteSource& operator=(const CStdioByteSource&) = delete;

    size_t Read(void* buffer, size_t size) override;
    int32_t Tell() override;
    int Seek(int64_t offset, SeekOrigin origin) override;
    int Error() override;

private:
    FILE* stream;
};
