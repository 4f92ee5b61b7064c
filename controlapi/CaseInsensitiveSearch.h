// Case-insensitive substring searches (endpoint look-up by device ID).
#pragma once

// The first place in `text` where `pattern` occurs, comparing characters
// after towlower (tolower); `text` itself for an empty pattern; null when
// there is none or either argument is null.
const wchar_t* wcsistr(const wchar_t* text, const wchar_t* pattern);
const char* stristr(const char* text, const char* pattern);
