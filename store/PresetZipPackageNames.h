// The file names under which a device's preset package is looked for.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Calls `found` with each candidate path in one folder, in search order,
// and with the length of the hardware id's leading part that the name was
// made from, until it returns true; whether it did. The id goes into the
// name first with "&" as "-", then with "&" kept; "?" becomes "_", and "\"
// and "/" become ".", so no id can name another folder. After each name the
// id is cut at its last separator (".", "_" and the variant's "&" form).
// Names stay below 2048 characters with ".zip"; an empty id gives none.
bool ForEachPresetZipPackageName(const std::wstring& folder, const std::wstring& hardwareId, const wchar_t* prefix,
                                 const std::function<bool(const std::wstring& path, size_t idLength)>& found);
