// Wide text to UTF-8 in a caller's fixed buffer.
#pragma once

// Converts `text` with its terminating null character to UTF-8, writing at
// most `bufferSize` bytes, and returns the bytes written: the smaller of the
// size the whole text needs and `bufferSize`. A text that does not fit is cut
// at the end of the buffer, which then holds no terminator. A null text or
// buffer, or a size of 0 or less, writes nothing.
int WideToUTF8(const wchar_t* text, char* buffer, int bufferSize);

#include <string>

// The whole text as UTF-8 (empty for a null text).
std::string WideToUTF8String(const wchar_t* text);
