// One preset binary found in a package or on disk.
#pragma once

#include "store/ByteSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CPresetFileInfo {
    // Shared with the package's reader and the other presets found in it.
    SharedByteSource file;
    // Where the preset data begin in the file (0 for a plain file).
    int32_t dataOffset = 0;
    // The zip entry name, or the UTF-8 form of a plain file's path.
    std::string entryName;
    uint32_t size = 0;
    // The package index found for the subsystem id, -1 when none; 0 for a plain file.
    int32_t packageIndex = 0;
};

using PresetFileInfoList = std::vector<std::shared_ptr<CPresetFileInfo>>;
