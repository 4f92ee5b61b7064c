// The generic registry primitives of the store: values written with their
// write times, values read, key trees deleted, subkeys listed.
#include "store/RegistryPrimitives.h"

#include "store/APOPresetFileBase.h"
#include "store/RegKeyHolder.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <string_view>

namespace {

// NtQueryKey is exported by ntdll but declared only in the driver kit.
constexpr int kKeyNameInformation = 3;
// The answer GetRegKeyPath expects when it asks for the size alone; any other status ends the
// query there.
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);
extern "C" LONG NTAPI NtQueryKey(HANDLE key, int informationClass, void* information, ULONG length,
                                 ULONG* resultLength);

// A null value name is legal and means the key's default value, but the "%s" of a trace line needs
// a string.
const wchar_t* Text(const wchar_t* text)
{
    return text ? text : L"";
}

// Counter ticks, not clock time: the count starts again with the system, so marks from before a
// restart cannot be compared with later ones.
uint64_t ReadPerformanceCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
}

// Leaves early without a trace, so the system's error text is not fetched for nothing. `keyPath`
// goes to "%s" as it is and must not be null.
void TraceFailure(DBG_TRACE* trace, const wchar_t* format, const wchar_t* valueName, const wchar_t* keyPath,
                  LSTATUS code)
{
    if (!trace)
        return;
    DBG_TRACE_Line(trace, format, Text(valueName), keyPath, static_cast<unsigned>(code),
                   GetSystemErrorText(static_cast<DWORD>(code)).c_str());
}

