/*
 * Clears a parameter key around an in-place rewrite, so that in the end only what the rewrite
 * stored is left. ClearParamKeyValues runs before the records are written and touches the key's
 * own values; PruneParamKey runs after them and walks the component subkeys, handing each one that
 * was written to PruneComponent. Values are deleted through DeleteValuesExcept, which takes the
 * set of names to spare. The functions stop with false at the first failure. Registry calls return
 * their status instead of setting the thread's last error, so it is copied there by hand.
 */
#include "store/ParamKeyPruning.h"

#include "store/APOPresetFileBase.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryPrimitives.h"

#include <vector>

namespace {

// Deletes the values of `key` that `kept` does not name.
bool DeleteValuesExcept(HKEY key, const std::set<std::wstring>& kept)
{
    // Names are gathered first and deleted afterwards: deleting during the enumeration would shift
    // the indexes and skip values.
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        // Value names have at most 16,383 characters.
        wchar_t name[16384];
        // Goes in as the capacity with the terminating null and comes out as the length without
        // it, so it is set anew for each value.
        DWORD length = 16384;
        const LSTATUS found = RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS)
            break;
        if (found != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(found));
            return false;
        }
        names.emplace_back(name, length);
    }
    for (const std::wstring& name : names) {
        if (kept.count(name))
            continue;
        const LSTATUS deleted = RegDeleteValueW(key, name.c_str());
        // A value that vanished since the enumeration is already what the caller wants.
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
            SetLastError(static_cast<DWORD>(deleted));
            return false;
        }
    }
    return true;
}

const std::set<std::wstring> kWriteTimeOnly{L"WriteTime"};

// One component key: its own values but "WriteTime", and in "Data" and
// "Time" the values of parameters not written; every other subkey goes.
bool PruneComponent(HKEY root, const std::wstring& componentPath, const std::set<std::wstring>& written)
{
    RegKeyHolder component;
    const LSTATUS opened = component.Open(root, componentPath.c_str(), KEY_ALL_ACCESS);
    if (opened != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(opened));
        return false;
    }
    if (!DeleteValuesExcept(component.get(), kWriteTimeOnly))
        return false;
    std::vector<std::wstring> subkeys;
    if (const DWORD listed = RegEnumSubKeyNames(component.get(), subkeys); listed != ERROR_SUCCESS) {
        SetLastError(listed);
        return false;
    }
    for (const std::wstring& name : subkeys) {
        const std::wstring path = componentPath + L"\\" + name;
        // "Source" counts among the other subkeys and goes whole: the reset writes its records
        // without a source text, so no entry there belongs to them.
        if (!SameKeyName(name, L"Data") && !SameKeyName(name, L"Time")) {
            if (!CAPOPresetFileBase::RegDeleteKeyRecursive(root, path.c_str(), false))
                return false;
            continue;
        }
        RegKeyHolder values;
        const LSTATUS valuesOpened = values.Open(root, path.c_str(), KEY_ALL_ACCESS);
        if (valuesOpened != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(valuesOpened));
            return false;
        }
        if (!DeleteValuesExcept(values.get(), written))
            return false;
    }
    return true;
}

}  // namespace

bool ClearParamKeyValues(HKEY root, const std::wstring& paramKey)
{
    RegKeyHolder key;
    const LSTATUS opened = key.Open(root, paramKey.c_str(), KEY_ALL_ACCESS);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(opened));
        return false;
    }
    // The hash goes first: a tree without it is reset again by its next
    // reader.
    const LSTATUS unhashed = RegDeleteValueW(key.get(), L"PresetSHA256");
    if (unhashed != ERROR_SUCCESS && unhashed != ERROR_FILE_NOT_FOUND) {
        SetLastError(static_cast<DWORD>(unhashed));
        return false;
    }
    return DeleteValuesExcept(key.get(), kWriteTimeOnly);
}

bool PruneParamKey(HKEY root, const std::wstring& paramKey, const WrittenRecords& written)
{
    RegKeyHolder key;
    const LSTATUS opened = key.Open(root, paramKey.c_str(), KEY_READ);
    if (opened != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(opened));
        return false;
    }
    std::vector<std::wstring> components;
    if (const DWORD listed = RegEnumSubKeyNames(key.get(), components); listed != ERROR_SUCCESS) {
        SetLastError(listed);
        return false;
    }
    // The handle is given up before the deletes, which open their own paths from `root`.
    key = nullptr;
    for (const std::wstring& name : components) {
        const std::wstring path = paramKey + L"\\" + name;
        // With 5 -> {1} in `written` and the subkeys 5 and 7, 7 is deleted whole, while 5 keeps
        // its "WriteTime" and the value 1 in "Data" and "Time".
        const auto found = written.find(name);
        const bool pruned = found == written.end()
                                ? CAPOPresetFileBase::RegDeleteKeyRecursive(root, path.c_str(), false)
                                : PruneComponent(root, path, found->second);
        if (!pruned)
            return false;
    }
    return true;
}
