#include "controlapi/CaseInsensitiveSearch.h"

#include <cctype>
#include <cwctype>

namespace {
template <class Char, class Lower>
const Char* FindFolded(const Char* text, const Char* pattern, Lower lower)
{
    if (!text || !pattern)
        return nullptr;
    if (!*pattern)
        return text;
    // After a mismatch the search goes on one character after the start of
    // the partial match.
    for (const Char* start = text; *start; ++start) {
        const Char* t = start;
        const Char* p = pattern;
        while (*t && *p && lower(*t) == lower(*p)) {
            ++t;
            ++p;
        }
        if (!*p)
            return start;
        // The text ran out inside a partial match: no later start fits.
        if (!*t)
            return nullptr;
    }
    return nullptr;
}
}

const wchar_t* wcsistr(const wchar_t* text, const wchar_t* pattern)
{
    return FindFolded(text, pattern, [](wchar_t c) { return std::towlower(static_cast<std::wint_t>(c)); });
}

const char* stristr(const char* text, const char* pattern)
{
    return FindFolded(text, pattern, [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
}
