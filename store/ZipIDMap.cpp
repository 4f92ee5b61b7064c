#include "store/ZipIDMap.h"

namespace {
constexpr uint32_t kMapHeaderBytes = 8;
// A CHID group holds at least its key and its map's two counts.
constexpr uint32_t kGroupHeaderBytes = 12;

// The count and the record size of a map, checked against the entry before
// anything is allocated from them.
bool ReadMapCounts(CEntryCursor& data, uint32_t& count, uint32_t& recordSize)
{
    if (!data.ReadUInt32(count) || !data.ReadUInt32(recordSize))
        return false;
    return recordSize >= 4 && static_cast<uint64_t>(count) * recordSize <= data.Left();
}

// Appends `count` records, into storage reserved for them beforehand: as
// many bytes as they take in the entry.
bool AppendRecords(CEntryCursor& data, uint32_t count, uint32_t recordSize, std::vector<uint32_t>& values,
                   std::string& texts)
{
    const uint32_t textSize = recordSize - 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        if (!data.ReadUInt32(value))
            return false;
        values.push_back(value);
        const size_t at = texts.size();
        texts.resize(at + textSize);
        if (!data.Read(texts.data() + at, textSize))
            return false;
    }
    return true;
}
}

bool ReadZipIDMap(CEntryCursor& data, ZipIDMap& map)
{
    map = {};
    uint32_t count = 0;
    uint32_t recordSize = 0;
    if (!ReadMapCounts(data, count, recordSize))
        return false;
    map.recordSize = recordSize;
    map.values.reserve(count);
    map.texts.reserve(static_cast<size_t>(count) * (recordSize - 4));
    return AppendRecords(data, count, recordSize, map.values, map.texts);
}

bool ReadCHIDMap(CEntryCursor& data, ZipCHIDMap& map)
{
    map = {};
    uint32_t groupCount = 0;
    if (!data.Skip(kMapHeaderBytes) || !data.ReadUInt32(groupCount))
        return false;
    if (static_cast<uint64_t>(groupCount) * kGroupHeaderBytes > data.Left())
        return false;
    map.groups.resize(groupCount);
    // The groups' counts first, so that their records go into storage of
    // the exact size rather than into one that grows group by group.
    const uint32_t first = data.Offset();
    size_t values = 0;
    size_t textBytes = 0;
    for (ZipCHIDGroup& group : map.groups) {
        if (!data.ReadUInt32(group.key) || !ReadMapCounts(data, group.count, group.recordSize) ||
            !data.Skip(group.count * group.recordSize))
            return false;
        values += group.count;
        textBytes += static_cast<size_t>(group.count) * (group.recordSize - 4);
    }
    map.values.reserve(values);
    map.texts.reserve(textBytes);
    if (!data.SeekTo(first))
        return false;
    for (const ZipCHIDGroup& group : map.groups)
        if (!data.Skip(kGroupHeaderBytes) ||
            !AppendRecords(data, group.count, group.recordSize, map.values, map.texts))
            return false;
    return true;
}