// The common steps of the three writers: the key opened or created, the
// value set (data) or deleted (no data), and after a write the time marks.
DWORD SetValue(DBG_TRACE* trace, HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type,
               const void* data, DWORD size, uint64_t* outTime, const wchar_t* timeValueName)
{
    if (!keyPath || !*keyPath)
        return static_cast<DWORD>(E_INVALIDARG);
    RegKeyHolder key;
    if (key.Open(root, keyPath, KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        DBG_TRACE_Line(trace, L"Registry key '%s' doesn't exist, creating it.\n", keyPath);
        const LSTATUS created = key.Create(root, keyPath);
        if (created != ERROR_SUCCESS) {
            if (trace)
                DBG_TRACE_Line(trace, L"Failed to create '%s' registry key with error code 0x%X (%s)\n", keyPath,
                               static_cast<unsigned>(created), GetSystemErrorText(created).c_str());
            return static_cast<DWORD>(created);
        }
    }
    if (!data) {
        const LSTATUS deleted = RegDeleteValueW(key.get(), valueName);
        if (deleted != ERROR_SUCCESS)
            TraceFailure(trace, L"Failed to delete value '%s' at '%s' registry key with error code 0x%X (%s)\n",
                         valueName, keyPath, deleted);
        return static_cast<DWORD>(deleted);
    }
    LSTATUS result = RegSetValueExW(key.get(), valueName, 0, type, static_cast<const BYTE*>(data), size);
    if (result != ERROR_SUCCESS) {
        TraceFailure(trace, L"Failed to set value '%s' at '%s' registry key with error code 0x%X (%s)\n", valueName,
                     keyPath, result);
        return static_cast<DWORD>(result);
    }
    const uint64_t now = ReadPerformanceCounter();
    if (outTime)
        *outTime = now;
    result = RegSetValueExW(key.get(), L"WriteTime", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    if (result != ERROR_SUCCESS && trace)
        DBG_TRACE_Line(trace, L"Failed to set value 'WriteTime' at '%s' registry key with error code 0x%X (%s)\n",
                       keyPath, static_cast<unsigned>(result), GetSystemErrorText(result).c_str());
    if (timeValueName) {
        const LSTATUS timed = RegSetValueExW(key.get(), timeValueName, 0, REG_QWORD,
                                             reinterpret_cast<const BYTE*>(&now), sizeof(now));
        if (timed != ERROR_SUCCESS)
            TraceFailure(trace, L"Failed to set value '%s' at '%s' registry key with error code 0x%X (%s)\n",
                         timeValueName, keyPath, timed);
        // Without "WriteTime" no reader sees the change: its failure stays
        // the result.
        if (result == ERROR_SUCCESS)
            result = timed;
    }
    return static_cast<DWORD>(result);
}

// Opens a key for the readers; a failure is traced with its code.
LSTATUS OpenForReading(DBG_TRACE* trace, HKEY root, const wchar_t* keyPath, RegKeyHolder& key)
{
    // The readers ask for read access only and do not create a missing key, unlike SetValue.
    const LSTATUS opened = key.Open(root, keyPath, KEY_READ);
    if (opened != ERROR_SUCCESS && trace)
        DBG_TRACE_Line(trace, L"Failed to open '%s' registry key with error code 0x%X (%s)\n", Text(keyPath),
                       static_cast<unsigned>(opened), GetSystemErrorText(opened).c_str());
    return opened;
}

// One query of a value into the caller's buffer, for the binary readers.
DWORD GetValue(DBG_TRACE* trace, HKEY root, const wchar_t* keyPath, const wchar_t* valueName, void* buffer,
               DWORD* inOutSize)
{
    RegKeyHolder key;
    const LSTATUS opened = OpenForReading(trace, root, keyPath, key);
    if (opened != ERROR_SUCCESS)
        return static_cast<DWORD>(opened);
    // The value's type is not asked for, so data of any type are accepted. A null buffer yields
    // just the size; a buffer that is too small gives ERROR_MORE_DATA and the size needed.
    const LSTATUS result = RegQueryValueExW(key.get(), valueName, nullptr, nullptr, static_cast<BYTE*>(buffer),
                                            inOutSize);
    if (result != ERROR_SUCCESS)
        TraceFailure(trace, L"Failed to receive '%s' binary value at '%s' registry key with error code 0x%X (%s)\n",
                     valueName, Text(keyPath), result);
    return static_cast<DWORD>(result);
}

}  // namespace

DWORD CAPOPresetFileBase::RegSetStrValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                         const wchar_t* valueName, const wchar_t* value, uint64_t* outTime,
                                         const wchar_t* timeValueName)
{
    DBG_TRACE* record = TraceOf(trace);
    CTraceFuncCall scope(record, L"CAPOPresetFileBase::RegSetStrValue");
    // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8. A null
    // `value` reaches SetValue as null data and deletes the value.
    const DWORD bytes = value ? static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)) : 0;
    return SetValue(record, root, keyPath, valueName, REG_SZ, value, bytes, outTime, timeValueName);
}

DWORD CAPOPresetFileBase::RegSetBinValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                         const wchar_t* valueName, const void* data, uint32_t size, uint64_t* outTime,
                                         const wchar_t* timeValueName)
{
    DBG_TRACE* record = TraceOf(trace);
    CTraceFuncCall scope(record, L"CAPOPresetFileBase::RegSetBinValue");
    // Null `data` deletes the value; to store an empty one, pass a non-null pointer with size 0.
    return SetValue(record, root, keyPath, valueName, REG_BINARY, data, size, outTime, timeValueName);
}

DWORD CAPOPresetFileBase::RegSetDWordValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                           const wchar_t* valueName, const uint32_t* value, uint64_t* outTime,
                                           const wchar_t* timeValueName)
{
    DBG_TRACE* record = TraceOf(trace);
    CTraceFuncCall scope(record, L"CAPOPresetFileBase::RegSetDWordValue");
    // The four bytes are stored as REG_BINARY, not REG_DWORD, so a reader that insists on the
    // DWORD type will not accept them. RegGetDWordValue does not look at the type.
    return SetValue(record, root, keyPath, valueName, REG_BINARY, value, sizeof(uint32_t), outTime, timeValueName);
}

