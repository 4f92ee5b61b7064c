// Names and paths of the browsers the helpers know. Portable.
#pragma once

#include <string>

struct BrowserNames {
    const wchar_t* maker;
    const wchar_t* browser;
};

// The maker and browser of a default-browser ProgId (exact, case-sensitive),
// or null names for one the library does not know.
BrowserNames BrowserFromProgId(const std::wstring& progId);

// A maker, browser or extension name must stay one folder name: no path
// separators, drive colons or dot folders that would move the path elsewhere.
bool IsPlainFolderName(const std::wstring& name);

// Which known folder and executable a browser name selects.
enum class BrowserFolder { ProgramFiles, ProgramFilesX86 };
struct BrowserExecutable {
    BrowserFolder folder;
    std::wstring file;
};
BrowserExecutable ExecutableOf(const std::wstring& browser);

// <folder>\<maker>\<browser>\Application\<file>
std::wstring BrowserExecutablePath(const std::wstring& folder, const std::wstring& maker,
                                   const std::wstring& browser, const std::wstring& file);
// <localAppData>\<maker>\<browser>\User Data\Default\Extensions\<extensionId>
std::wstring ExtensionFolderPath(const std::wstring& localAppData, const std::wstring& maker,
                                 const std::wstring& browser, const std::wstring& extensionId);
