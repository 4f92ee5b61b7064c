#include "controlapi/ExportedNameLists.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/ConfigurationExportSteps.h"
#include "controlapi/ExportFrame.h"
#include "store/AllocatedNameList.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryPrimitives.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

namespace {
// A caller that passes this tag asks for the list every time, and its tag is left alone so that
// the next call asks again. This relies on CListChangeTag::Current not returning the same value.
constexpr uint64_t kAlwaysList = ~uint64_t{0};

BOOL FailOutOfMemory(ZVAPOCOMAPI_EndpointContext& endpoint)
{
    return endpoint.ErrorContext().RecordWindowsError(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL FailMissingOutput(ZVAPOCOMAPI_EndpointContext& endpoint)
{
    return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
}
}  // namespace

std::vector<std::wstring> SubKeyNames(HKEY root, const std::wstring& keyPath)
{
    std::vector<std::wstring> names;
    // An empty path would list the root key's own subkeys.
    if (keyPath.empty())
        return names;
    RegKeyHolder key;
    if (key.Open(root, keyPath.c_str(), KEY_READ) == ERROR_SUCCESS)
        RegEnumSubKeyNames(key.get(), names);
    return names;
}

BOOL ListSubKeysUnderTag(ZVAPOCOMAPI_EndpointContext& endpoint, const void* handle, const std::wstring& keyPath,
                         CListChangeTag& listTag, int* count, wchar_t*** list, uint64_t* tag,
                         const wchar_t* scopeName, const wchar_t* mismatchFormat)
{
    if (!count || !list)
        return FailMissingOutput(endpoint);
    *count = 0;
    *list = nullptr;
    // Read every time: another process, or a reset, may have changed the
    // list since the caller's tag was handed out.
    const std::vector<std::wstring> names = SubKeyNames(endpoint.RootRegKeyHandle.value, keyPath);
    const uint64_t current = listTag.Current(names);
    // Count 0 with TRUE means "keep the list you have" here, not "there are no names". With a
    // current tag of 7, a caller holding 7 ends here, while one holding 5 gets the whole list and
    // the tag 7.
    if (tag && *tag == current) {
        endpoint.ErrorContext().RecordError(0);
        return TRUE;
    }
    DBG_TRACE* rec = TraceOf(endpoint.ExportTraceTarget().get());
    const std::wstring arguments = rec && scopeName ? CExportArgs(L"Context", handle).Text() : std::wstring();
    // Without a scope name the scope gets a null record and stays silent, but the mismatch line
    // below still goes to `rec`.
    CTraceFuncCall scope(scopeName ? rec : nullptr, scopeName, arguments.c_str());
    // `mismatchFormat` must take two ints. The casts keep the low 32 bits of each tag, so
    // 0x100000005 is traced as 5.
    if (tag && *tag != kAlwaysList)
        DBG_TRACE_Line(rec, mismatchFormat, static_cast<int>(*tag), static_cast<int>(current));
    CAllocatedNameList<wchar_t> out;
    if (!out.Allocate())
        return FailOutOfMemory(endpoint);
    for (const std::wstring& name : names) {
        if (!out.Append(name))
            return FailOutOfMemory(endpoint);
    }
    out.Release(count, list);
    // The tag moves only after the list has gone out. Had it been set earlier, a failed allocation
    // would leave the caller with a current tag and no names, and its next call would return
    // nothing.
    if (tag && *tag != kAlwaysList)
        *tag = current;
    endpoint.ErrorContext().RecordError(0);
    return TRUE;
}

BOOL HandOutStoreListing(ZVAPOCOMAPI_EndpointContext& endpoint, StoreListing listing, unsigned* count,
                         wchar_t*** list)
{
    if (!count || !list)
        return FailMissingOutput(endpoint);
    *count = 0;
    *list = nullptr;
    CAllocatedNameList<char> utf8;
    uint32_t listed = 0;
    char** names = nullptr;
    const uint32_t made = (endpoint.*listing)(&listed, &names);
    // Adopted before the result is checked, so that whatever the listing produced has an owner on
    // the failure return too.
    utf8.Adopt(listed, names);
    if (!made)
        return FailOutOfMemory(endpoint);
    CAllocatedNameList<wchar_t> wide;
    if (!wide.Allocate())
        return FailOutOfMemory(endpoint);
    for (uint32_t i = 0; i < utf8.Count(); ++i) {
        if (!wide.Append(Utf8ToWide(utf8[i])))
            return FailOutOfMemory(endpoint);
    }
    wide.Release(count, list);
    endpoint.ErrorContext().RecordError(0);
    return TRUE;
}

BOOL FreeStoreListing(ZVAPOCOMAPI_EndpointContext& endpoint, StoreListingFree free, int count, wchar_t** list)
{
    (endpoint.*free)(count, list);
    endpoint.ErrorContext().RecordError(0);
    return TRUE;
}

// A null list is accepted and opens no trace scope. With a dead handle nothing is freed, so lists
// have to be given back before the endpoint is closed.
BOOL FreeListedNames(const void* epHandle, int count, wchar_t** list, const wchar_t* scopeName)
{
    CRefPtr<ZVAPOCOMAPI_EndpointContext> endpoint = LockLiveContext<ZVAPOCOMAPI_EndpointContext>(epHandle);
    if (!endpoint)
        return FALSE;
    if (list) {
        DBG_TRACE* rec = TraceOf(endpoint->ExportTraceTarget().get());
        const std::wstring arguments = rec ? CExportArgs(L"Context", epHandle).Text() : std::wstring();
        CTraceFuncCall scope(rec, scopeName, arguments.c_str());
        CAllocatedNameList<wchar_t>::Free(count, list);
    }
    endpoint->ErrorContext().RecordError(0);
    return TRUE;
}
