// Opens a file for binary reading as a byte source of the package and
// preset readers.
#pragma once

#include "store/ByteSource.h"

#include <windows.h>

// Null on failure, with the system error in `error`.
SharedByteSource OpenBinaryFileForRead(const wchar_t* path, DWORD& error);
