/*
 * Formats a raw registry value by its type tag into one bounded string. Character data is first
 * copied into an aligned string and integers into a zeroed 64-bit value, so neither alignment nor
 * a short buffer matters. The length limit is applied once more at the end.
 */
#include "zvdsplib/RegValueToText.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kMaxChars = 1023;

// "0x" and at least `minDigits` upper-case hexadecimal digits.
void AppendHex(std::wstring& text, uint64_t value, int minDigits)
{
    // Sixteen digits hold a full 64-bit value. They are collected lowest first and written out
    // backwards: 0x1F with minDigits 4 gives "0x001F".
    wchar_t digits[16];
    int count = 0;
    do {
        digits[count++] = L"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits)
        digits[count++] = L'0';
    text += L"0x";
    while (count > 0)
        text += digits[--count];
}

// The data as wide characters; registry buffers need not be aligned.
std::wstring WideChars(const void* data, DWORD size)
{
    // The division drops an odd trailing byte: 5 bytes give 2 characters.
    std::wstring chars(size / sizeof(wchar_t), L'\0');
    if (!chars.empty())
        std::memcpy(chars.data(), data, chars.size() * sizeof(wchar_t));
    return chars;
}

uint64_t Integer(const void* data, DWORD size, size_t width)
{
    uint64_t value = 0;
    std::memcpy(&value, data, size < width ? size : width);
    return value;
}
}

std::wstring RegValueToText(const void* data, DWORD type, DWORD size)
{
    // Null data reads as empty, so a REG_DWORD then prints "0x0000".
    if (!data)
        size = 0;
    std::wstring text;
    switch (type) {
    case REG_SZ: {
        const std::wstring chars = WideChars(data, size);
        text = chars.substr(0, chars.find(L'\0'));
        break;
    }
    case REG_BINARY: {
        text = L"[ ";
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Each byte adds 5 characters, so the loop stops after 205 bytes at 1027; the final cut to
        // 1023 then removes the closing bracket too.
        for (DWORD i = 0; i < size && text.size() < kMaxChars; ++i) {
            AppendHex(text, bytes[i], 2);
            text += L' ';
        }
        text += L"]\n";
        break;
    }
    case REG_DWORD:
        AppendHex(text, Integer(data, size, sizeof(uint32_t)), 4);
        text += L'\n';
        break;
    case REG_QWORD:
        AppendHex(text, Integer(data, size, sizeof(uint64_t)), 8);
        text += L'\n';
        break;
    case REG_MULTI_SZ: {
        // Strings up to the empty one that ends the list, or the data's end.
        const std::wstring chars = WideChars(data, size);
        size_t at = 0;
        while (at < chars.size() && chars[at] != L'\0' && text.size() < kMaxChars) {
            const size_t end = chars.find(L'\0', at);
            const size_t stop = end == std::wstring::npos ? chars.size() : end;
            text.append(chars, at, stop - at);
            // May step past the end when the last string is unterminated; the loop condition
            // checks the bound before reading.
            at = stop + 1;
        }
        break;
    }
    default:
        text = L"<unsupported data type>\n";
        break;
    }
    if (text.size() > kMaxChars)
        text.resize(kMaxChars);
    return text;
}
