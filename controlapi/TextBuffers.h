// Texts that the exports hand out in a caller's fixed buffer: always
// terminated, and, when they do not fit, cut at a character boundary.
#pragma once

#include <cstddef>
#include <string_view>

// At most `capacity` - 1 UTF-16 units of `text`, then a terminator; a cut
// never parts a surrogate pair. A null buffer or a capacity of 0 gets
// nothing.
void CopyToWideBuffer(std::wstring_view text, wchar_t* buffer, size_t capacity);
// The same for UTF-8: a cut falls before the first byte of a character.
void CopyToUtf8Buffer(std::string_view utf8, char* buffer, size_t capacity);
