// The display aliases of user profiles ("ProfileAlias") and content types
// ("ContentTypeAlias"), values on their keys that any local user may write.
#pragma once

#include <windows.h>

#include "controlapi/EndpointContext.h"

#include <string>

// The alias on `keyPath` into `alias` (512 characters, always terminated):
// the value, read as at most 1024 bytes, or `name` itself when the key or
// the value cannot be read.
void ReadDisplayAlias(HKEY root, const std::wstring& keyPath, const wchar_t* valueName, const wchar_t* name,
                      wchar_t* alias);

// The alias getters' work under the endpoint's lock: with a name and a
// buffer, the alias of the key `keyOf` gives for the name; a name that is
// no key of one level fails with -4. Nothing to do without either.
using AliasKeyOf = std::wstring (*)(const ZVAPOCOMAPI_EndpointContext& endpoint, const std::wstring& name);
BOOL GetDisplayAlias(ZVAPOCOMAPI_EndpointContext& endpoint, const wchar_t* name, wchar_t* alias,
                     const wchar_t* valueName, AliasKeyOf keyOf);
