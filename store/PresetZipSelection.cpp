#include "store/PresetZipSelection.h"

#include "store/PresetPackageIndex.h"
#include "store/ZipDirectoryWalk.h"
#include "zvdsplib/Utf8ToWide.h"

#include <cstring>
#include <string>

namespace {
// Folds only A to Z, independent of the locale; the bytes of non-ASCII UTF-8 characters must match
// exactly.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool BeginsWithIgnoringCase(const char* text, const std::string& prefix)
{
    for (char c : prefix) {
        if (*text == '\0' || LowerAscii(*text) != LowerAscii(c))
            return false;
        ++text;
    }
    return true;
}

// The package index and "/" when there is one, then the preset path, cut so
// that it stays zero-terminated in 2048 bytes.
std::string PresetNameMask(int32_t packageIndex, const char* presetPath)
{
    std::string mask;
    if (packageIndex != -1)
        mask = std::to_string(packageIndex) + "/";
    mask += presetPath ? presetPath : "";
    if (mask.size() > kZipEntryNameBytes - 1)
        mask.resize(kZipEntryNameBytes - 1);
    return mask;
}

// Past the package, "7/Dev/a.bin" is compared from "Dev/a.bin" on; a name without "/" never
// matches then.
bool Matches(const char* name, const std::string& mask, bool comparePastPackage)
{
    if (!comparePastPackage)
        return BeginsWithIgnoringCase(name, mask);
    const char* slash = std::strchr(name, '/');
    return slash && BeginsWithIgnoringCase(slash + 1, mask);
}

}

bool SelectPresetZipEntries(ITraceSink* trace, const SharedByteSource& package, const char* presetPath,
                            const char* ssid, PresetFileInfoList& files)
{
    CZipDirectoryWalk walk(trace);
    if (!walk.Open(package))
        return false;
    const bool haveSSID = ssid && *ssid;
    int32_t packageIndex = -1;
    if (haveSSID) {
        const wchar_t* reason = nullptr;
        packageIndex = GetPresetPackageIndexBySubSysID(trace, walk.Reader(), ssid, reason);
    }
    if (walk.EntryCount() < 3) {
        TraceLine(trace, L"The selected zip archive doesn't contain any preset.\n");
        return true;
    }
    // The scan starts at the third header whatever the maps consumed.
    if (!walk.Rewind() || !walk.SkipIDMaps())
        return false;

    TraceLine(trace, L"Package index = %i.\n", packageIndex);
    const std::string mask = PresetNameMask(packageIndex, presetPath);
    if (mask.empty()) {
        TraceLine(trace, L"Preset file name mask is empty.\n");
        return true;
    }
    TraceLine(trace, L"Searching for preset package with path '%s' ...\n", Utf8ToWide(mask.c_str()).c_str());
    const bool comparePastPackage = haveSSID && packageIndex == -1;
    bool matched = false;
    ZipCentralDirectoryHeader header;
    char name[kZipEntryNameBytes];
    for (int entry = 2; entry < walk.EntryCount(); ++entry) {
        if (!walk.ReadEntry(entry, header, name, sizeof(name)))
            return false;
        if (!Matches(name, mask, comparePastPackage)) {
            if (matched)
                break;
            continue;
        }
        TraceLine(trace, L"Found preset binary '%s', selecting it.\n", Utf8ToWide(name).c_str());
        auto info = std::make_shared<CPresetFileInfo>();
        const wchar_t* reason = nullptr;
        if (!ZipEntryDataOffset(walk.Reader(), header, info->dataOffset, reason))
            return walk.FailEntry(entry, reason);
        info->file = package;
        info->entryName = name;
        info->size = header.uncompressedSize;
        info->packageIndex = packageIndex;
        files.push_back(std::move(info));
        matched = true;
    }
    if (!matched)
        TraceLine(trace, L"Couldn't find matching preset binary.\n");
    return true;
}
