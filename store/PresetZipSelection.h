// Selection of the preset binaries of a package that match a preset path.
#pragma once

#include "store/PresetFileInfo.h"
#include "store/TraceSink.h"

// Appends the entries of the open package whose names begin with the mask:
// the package index of the SSID (when there is an SSID and the maps list
// it) and "/", then the preset path (both UTF-8; the SSID may be empty).
// Entries are compared without regard to ASCII case; with an SSID that the
// maps lack, the part of a name behind its first "/" is compared, whatever
// the package index. The matches are consecutive entries from the third on;
// the first entry that does not match after a match ends the scan. False
// when the package cannot be read; finding nothing is not a failure.
bool SelectPresetZipEntries(ITraceSink* trace, const SharedByteSource& package, const char* presetPath,
                            const char* ssid, PresetFileInfoList& files);
