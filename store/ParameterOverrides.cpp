// The overrides of the "Overrides" tree: parameter values written over the
// preset's, and configuration values copied to the configuration key, each
// set once per override id (the key's default value), which the target key
// remembers as "OverrideID".
#include "store/APOPresetFileBase.h"

#include "store/RegKeyHolder.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cwchar>
#include <vector>

namespace {

// The id's limit in bytes, so 512 wide characters; a longer id fails to read with ERROR_MORE_DATA.
constexpr DWORD kOverrideIDBytes = 1024;
constexpr DWORD kComponentNameChars = 64;
constexpr DWORD kParamNameChars = 2048;
// Longer id texts are cut to this many characters before they are parsed.
constexpr size_t kParamIDChars = 15;
constexpr DWORD kParamValueBytes = 65536;
constexpr DWORD kConfigValueBytes = 4096;

// The format must take its arguments in this order: the text as %s, the code as %X, then the
// system's message for the code as %s.
void TraceCode(DBG_TRACE* trace, const wchar_t* format, const std::wstring& text, LSTATUS code)
{
    DBG_TRACE_Line(trace, format, text.c_str(), static_cast<unsigned>(code),
                   GetSystemErrorText(static_cast<DWORD>(code)).c_str());
}

// An override id: an override key's unnamed value (`name` null), or the
// "OverrideID" that a target key keeps.
LSTATUS ReadOverrideID(HKEY key, const wchar_t* name, std::wstring& id)
{
    // One element more than the query may fill, so the text ends in a zero even when the stored
    // string has no terminator. The length is then cut at the first zero: "v2" stored with its
    // terminator is 6 bytes, at most 3 characters, and gives an id of 2. On failure `id` is left
    // as it was.
    wchar_t buffer[kOverrideIDBytes / sizeof(wchar_t) + 1] = {};
    DWORD size = kOverrideIDBytes;
    const LSTATUS result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    if (result == ERROR_SUCCESS)
        id.assign(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
    return result;
}

// Whether the target key already took the overrides of this id.
bool AlreadyApplied(HKEY target, const std::wstring& id)
{
    // A target without an "OverrideID" has taken no overrides yet, so a failed read counts as not
    // applied. The comparison is exact and case-sensitive, and any difference, not just a higher
    // number, makes the overrides run again.
    std::wstring applied;
    return ReadOverrideID(target, L"OverrideID", applied) == ERROR_SUCCESS && applied == id;
}

LSTATUS SetOverrideID(HKEY target, const std::wstring& id)
{
    // The size counts the terminator, as REG_SZ expects: the id "v2" is stored as 6 bytes, an
    // empty one as 2.
    return RegSetValueExW(target, L"OverrideID", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                          static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

// Walks overrides\component\Data and writes each value in range through SetParameterAtKey. The id
// decides whether the walk happens at all, so edited override values are taken only when the id
// changes with them. Both keys must already exist: without the override key there is nothing to
// apply, and without the parameter key nothing to apply it to.
void CAPOPresetFileBase::ApplyParameterOverrides()
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    const std::wstring& overrideKeyName = OverrideParamRegKeyName.value;
    const std::wstring& paramKeyName = ParamRegKeyName.value;
    RegKeyHolder overrides, target;
    if (overrides.Open(RootRegKeyHandle.value, overrideKeyName.c_str(), KEY_READ) != ERROR_SUCCESS ||
        target.Open(RootRegKeyHandle.value, paramKeyName.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;
    std::wstring id;
    const LSTATUS idRead = ReadOverrideID(overrides.get(), nullptr, id);
    // Without an id there would be nothing to remember the run by, and the overrides would replace
    // the user's values on every call.
    if (idRead != ERROR_SUCCESS) {
        TraceCode(trace,
                  L"Failed to retrieve override parameter ID at registry key '%s' with error code 0x%X (%s)\n",
                  overrideKeyName, idRead);
        return;
    }
    if (AlreadyApplied(target.get(), id))
        return;

    // One heap buffer serves all values, since 64 KB for each would be heavy on the stack.
    std::vector<uint8_t> value(kParamValueBytes);
    const GUID noSource{};
    for (DWORD index = 0;; ++index) {
        wchar_t componentName[kComponentNameChars + 1];
        DWORD componentChars = kComponentNameChars + 1;
        const LSTATUS listed = RegEnumKeyExW(overrides.get(), index, componentName, &componentChars, nullptr, nullptr,
                                             nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS)
            break;
        if (listed != ERROR_SUCCESS)
            continue;
        const long componentId = std::wcstol(componentName, nullptr, 10);
        // -1 to 31 are the component ids taken; "32" is traced and skipped, and the walk goes on
        // with the next key.
        if (componentId < -1 || componentId > 31) {
            DBG_TRACE_Line(trace, L"Override component id is out of range (%i)!\n", static_cast<int>(componentId));
            continue;
        }
        RegKeyHolder component, data;
        if (component.Open(overrides.get(), componentName, KEY_READ) != ERROR_SUCCESS) {
            DBG_TRACE_Line(trace, L"Failed to open registry key HKLM\\%s\\%s to check for parameter overrides\n",
                           overrideKeyName.c_str(), componentName);
            continue;
        }
        if (data.Open(component.get(), L"Data", KEY_READ) != ERROR_SUCCESS) {
            DBG_TRACE_Line(trace,
                           L"Failed to retrieve override parameter override Data values under registry key "
                           L"HKLM\\%s\\%s\n",
                           overrideKeyName.c_str(), componentName);
            continue;
        }
        for (DWORD valueIndex = 0;; ++valueIndex) {
            wchar_t name[kParamNameChars + 1];
            // RegEnumValueW replaces both counts with the lengths it found, so they are set again
            // for each value. Otherwise a 4-byte value would leave only 4 bytes of room for the
            // next one.
            DWORD nameChars = kParamNameChars + 1;
            DWORD size = kParamValueBytes;
            const LSTATUS read = RegEnumValueW(data.get(), valueIndex, name, &nameChars, nullptr, nullptr,
                                               value.data(), &size);
            if (read == ERROR_NO_MORE_ITEMS)
                break;
            // The id is the name up to a "," (a client's GUID may follow it).
            std::wstring idText(name, nameChars);
            // With no comma, find gives npos and the whole name is kept. "12,{...}" becomes "12"
            // and so parameter 12.
            idText = idText.substr(0, idText.find(L','));
            if (idText.size() > kParamIDChars)
                idText.resize(kParamIDChars);
            const long paramId = std::wcstol(idText.c_str(), nullptr, 10);
            // Parameter ids run from -64 to 256, both included.
            if (paramId < -64 || paramId > 256) {
                DBG_TRACE_Line(trace, L"Override parameter id is out of range (%s)!\n", name);
                continue;
            }
            if (read != ERROR_SUCCESS) {
                TraceCode(trace,
                          L"Failed to read override param data from the registry at '%s' with error code 0x%X (%s)\n",
                          overrideKeyName, read);
                continue;
            }
            // The null source text means no "Source" value is written, whatever GUID is passed,
            // and the value goes under its plain name because it is not transient. The last
            // argument keeps the write out of the record of this object's own parameter writes.
            SetParameterAtKey(RootRegKeyHandle.value, paramKeyName.c_str(), static_cast<int32_t>(componentId),
                              static_cast<int32_t>(paramId), -1, value.data(), size, &noSource, nullptr, false,
                              nullptr, APOModuleVersion.value, false);
        }
    }
    // Marked only after the loop, so a run cut short is repeated from the start on the next call.
    // Repeating is harmless because each write replaces the same value.
    const LSTATUS marked = SetOverrideID(target.get(), id);
    if (marked != ERROR_SUCCESS)
        TraceCode(trace, L"Failed to set override ID at registry key '%s' with error code 0x%X (%s)\n", paramKeyName,
                  marked);
}

// Follows the same once-per-id scheme, but the values lie directly under the override key and are
// copied as they are, name, type and bytes, with no range check. The id is kept in the
// configuration key, so it is independent of the id in the parameter key.
void CAPOPresetFileBase::ApplyConfigurationOverrides()
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    const std::wstring& configKeyName = EndpointGUIDStrRegKeyName.value;
    RegKeyHolder overrides, target;
    if (overrides.Open(RootRegKeyHandle.value, OverrideEndpointGUIDRegKeyName.value.c_str(), KEY_READ) !=
            ERROR_SUCCESS ||
        target.Open(RootRegKeyHandle.value, configKeyName.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;
    std::wstring id;
    if (ReadOverrideID(overrides.get(), nullptr, id) != ERROR_SUCCESS || AlreadyApplied(target.get(), id))
        return;
    std::vector<uint8_t> data(kConfigValueBytes);
    for (DWORD index = 0;; ++index) {
        wchar_t name[kParamNameChars + 1];
        DWORD nameChars = kParamNameChars + 1;
        // Type and counts are outputs of the enumeration and must start afresh each round. A value
        // above 4096 bytes fails to read and is skipped.
        DWORD type = REG_NONE;
        DWORD size = kConfigValueBytes;
        const LSTATUS read =
            RegEnumValueW(overrides.get(), index, name, &nameChars, nullptr, &type, data.data(), &size);
        if (read == ERROR_NO_MORE_ITEMS)
            break;
        // The unnamed value is the override id itself.
        if (read != ERROR_SUCCESS || nameChars == 0)
            continue;
        // Writing with the type just read keeps a REG_DWORD a REG_DWORD and a REG_SZ a REG_SZ. One
        // value that cannot be set does not stop the others.
        const LSTATUS set = RegSetValueExW(target.get(), name, 0, type, data.data(), size);
        if (set != ERROR_SUCCESS)
            DBG_TRACE_Line(trace, L"Failed to set override '%s' value at registry key '%s' with error code 0x%X (%s)\n",
                           name, configKeyName.c_str(), static_cast<unsigned>(set),
                           GetSystemErrorText(static_cast<DWORD>(set)).c_str());
    }
    // Last here too, for the same reason as with the parameters.
    const LSTATUS marked = SetOverrideID(target.get(), id);
    if (marked != ERROR_SUCCESS)
        TraceCode(trace, L"Failed to set override ID at registry key '%s' with error code 0x%X (%s)\n", configKeyName,
                  marked);
}
