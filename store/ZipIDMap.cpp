#include "store/ZipIDMap.h"

namespace {
constexpr uint32_t kMapHeaderBytes = 8;
}

// The count is checked against the entry before anything is allocated from it.
bool ReadZipIDMap(CEntryCursor& data, ZipIDMap& map)
{
    map = {};
    uint32_t count = 0;
    uint32_t recordSize = 0;
    if (!data.ReadUInt32(count) || !data.ReadUInt32(recordSize))
        return false;
    if (recordSize < 4 || static_cast<uint64_t>(count) * recordSize > data.Left())
        return false;
    map.recordSize = recordSize;
    map.records.resize(count);
    for (ZipIDMapRecord& record : map.records) {
        record.text.resize(recordSize - 4);
        if (!data.ReadUInt32(record.value) || !data.Read(record.text.data(), recordSize - 4))
            return false;
    }
    return true;
}

bool ReadCHIDMap(CEntryCursor& data, ZipCHIDMap& map)
{
    map = {};
    uint32_t groupCount = 0;
    if (!data.Skip(kMapHeaderBytes) || !data.ReadUInt32(groupCount))
        return false;
    // Each group holds at least its key and its map's two counts.
    if (static_cast<uint64_t>(groupCount) * 12 > data.Left())
        return false;
    map.groups.resize(groupCount);
    for (ZipCHIDGroup& group : map.groups)
        if (!data.ReadUInt32(group.key) || !ReadZipIDMap(data, group.ids))
            return false;
    return true;
}
