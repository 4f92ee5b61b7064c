#include "store/PresetPackageEntries.h"

#include "store/PresetPackageIndex.h"
#include "store/ZipDirectoryWalk.h"

namespace {
bool EndsWithBin(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'b' && (tail[2] | 0x20) == 'i' && (tail[3] | 0x20) == 'n';
}
}  // namespace

bool ListPackagePresetEntries(ITraceSink* trace, const SharedByteSource& package, const char* ssid,
                              std::vector<std::string>& names)
{
    CZipDirectoryWalk walk(trace);
    if (!walk.Open(package))
        return false;
    if (walk.EntryCount() < 3) {
        TraceLine(trace, L"The selected zip archive doesn't contain any preset.\n");
        return false;
    }
    const wchar_t* reason = nullptr;
    const int32_t packageIndex = GetPresetPackageIndexBySubSysID(trace, walk.Reader(), ssid ? ssid : "", reason);
    const std::string prefix = packageIndex >= 0 ? std::to_string(packageIndex) + "/" : std::string();
    // The look-up stops wherever the maps let it: the walk starts again from
    // the directory, behind the two maps' headers.
    if (!walk.Rewind() || !walk.SkipIDMaps())
        return false;
    for (int entry = 2; entry < walk.EntryCount(); ++entry) {
        ZipCentralDirectoryHeader header;
        char name[kZipEntryNameBytes];
        if (!walk.ReadEntry(entry, header, name, sizeof(name)))
            continue;
        const std::string entryName = name;
        if (entryName.size() >= 5 && EndsWithBin(entryName) && entryName.compare(0, prefix.size(), prefix) == 0)
            names.push_back(entryName);
    }
    return true;
}

bool SplitPresetEntryLevels(const std::wstring& name, PresetEntryLevels& levels)
{
    std::wstring* const parts[] = {&levels.file, &levels.contentType, &levels.ioConfig, &levels.apoType,
                                   &levels.endpointIndex};
    size_t end = name.size();
    for (std::wstring* part : parts) {
        const size_t slash = end == 0 ? std::wstring::npos : name.rfind(L'/', end - 1);
        if (slash == std::wstring::npos)
            return false;
        *part = name.substr(slash + 1, end - slash - 1);
        end = slash;
    }
    levels.package = name.substr(0, end);
    return true;
}
