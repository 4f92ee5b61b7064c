#include "store/BinaryFileSource.h"

#include "store/StdioByteSource.h"
#include "zvdsplib/UniqueHandle.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

// Opened by the system, so that a failure carries the system's error, then
// handed to a C library stream for its buffering.
SharedByteSource OpenBinaryFileForRead(const wchar_t* path, DWORD& error)
{
    error = ERROR_SUCCESS;
    UniqueFile file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = GetLastError();
        return {};
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (descriptor == -1) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return {};
    }
    // The descriptor owns the handle now, and the stream the descriptor.
    file.release();
    FILE* stream = _fdopen(descriptor, "rb");
    if (!stream) {
        _close(descriptor);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return {};
    }
    return std::make_shared<CStdioByteSource>(stream);
}
