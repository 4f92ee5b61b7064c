// Reader of "key:value" words in a command line.
#pragma once

#include <string>

// The value after the first occurrence of `key` up to the next blank (or the
// end); empty when the key is absent.
std::string GetCmdLineParam(const char* text, const std::string& key);
std::string GetCmdLineParam(const std::string& text, const std::string& key);
std::wstring GetCmdLineParam(const wchar_t* text, const std::wstring& key);
std::wstring GetCmdLineParam(const std::wstring& text, const std::wstring& key);
