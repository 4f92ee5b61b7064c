// The id maps at the head of a preset package: "SSIDMAP.bin" maps subsystem
// ids to package indices, "CHIDMAP.bin" holds groups of computer hardware ids.
#pragma once

#include "store/EntryCursor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Records of one size, each a value (the package index in the SSID map) and
// then the record's remaining bytes as narrow text, zero-padded. Kept as the
// entry holds them, values apart from texts, so that a map takes no more
// memory than its bytes in the entry, however many records it claims.
struct ZipIDMap {
    uint32_t recordSize = 0;
    std::vector<uint32_t> values;
    // The texts one after the other, recordSize - 4 bytes each.
    std::string texts;

    size_t Count() const { return values.size(); }
    std::string_view Text(size_t index) const
    {
        const size_t size = recordSize - 4;
        return std::string_view(texts).substr(index * size, size);
    }
};

// A group of the CHID map: its key and the size and count of its records,
// which lie in the map's values and texts after those of the groups before.
struct ZipCHIDGroup {
    uint32_t key = 0;
    uint32_t recordSize = 0;
    uint32_t count = 0;
};

struct ZipCHIDMap {
    std::vector<ZipCHIDGroup> groups;
    std::vector<uint32_t> values;
    std::string texts;
};

// An id map at the cursor: u32 count, u32 record size, the records. False
// when the map does not lie whole inside the entry or its record size is
// below 4.
bool ReadZipIDMap(CEntryCursor& data, ZipIDMap& map);

// The whole CHID map entry: 8 header bytes, u32 group count, then per group
// a u32 key and an id map.
bool ReadCHIDMap(CEntryCursor& data, ZipCHIDMap& map);
