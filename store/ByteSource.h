// The reading face of an open file that the package and preset readers work
// on: read, tell, seek and error, as the C library's streams offer them. The
// readers never see where the bytes come from, so they build and are tested
// without Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum class SeekOrigin { Begin, Current, End };

class IByteSource {
public:
    virtual ~IByteSource() = default;
    // The number of bytes read: fewer than asked at the end of the data or
    // after an error.
    virtual size_t Read(void* buffer, size_t size) = 0;
    // The position, or -1 when it is unknown or beyond a signed 32-bit value.
    virtual int32_t Tell() = 0;
    // 0 on success.
    virtual int Seek(int64_t offset, SeekOrigin origin) = 0;
    // Nonzero once a read has failed for another reason than the end of the data.
    virtual int Error() = 0;
};

// A package file is shared by its reader and by every preset found in it,
// and closed with the last of them.
using SharedByteSource = std::shared_ptr<IByteSource>;
