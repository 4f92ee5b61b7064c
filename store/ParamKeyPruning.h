// A reset rewrites a parameter key in place rather than deleting it first:
// until the preset's hash is written, every value the reset keeps stays in
// the registry, so a process that ends in the middle loses none of them.
// These two steps stand around the writes in place of the delete.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>

// The records a reset wrote: component key name -> value names.
using WrittenRecords = std::map<std::wstring, std::set<std::wstring>>;

// Before the writes: every value of the parameter key itself but its
// "WriteTime" (the preset's hash first). A missing key is no failure.
bool ClearParamKeyValues(HKEY root, const std::wstring& paramKey);

// After the writes: what the key held that the reset did not write
// (components, their values, their sources and any other subkey) is deleted.
bool PruneParamKey(HKEY root, const std::wstring& paramKey, const WrittenRecords& written);
