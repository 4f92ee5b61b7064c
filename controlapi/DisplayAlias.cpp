/*
 * Looks up a display alias in two steps: GetDisplayAlias checks the name and turns it into a key
 * path, then ReadDisplayAlias reads the value there or falls back to the name.
 */
#include "controlapi/DisplayAlias.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/ConfigurationExportSteps.h"
#include "controlapi/KeyLevelName.h"
#include "controlapi/TextBuffers.h"
#include "store/RegKeyHolder.h"

#include <string_view>

namespace {
constexpr size_t kAliasChars = 512;
}  // namespace

void ReadDisplayAlias(HKEY root, const std::wstring& keyPath, const wchar_t* valueName, const wchar_t* name,
                      wchar_t* alias)
{
    RegKeyHolder key;
    wchar_t stored[kAliasChars];
    DWORD size = sizeof(stored);
    // A value larger than the buffer also fails the query, so an overlong alias gives the plain
    // name, not a cut one.
    if (key.Open(root, keyPath.c_str(), KEY_READ) != ERROR_SUCCESS ||
        RegQueryValueExW(key.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size) !=
            ERROR_SUCCESS) {
        CopyToWideBuffer(name, alias, kAliasChars);
        return;
    }
    // The value need not end in a terminator: only the characters it holds
    // count, up to the first terminator among them.
    const std::wstring_view text(stored, size / sizeof(wchar_t));
    // With 10 bytes holding "Hall" and a terminator, the view has 5 characters and 4 are kept;
    // without a terminator, find gives npos and all are kept.
    CopyToWideBuffer(text.substr(0, text.find(L'\0')), alias, kAliasChars);
}

BOOL GetDisplayAlias(ZVAPOCOMAPI_EndpointContext& endpoint, const wchar_t* name, wchar_t* alias,
                     const wchar_t* valueName, AliasKeyOf keyOf)
{
    endpoint.ErrorContext().RecordError(0);
    if (!name || !alias)
        return TRUE;
    if (!IsKeyLevelName(name))
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    ReadDisplayAlias(endpoint.RootRegKeyHandle.value, keyOf(endpoint, AsKeyName(name)), valueName, name, alias);
    return TRUE;
}
