// The id maps at the head of a preset package: "SSIDMAP.bin" maps subsystem
// ids to package indices, "CHIDMAP.bin" holds groups of computer hardware ids.
#pragma once

#include "store/EntryCursor.h"

#include <cstdint>
#include <string>
#include <vector>

// One record: a value (the package index in the SSID map), then the record's
// remaining bytes as narrow text, zero-padded.
struct ZipIDMapRecord {
    uint32_t value = 0;
    std::string text;
};

// Records of one size, each at least the 4 bytes of its value.
struct ZipIDMap {
    uint32_t recordSize = 0;
    std::vector<ZipIDMapRecord> records;
};

struct ZipCHIDGroup {
    uint32_t key = 0;
    ZipIDMap ids;
};

struct ZipCHIDMap {
    std::vector<ZipCHIDGroup> groups;
};

// An id map at the cursor: u32 count, u32 record size, the records. False
// when the map does not lie whole inside the entry or its record size is
// below 4.
bool ReadZipIDMap(CEntryCursor& data, ZipIDMap& map);

// The whole CHID map entry: 8 header bytes, u32 group count, then per group
// a u32 key and an id map.
bool ReadCHIDMap(CEntryCursor& data, ZipCHIDMap& map);
