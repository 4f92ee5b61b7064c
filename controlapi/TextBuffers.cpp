/*
 * Copies text into caller buffers of fixed size, cutting long text between characters and always
 * terminating it; a null or zero-sized buffer is left alone.
 */
#include "controlapi/TextBuffers.h"

#include <cstring>

namespace {
bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
}  // namespace

void CopyToWideBuffer(std::wstring_view text, wchar_t* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    size_t length = text.size();
    if (length >= capacity) {
        length = capacity - 1;
        if (length > 0 && IsHighSurrogate(text[length - 1]))
            --length;
    }
    std::memcpy(buffer, text.data(), length * sizeof(wchar_t));
    buffer[length] = L'\0';
}

void CopyToUtf8Buffer(std::string_view utf8, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    size_t length = utf8.size();
    if (length >= capacity) {
        // For the bytes 61 C3 A9 and capacity 3, length becomes 2; the byte there, A9, is a
        // continuation, so length drops to 1 and only 61 is copied.
        length = capacity - 1;
        // Back to the first byte of the character the cut would part.
        while (length > 0 && IsUtf8Continuation(utf8[length]))
            --length;
    }
    std::memcpy(buffer, utf8.data(), length);
    buffer[length] = '\0';
}
