/*
 * Serves reads, seeks and position queries from one owned C stream. Position and error state live
 * in that stream, so each call goes on from where the last one left it.
 */
#include "store/StdioByteSource.h"

#include <cstdint>

namespace {
int Whence(SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Begin:
        return SEEK_SET;
    case SeekOrigin::Current:
        return SEEK_CUR;
    case SeekOrigin::End:
        break;
    }
    return SEEK_END;
}
}

CStdioByteSource::~CStdioByteSource()
{
    if (stream)
        std::fclose(stream);
}

size_t CStdioByteSource::Read(void* buffer, size_t size)
{
    // Elements of one byte make the result a byte count; a short count means end of data or an
    // error, which Error tells apart.
    return size ? std::fread(buffer, 1, size, stream) : 0;
}

// 64-bit positions underneath, so that a position past 2 GiB reads as
// unknown rather than wrapping.
int32_t CStdioByteSource::Tell()
{
#ifdef _WIN32
    const int64_t position = _ftelli64(stream);
#else
    const int64_t position = ftello(stream);
#endif
    // 2147483647 is still returned; 2147483648 gives -1, like a failed query.
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int CStdioByteSource::Seek(int64_t offset, SeekOrigin origin)
{
#ifdef _WIN32
    return _fseeki64(stream, offset, Whence(origin)) == 0 ? 0 : -1;
#else
    return fseeko(stream, static_cast<off_t>(offset), Whence(origin)) == 0 ? 0 : -1;
#endif
}

int CStdioByteSource::Error()
{
    return std::ferror(stream);
}
