// Which package of a preset package file serves a subsystem id: the SSID map
// (entry 0, "SSIDMAP.bin") gives the index, the CHID map (entry 1,
// "CHIDMAP.bin") is read when the SSID has no record.
#pragma once

#include "store/TraceSink.h"
#include "store/ZipFileReader.h"

#include <cstdint>

// Reads the first two central directory headers from the reader's position
// (the start of the central directory) and the maps they name. The package
// index, or -1 when the maps cannot be read or do not list the SSID (UTF-8);
// `reasonText` says why a header could not be read. When both headers were
// read the reader is left at the third one.
int32_t GetPresetPackageIndexBySubSysID(ITraceSink* trace, ZipFileReader& reader, const char* ssid,
                                        const wchar_t*& reasonText);
