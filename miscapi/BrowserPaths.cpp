/*
 * Maps browser names to folders and executables and joins paths by string work alone, without
 * touching the disk, so a returned path need not exist.
 */
#include "miscapi/BrowserPaths.h"

#include <cwctype>

BrowserNames BrowserFromProgId(const std::wstring& progId)
{
    if (progId == L"MSEdgeHTM")
        return {L"Microsoft", L"Edge"};
    if (progId == L"ChromeHTML")
        return {L"Google", L"Chrome"};
    return {nullptr, nullptr};
}

bool IsPlainFolderName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // One match anywhere refuses the name: "a\b" fails, while "a..b" passes.
    return name.find_first_of(L"\\/:") == std::wstring::npos;
}

BrowserExecutable ExecutableOf(const std::wstring& browser)
{
    // Folds case, unlike the ProgId lookup, so "Edge" and "EDGE" select the same executable.
    std::wstring lower = browser;
    for (auto& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    if (lower == L"edge")
        return {BrowserFolder::ProgramFilesX86, L"msedge.exe"};
    if (lower == L"chrome")
        return {BrowserFolder::ProgramFiles, L"chrome.exe"};
    // A name not listed above is taken as its own executable: "Foo" gives foo.exe under Program
    // Files.
    return {BrowserFolder::ProgramFiles, lower + L".exe"};
}

std::wstring BrowserExecutablePath(const std::wstring& folder, const std::wstring& maker,
                                   const std::wstring& browser, const std::wstring& file)
{
    return folder + L"\\" + maker + L"\\" + browser + L"\\Application\\" + file;
}

std::wstring ExtensionFolderPath(const std::wstring& localAppData, const std::wstring& maker,
                                 const std::wstring& browser, const std::wstring& extensionId)
{
    return localAppData + L"\\" + maker + L"\\" + browser + L"\\User Data\\Default\\Extensions\\" + extensionId;
}
