#include "store/PresetPackageIndex.h"

#include "store/ZipIDMap.h"
#include "zvdsplib/Utf8ToWide.h"

#include <cstring>
#include <string>

namespace {
constexpr size_t kMapNameBytes = 128;
constexpr uint32_t kSSIDMapHeaderBytes = 8;

// Reads the next header and checks the map entry's name.
bool ReadMapHeader(ITraceSink* trace, ZipFileReader& reader, ZipCentralDirectoryHeader& header, const char* name,
                   const wchar_t* accessFailure, const wchar_t* nameFailure, const wchar_t*& reasonText)
{
    char buffer[kMapNameBytes];
    if (!ReadZipCentralDirectoryEntry(reader, header, buffer, sizeof(buffer), reasonText)) {
        TraceLine(trace, accessFailure, reasonText);
        return false;
    }
    if (std::strcmp(buffer, name) != 0) {
        TraceLine(trace, nameFailure);
        return false;
    }
    return true;
}

// Opens a map entry, hands its data to `read` and returns to the directory.
template <class ReadMap>
bool ReadMapEntry(ZipFileReader& reader, const ZipCentralDirectoryHeader& header, ReadMap read)
{
    const int32_t directory = reader.Tell();
    const SharedByteSource file = OpenZipEntryFile(reader, header);
    if (!file)
        return false;
    CEntryCursor data(*file, file->Tell(), header.uncompressedSize);
    const bool ok = read(data);
    return reader.Seek(directory, SeekOrigin::Begin) == 0 && ok;
}

// A record matches when its text begins with the SSID (exact case); an SSID
// as long as the text field or longer matches none.
constexpr size_t kNoRecord = static_cast<size_t>(-1);

size_t FindSSIDRecord(const ZipIDMap& map, const std::string& ssid)
{
    if (ssid.size() >= map.recordSize - 4)
        return kNoRecord;
    for (size_t i = 0; i < map.Count(); ++i)
        if (map.Text(i).substr(0, ssid.size()) == ssid)
            return i;
    return kNoRecord;
}
}

int32_t GetPresetPackageIndexBySubSysID(ITraceSink* trace, ZipFileReader& reader, const char* ssid,
                                        const wchar_t*& reasonText)
{
    reasonText = L"";
    ZipCentralDirectoryHeader ssidHeader;
    ZipCentralDirectoryHeader chidHeader;
    if (!ReadMapHeader(trace, reader, ssidHeader, "SSIDMAP.bin", L"Failed to access 'SSIDMAP.bin'file, reason: %s.\n",
                       L"Invalid name of first zip entry, must be 'SSIDMAP.bin'.\n", reasonText) ||
        !ReadMapHeader(trace, reader, chidHeader, "CHIDMAP.bin", L"Failed to access 'CHIDMAP.bin'file, reason: %s.\n",
                       L"Invalid name of second zip entry, must be 'CHIDMAP.bin'.\n", reasonText))
        return -1;

    ZipIDMap ssidMap;
    if (!ReadMapEntry(reader, ssidHeader,
                      [&](CEntryCursor& data) { return data.Skip(kSSIDMapHeaderBytes) && ReadZipIDMap(data, ssidMap); })) {
        TraceLine(trace, L"Failed to init SSIDMap from zip archive.\n");
        return -1;
    }
    const std::string ssidText = ssid ? ssid : "";
    const std::wstring ssidWide = Utf8ToWide(ssidText.c_str());
    if (const size_t record = FindSSIDRecord(ssidMap, ssidText); record != kNoRecord) {
        const int32_t index = static_cast<int32_t>(ssidMap.values[record]);
        TraceLine(trace, L"Found preset package with index %i for SSID %s.\n", index, ssidWide.c_str());
        return index;
    }
    // The store has no computer hardware ids of its own to look up: the map
    // is read only to tell a damaged package from one without this unit.
    ZipCHIDMap chidMap;
    if (ReadMapEntry(reader, chidHeader, [&](CEntryCursor& data) { return ReadCHIDMap(data, chidMap); })) {
        TraceLine(trace, L"Zip archive doesn't contain preset package for SSID = %s.\n", ssidWide.c_str());
        TraceLine(trace, L"CHIDs listed in zip archive don't match this unit.\n");
    } else {
        TraceLine(trace, L"Failed to init CHIDMap from zip archive.\n");
    }
    return -1;
}
