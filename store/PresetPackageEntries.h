// The preset entries of a package as the store walks them for its parameter
// keys: the names behind the two id maps, and each name's folder levels.
#pragma once

#include "store/ByteSource.h"
#include "store/TraceSink.h"

#include <string>
#include <vector>

// Appends the names of the package's presets: every entry from the third
// header on whose name has at least 5 characters, ends in ".bin" (any case)
// and, when the id maps name a package for the SSID (UTF-8), begins with
// its index and "/". An entry that cannot be read is traced and passed
// over. False, traced, when the package cannot be read or holds fewer than
// three entries.
bool ListPackagePresetEntries(ITraceSink* trace, const SharedByteSource& package, const char* ssid,
                              std::vector<std::string>& names);

// An entry name split from the right into its six levels: package index,
// endpoint index, APO type, I/O configuration, content type, file name.
struct PresetEntryLevels {
    std::wstring package, endpointIndex, apoType, ioConfig, contentType, file;
};
// False when the name has fewer than six levels.
bool SplitPresetEntryLevels(const std::wstring& name, PresetEntryLevels& levels);
