#include "zvdsplib/WideToUTF8.h"

#include <windows.h>

#include <cstring>
#include <string>

int WideToUTF8(const wchar_t* text, char* buffer, int bufferSize)
{
    if (!text || !buffer || bufferSize <= 0)
        return 0;
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return 0;
    if (needed <= bufferSize)
        return WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, needed, nullptr, nullptr);
    // The converter writes nothing into a buffer that is too small, so the
    // cut form comes from a whole conversion.
    std::string whole(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, whole.data(), needed, nullptr, nullptr) != needed)
        return 0;
    std::memcpy(buffer, whole.data(), static_cast<size_t>(bufferSize));
    return bufferSize;
}

// A UTF-16 unit never takes more than 3 bytes, so the buffer always holds
// the whole text.
std::string WideToUTF8String(const wchar_t* text)
{
    if (!text)
        return {};
    std::string utf8(wcslen(text) * 3 + 1, '\0');
    const int written = WideToUTF8(text, utf8.data(), static_cast<int>(utf8.size()));
    utf8.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
    return utf8;
}
