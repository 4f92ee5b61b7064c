// Where an endpoint's preset lies: its entry path inside a package, or a
// plain file below the program data folder; and the folders of an entry name.
#pragma once

#include <string>

// endpoint index "/" APO type "/" I/O configuration "/" content type
// "/Preset.bin"; an endpoint index of 0xFFFFFFFF is written as 0. The
// package index is not part of it: the selection puts it in front.
std::wstring GetPresetZipEntryPath(unsigned endpointIndex, const std::wstring& apoType, const std::wstring& ioConfig,
                                   const std::wstring& contentType);

// "C:\ProgramData\Kestrava\APO\" endpoint index "\" APO type "\" I/O
// configuration "\" content type "\Preset.bin" (0xFFFFFFFF written as 0).
std::wstring GetPresetFilePath(unsigned endpointIndex, const std::wstring& apoType, const std::wstring& ioConfig,
                               const std::wstring& contentType);

// Of an entry name with "/" separators: the folder that holds the preset
// file (the content type), and the folder above it (the I/O configuration).
// Empty when the name has too few levels.
std::string GetPresetEntryContentType(const std::string& entryName);
std::string GetPresetEntryIOConfig(const std::string& entryName);
