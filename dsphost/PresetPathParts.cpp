/*
 * Splits a preset path into its parts by plain text search, with no file access and no state kept
 * between calls. ParsePresetPath looks for the APO type folder from the front and, independently
 * of it, takes the two folders above the file name from the back. The type position it returns is
 * meant for FindPresetPathEndpointId, which must get the same path, since the position is a byte
 * offset into it.
 */
#include "dsphost/PresetPathParts.h"

#include <algorithm>

int32_t FindNoCase(const std::string& text, const std::string& pattern, const std::locale& locale)
{
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    const auto found = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                                   [&](char a, char b) { return ctype.tolower(a) == ctype.tolower(b); });
    // An empty pattern occurs at the start of any text.
    if (found == text.end() && !pattern.empty())
        return -1;
    return static_cast<int32_t>(found - text.begin());
}

PresetPathParts ParsePresetPath(const std::string& path, const std::locale& locale)
{
    PresetPathParts parts;
    for (const char* type : {"EFX", "MFX", "SFX", "GFX", "LFX"}) {
        // The separators on both sides let only whole folder names match, so "\MFX2\" does not
        // count as MFX.
        const int32_t position = FindNoCase(path, std::string("\\") + type + "\\", locale);
        if (position >= 0) {
            parts.apoType = type;
            parts.apoTypePosition = position;
            break;
        }
    }
    // Backwards from the file name: the folder above it is the content type,
    // the one above that the I/O configuration.
    const size_t file = path.rfind('\\');
    // At 0, file - 1 would wrap around and the next search would cover the whole path again.
    if (file == std::string::npos || file == 0)
        return parts;
    const size_t content = path.rfind('\\', file - 1);
    if (content == std::string::npos)
        return parts;
    parts.contentType = path.substr(content + 1, file - content - 1);
    if (content == 0)
        return parts;
    const size_t io = path.rfind('\\', content - 1);
    if (io != std::string::npos)
        parts.ioConfig = path.substr(io + 1, content - io - 1);
    return parts;
}

PresetPathEndpointId FindPresetPathEndpointId(const std::string& path, int32_t apoTypePosition, std::string& id)
{
    static constexpr char kAPOFolder[] = "\\APO\\";
    constexpr size_t kAPOFolderLength = sizeof(kAPOFolder) - 1;
    if (apoTypePosition < 0)
        return PresetPathEndpointId::NoAPOFolder;
    const size_t type = static_cast<size_t>(apoTypePosition);
    const size_t apo = path.rfind(kAPOFolder, type);
    if (apo == std::string::npos)
        return PresetPathEndpointId::NoAPOFolder;
    const size_t start = apo + kAPOFolderLength;
    // With "\APO\MFX\" the two names share a separator: start is 5 and type 4, so the unsigned
    // type - start below would wrap.
    if (start >= type)
        return PresetPathEndpointId::Empty;
    if (type - start > kMaxPresetPathEndpointIdLength)
        return PresetPathEndpointId::TooLong;
    id = path.substr(start, type - start);
    return PresetPathEndpointId::Found;
}
