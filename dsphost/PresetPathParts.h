// What the parameter mirror reads from the preset path the APO module
// passes. Preset files lie at
// "...\APO\<endpoint>\<APO type>\<I/O configuration>\<content type>\<file>".
// Plain text work, free of Windows types; paths are UTF-8, and every
// separator and folder name searched for is ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <string>

// The position of the first occurrence of `pattern` in `text`, characters
// compared after `locale`'s lower-case conversion; -1 when there is none.
int32_t FindNoCase(const std::string& text, const std::string& pattern, const std::locale& locale);

struct PresetPathParts {
    // "EFX", "MFX", "SFX", "GFX" or "LFX" from the first of "\EFX\",
    // "\MFX\", "\SFX\", "\GFX\", "\LFX\" (in this order) found in any
    // letter case; "?FX" when none is.
    std::string apoType = "?FX";
    // Where that folder's "\EFX\" (or its kin) begins; -1 without one.
    int32_t apoTypePosition = -1;
    // The two folders above the file, wherever they lie; each keeps its
    // default when the path has no separator before it.
    std::string ioConfig = "AnyOutput";
    std::string contentType = "AnyContent";
};

PresetPathParts ParsePresetPath(const std::string& path, const std::locale& locale);

// Endpoint ids beyond this many bytes are not taken from a path.
inline constexpr size_t kMaxPresetPathEndpointIdLength = 1024;

enum class PresetPathEndpointId {
    Found,        // the text between "\APO\" and the type folder
    Empty,        // "\APO\" directly before the type folder
    TooLong,      // more than kMaxPresetPathEndpointIdLength bytes
    NoAPOFolder,  // no "\APO\" (case-sensitive) at or before the type folder
};

// The endpoint id of a path whose type folder begins at `apoTypePosition`:
// behind the last "\APO\" that begins at or before it. `id` is set only
// when the result is Found.
PresetPathEndpointId FindPresetPathEndpointId(const std::string& path, int32_t apoTypePosition, std::string& id);
