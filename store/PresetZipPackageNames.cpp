/*
 * Turns one hardware id into a series of package paths, from the full id down to its first part,
 * so a package made for the exact device is offered before a more general one.
 */
#include "store/PresetZipPackageNames.h"

#include <algorithm>

namespace {
constexpr size_t kMaxPathChars = 2048;
constexpr wchar_t kZipExtension[] = L".zip";
constexpr size_t kZipExtensionChars = 4;

std::wstring FileNameForm(const std::wstring& hardwareId, bool ampersandAsDash)
{
    std::wstring id = hardwareId;
    for (wchar_t& c : id) {
        if (c == L'?')
            c = L'_';
        else if (c == L'\\' || c == L'/')
            c = L'.';
        else if (c == L'&' && ampersandAsDash)
            c = L'-';
    }
    return id;
}
}

bool ForEachPresetZipPackageName(const std::wstring& folder, const std::wstring& hardwareId, const wchar_t* prefix,
                                 const std::function<bool(const std::wstring& path, size_t idLength)>& found)
{
    if (hardwareId.empty())
        return false;
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    base += prefix ? prefix : L"ZVAPODAT.";
    if (base.size() + kZipExtensionChars >= kMaxPathChars)
        return false;
    // The check above keeps this subtraction from wrapping below zero; the 1 leaves room for a
    // terminator.
    const size_t maxIdChars = kMaxPathChars - 1 - kZipExtensionChars - base.size();
    for (const bool ampersandAsDash : {true, false}) {
        const std::wstring id = FileNameForm(hardwareId, ampersandAsDash);
        const wchar_t separators[] = {L'.', L'_', ampersandAsDash ? L'-' : L'&', L'\0'};
        size_t length = std::min(id.size(), maxIdChars);
        while (length > 0) {
            if (found(base + id.substr(0, length) + kZipExtension, length))
                return true;
            // The cut drops the separator too, so the length shrinks each time: "USB.VID_1-PID_2"
            // gives "USB.VID_1", then "USB.VID", then "USB". A separator at position 0 ends the
            // pass.
            const size_t cut = id.find_last_of(separators, length - 1);
            length = cut == std::wstring::npos ? 0 : cut;
        }
    }
    return false;
}
