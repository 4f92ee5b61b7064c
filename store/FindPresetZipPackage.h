// Finds the preset package file of an audio device by its hardware id.
#pragma once

#include <string>

// Looks in `folder` (when not empty), in this library's folder and in the
// system folder, under the names of ForEachPresetZipPackageName with
// `prefix` (null: "ZVAPODAT."). The full path of the first file found, or
// empty; `matchedId` receives the leading part of the hardware id, as given,
// that made the found name (empty when none was found).
std::wstring FindPresetZipPackage(const std::wstring& folder, const std::wstring& hardwareId, std::wstring& matchedId,
                                  const wchar_t* prefix);