DWORD CAPOPresetFileBase::RegGetStrValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                         const wchar_t* valueName, std::wstring& out)
{
    DBG_TRACE* record = TraceOf(trace);
    CTraceFuncCall scope(record, L"CAPOPresetFileBase::RegGetStrValue");
    RegKeyHolder key;
    const LSTATUS opened = OpenForReading(record, root, keyPath, key);
    if (opened != ERROR_SUCCESS)
        return static_cast<DWORD>(opened);
    // Tells which of the two queries failed, to choose the message below.
    bool sizeStep = false;
    const LSTATUS result = QueryStringValue(key.get(), valueName, out, &sizeStep);
    if (result != ERROR_SUCCESS)
        TraceFailure(record,
                     sizeStep ? L"Failed to receive '%s' string length at '%s' registry key with error code 0x%X (%s)\n"
                              : L"Failed to receive '%s' string value at '%s' registry key with error code 0x%X (%s)\n",
                     valueName, Text(keyPath), result);
    return static_cast<DWORD>(result);
}

DWORD CAPOPresetFileBase::RegGetBinValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                         const wchar_t* valueName, void* buffer, uint32_t* inOutSize)
{
    DBG_TRACE* record = TraceOf(trace);
    CTraceFuncCall scope(record, L"CAPOPresetFileBase::RegGetBinValue");
    if (!keyPath || !*keyPath)
        return static_cast<DWORD>(E_INVALIDARG);
    DWORD size = inOutSize ? *inOutSize : 0;
    const DWORD result = GetValue(record, root, keyPath, valueName, buffer, &size);
    // Written back on failure too, so after ERROR_MORE_DATA the caller learns the size to
    // allocate.
    if (inOutSize)
        *inOutSize = size;
    return result;
}

DWORD CAPOPresetFileBase::RegGetDWordValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                           const wchar_t* valueName, uint32_t* out)
{
    DBG_TRACE* record = TraceOf(trace);
    CTraceFuncCall scope(record, L"CAPOPresetFileBase::RegGetDWordValue");
    // Starts at zero because a shorter value fills only the low bytes: a single byte 05 reads as
    // 5. More than four bytes give ERROR_MORE_DATA, and `out` keeps its old content, as with any
    // failure.
    uint32_t value = 0;
    DWORD size = sizeof(value);
    const DWORD result = GetValue(record, root, keyPath, valueName, &value, &size);
    if (result == ERROR_SUCCESS && out)
        *out = value;
    return result;
}

bool CAPOPresetFileBase::RegDeleteKeyRecursive(HKEY root, const wchar_t* keyPath, bool subKeysOnly)
{
    const auto fail = [](LSTATUS code) {
        SetLastError(static_cast<DWORD>(code));
        return false;
    };
    // An empty path names the root key itself: its whole tree would go.
    if (!keyPath || !*keyPath)
        return fail(ERROR_INVALID_PARAMETER);
    // The path is never cut: a cut path would name another tree.
    std::wstring path = keyPath;
    if (!subKeysOnly && RegDeleteKeyExW(root, path.c_str(), KEY_WOW64_64KEY, 0) == ERROR_SUCCESS)
        return true;
    RegKeyHolder key;
    const LSTATUS opened = key.Open(root, path.c_str(), KEY_READ);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return fail(opened);
    const size_t keyLength = path.size();
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    const size_t childStart = path.size();
    // A child whose delete reports success and still stands (a name with
    // an embedded NUL, which the path cannot carry) would come back at
    // index 0 for ever.
    std::wstring lastChild;
    for (;;) {
        // Key names have at most 255 characters; a longer one is an error,
        // never a name cut to fit.
        wchar_t name[256];
        DWORD nameLength = 256;
        const LSTATUS found = RegEnumKeyExW(key.get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS)
            break;
        if (found != ERROR_SUCCESS)
            return fail(found);
        const std::wstring_view child(name, nameLength);
        if (!lastChild.empty() && child == lastChild)
            return fail(ERROR_BADKEY);
        lastChild = child;
        path.resize(childStart);
        path.append(child);
        if (!RegDeleteKeyRecursive(root, path.c_str(), false))
            return false;
    }
    path.resize(keyLength);
    key = nullptr;
    if (subKeysOnly)
        return true;
    const LSTATUS deleted = RegDeleteKeyExW(root, path.c_str(), KEY_WOW64_64KEY, 0);
    return deleted == ERROR_SUCCESS ? true : fail(deleted);
}

