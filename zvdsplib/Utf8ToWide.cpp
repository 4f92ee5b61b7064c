/*
 * Turns UTF-8 bytes into wide text in a single forward pass. The public functions all go through
 * Decode, which writes a replacement for bad bytes, carries on to the end and reports whether it
 * met any. The lenient overloads ignore that report, while the strict one discards the text
 * because of it. No state outlives a call.
 */
#include "zvdsplib/Utf8ToWide.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::wstring& out, char32_t cp)
{
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

bool IsContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes into `out`; false when any sequence was malformed.
bool Decode(const char* text, size_t length, std::wstring& out)
{
    bool wellFormed = true;
    // One unit per byte is enough: four bytes give at most a surrogate pair, and a replacement
    // uses up at least one byte.
    out.reserve(length);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte, which
        // rules out overlong forms, surrogates and values above U+10FFFF.
        size_t needed;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        char32_t cp;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Reached by 0x80 to 0xBF, 0xC0, 0xC1 and 0xF5 to 0xFF, none of which can start a
            // sequence.
            out.push_back(static_cast<wchar_t>(kReplacement));
            wellFormed = false;
            ++i;
            continue;
        }
        // Counts the lead byte plus the continuation bytes accepted so far, so it is also the
        // distance to advance. For E2 82 41 the loop stops at 2: one U+FFFD is written and 41 is
        // then read as a new lead.
        size_t taken = 1;
        bool valid = true;
        for (; taken <= needed; ++taken) {
            if (i + taken >= length) {
                valid = false;
                break;
            }
            const uint8_t next = bytes[i + taken];
            const bool inRange = taken == 1 ? next >= low && next <= high : IsContinuation(next);
            if (!inRange) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        // A broken sequence is replaced up to the byte that broke it, which
        // then starts afresh.
        AppendCodePoint(out, valid ? cp : kReplacement);
        wellFormed = wellFormed && valid;
        i += taken;
    }
    return wellFormed;
}

}  // namespace

std::wstring Utf8ToWide(const char* text, size_t length)
{
    std::wstring out;
    if (text)
        Decode(text, length, out);
    return out;
}

std::wstring Utf8ToWide(const char* text)
{
    return text ? Utf8ToWide(text, std::strlen(text)) : std::wstring();
}

bool Utf8ToWideStrict(const char* text, std::wstring& out)
{
    out.clear();
    if (!text)
        return false;
    // Decoding into a local keeps the partly replaced text of a failed run out of the caller's
    // string.
    std::wstring decoded;
    if (!Decode(text, std::strlen(text), decoded))
        return false;
    out = std::move(decoded);
    return true;
}
