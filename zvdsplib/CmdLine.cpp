/*
 * Finds a key anywhere in a text and returns what follows it up to the next space; the narrow and
 * wide overloads share one template, and a null pointer gives an empty result.
 */
#include "zvdsplib/CmdLine.h"

namespace {
template <class Str>
Str ParamOf(const Str& text, const Str& key)
{
    const auto at = text.find(key);
    if (at == Str::npos)
        return Str();
    // With text "rate:48 mode:2" and key "rate:", start is 5 and end is 7, giving "48".
    const auto start = at + key.size();
    const auto end = text.find(static_cast<typename Str::value_type>(' '), start);
    return text.substr(start, end == Str::npos ? Str::npos : end - start);
}
}

std::string GetCmdLineParam(const char* text, const std::string& key)
{
    return text ? ParamOf(std::string(text), key) : std::string();
}

std::string GetCmdLineParam(const std::string& text, const std::string& key)
{
    return ParamOf(text, key);
}

std::wstring GetCmdLineParam(const wchar_t* text, const std::wstring& key)
{
    return text ? ParamOf(std::wstring(text), key) : std::wstring();
}

std::wstring GetCmdLineParam(const std::wstring& text, const std::wstring& key)
{
    return ParamOf(text, key);
}