// Lists the direct subkeys only. On an error `names` keeps those found before it, so the result
// has to be checked before the list is taken as complete.
DWORD RegEnumSubKeyNames(HKEY key, std::vector<std::wstring>& names)
{
    names.clear();
    if (!key)
        return static_cast<DWORD>(E_INVALIDARG);
    for (DWORD index = 0;; ++index) {
        wchar_t name[1025];
        // Set anew in each pass, because the call replaces the capacity with the length of the
        // name found.
        DWORD nameLength = 1025;
        const LSTATUS result = RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (result != ERROR_SUCCESS)
            return static_cast<DWORD>(result);
        names.emplace_back(name, nameLength);
    }
}

// Asks for the size, then for the data. `out` changes only on success, and a value that grows
// between the two queries gives ERROR_MORE_DATA.
LSTATUS QueryStringValue(HKEY key, const wchar_t* valueName, std::wstring& out, bool* sizeStep)
{
    if (sizeStep)
        *sizeStep = true;
    DWORD size = 0;
    LSTATUS result = RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return result;
    if (sizeStep)
        *sizeStep = false;
    // Room for every byte of the value, whether or not it ends in a
    // terminator; only whole characters count, so 0 or 1 bytes hold none.
    std::wstring text((size + 1) / sizeof(wchar_t), L'\0');
    // A value of 7 bytes gets (7 + 1) / 2 = 4 characters, so 8 bytes of room; 7 are read, and the
    // resize below keeps 3 whole characters.
    DWORD read = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    result = RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &read);
    if (result != ERROR_SUCCESS)
        return result;
    text.resize(read / sizeof(wchar_t));
    // Stored text may carry no terminator, one or several; all trailing ones go, while zeros
    // inside the text stay.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    out = std::move(text);
    return ERROR_SUCCESS;
}

LSTATUS QueryTimeValue(HKEY key, const wchar_t* valueName, uint64_t& out, bool* milliseconds)
{
    uint64_t time = 0;
    DWORD size = sizeof(time);
    const LSTATUS result = RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&time), &size);
    out = result == ERROR_SUCCESS ? time : 0;
    if (milliseconds)
        *milliseconds = result == ERROR_SUCCESS && size == sizeof(uint32_t);
    return result;
}

bool SameKeyName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// Gives the system's own full name of an open key, of the form "\REGISTRY\MACHINE\...", not a path
// relative to a root handle as the other functions here take. Any failure gives an empty string.
std::wstring GetRegKeyPath(HKEY key)
{
    if (!key)
        return {};
    ULONG size = 0;
    if (NtQueryKey(key, kKeyNameInformation, nullptr, 0, &size) != kStatusBufferTooSmall)
        return {};
    // KEY_NAME_INFORMATION: a byte length, then the name without terminator.
    const ULONG capacity = size + 2;
    // With the non-throwing form, lack of memory also ends in an empty string instead of an
    // exception.
    std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[capacity]);
    if (!info || NtQueryKey(key, kKeyNameInformation, info.get(), capacity, &size) < 0)
        return {};
    ULONG nameBytes;
    std::memcpy(&nameBytes, info.get(), sizeof(nameBytes));
    // Keeps the copy inside the buffer: a 20-byte name reports size 24, so capacity is 26 and up
    // to 22 bytes are accepted.
    if (nameBytes > capacity - sizeof(ULONG))
        return {};
    std::wstring name(nameBytes / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), info.get() + sizeof(ULONG), name.size() * sizeof(wchar_t));
    return name;
}
