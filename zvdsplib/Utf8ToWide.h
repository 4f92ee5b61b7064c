// UTF-8 to wide text that never fails: malformed input decodes to U+FFFD.
#pragma once

#include <cstddef>
#include <string>

// Each maximal malformed subsequence becomes one U+FFFD (overlong forms,
// surrogates, code points above U+10FFFF, stray or missing continuation
// bytes). Characters beyond the BMP become surrogate pairs where wchar_t has
// 16 bits and single code points where it has 32.
std::wstring Utf8ToWide(const char* text, size_t length);
// The same for NUL-terminated text; null gives the empty string.
std::wstring Utf8ToWide(const char* text);
// Outside input that must be well-formed: false (and `out` empty) for a
// null text or any malformed sequence.
bool Utf8ToWideStrict(const char* text, std::wstring& out);
