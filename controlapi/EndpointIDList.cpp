// The endpoint list exports: ZVAPOCOMAPI_GetEndpointIDs(Ex) and
// ZVAPOCOMAPI_FreeEndpointIDs.
#include "controlapi/EndpointIDList.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/APIContext.h"
#include "controlapi/EndpointIDArray.h"
#include "controlapi/EndpointPresetInfo.h"
#include "controlapi/EndpointPropertyKeys.h"
#include "controlapi/ExportFrame.h"
#include "zvdsplib/UniquePropVariant.h"

#include <cwchar>
#include <utility>

namespace {
// As a caller's tag this value asks for the list unconditionally: it skips the mismatch trace and
// is not overwritten with the current tag at the end.
constexpr UINT64 kNoTag = ~UINT64{0};

// Maps any number to a valid EDataFlow, so an out-of-range flow such as 7 enumerates both
// directions instead of reaching the enumerator as it is.
EDataFlow FlowOf(UINT flow)
{
    return flow == 0 ? eRender : flow == 1 ? eCapture : eAll;
}

const wchar_t* YesNo(bool value)
{
    return value ? L"true" : L"false";
}

// A missing or malformed info line is only traced. It then counts as an empty text, so neither
// marker is set and the endpoint is treated like any other.
InfoLineMarkers ReadInfoLineMarkers(DBG_TRACE* rec, IPropertyStore* properties, UINT index)
{
    UniquePropVariant infoLine;
    const HRESULT hr = properties->GetValue(PKEY_AudioEndpoint_InfoLine, infoLine.put());
    // Either the literal or a pointer into infoLine's own string, so it is valid only while
    // infoLine lives.
    const wchar_t* text = L"";
    if (FAILED(hr))
        DBG_TRACE_Line(rec, L"Failed to retrieve PKEY_AudioEndpoint_InfoLine for endpoint #%i with error code %i.\n",
                       static_cast<int>(index), static_cast<int>(hr));
    else if (infoLine.get().vt != VT_LPWSTR || !infoLine.get().pwszVal)
        DBG_TRACE_Line(rec, L"Invalid format of PKEY_AudioEndpoint_InfoLine data. Must be single-line string.\n");
    else
        text = infoLine.get().pwszVal;
    const InfoLineMarkers markers = FindInfoLineMarkers(text);
    DBG_TRACE_Line(rec, L"PKEY_AudioEndpoint_InfoLine = %s (isKTUSBAudio = %s, isKTUSB2Audio = %s).\n", text,
                   YesNo(markers.isKTUSBAudio), YesNo(markers.isKTUSB2Audio));
    return markers;
}
}

// Finds each name anywhere in the text. Neither name contains the other, so "ktusb2audio.sysfx"
// sets only isKTUSB2Audio, and a text with both names sets both. Null sets neither.
InfoLineMarkers FindInfoLineMarkers(const wchar_t* infoLine)
{
    InfoLineMarkers markers;
    if (infoLine) {
        markers.isKTUSBAudio = std::wcsstr(infoLine, L"ktusbaudio.sysfx") != nullptr;
        markers.isKTUSB2Audio = std::wcsstr(infoLine, L"ktusb2audio.sysfx") != nullptr;
    }
    return markers;
}

// The count and ids pointers must not be null. Both outputs are cleared first and filled only by
// HandOut at the end, so every failure leaves 0 and null. A null tag means the list is always
// built.
BOOL _ZVAPOCOMAPI_GetEndpointIDsEx(ZVAPOCOMAPI_APIContext& context, UINT* count, wchar_t*** ids, UINT flow,
                                   DWORD stateMask, BOOL presetOnly, UINT64* tag)
{
    *count = 0;
    *ids = nullptr;
    CRefPtr<ITraceFuncCallTarget> trace = context.ExportTraceTarget();
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"_ZVAPOCOMAPI_GetEndpointIDsEx", CExportArgs(L"Context", &context).Text().c_str());

    // Read before the enumeration: if the tag moves on meanwhile, the caller gets the older value
    // and its next call builds the list again.
    const UINT64 currentTag = context.EndpointListTag();
    if (tag) {
        if (*tag == currentTag) {
            DBG_TRACE_Line(rec, L"Endpoint IDs haven't changed, nothing to return.\n");
            // Success with count 0 and a null array: the caller goes on using the list it got with
            // this tag.
            return TRUE;
        }
        if (*tag != kNoTag)
            DBG_TRACE_Line(rec, L"Received tag %llu doesn't match the current one %llu. Return new endpoint IDs list.\n",
                           static_cast<unsigned long long>(*tag), static_cast<unsigned long long>(currentTag));
    }

    IMMDeviceEnumerator* enumerator = context.DeviceEnumerator();
    if (!enumerator) {
        DBG_TRACE_Line(rec, L"DeviceEnumerator == NULL.\n");
        context.RecordError(ZVAPOCOMAPI_ERROR_ENDPOINT_UNAVAILABLE);
        return FALSE;
    }
    // Owns the array and the counted strings, so each early return below frees what was collected
    // so far.
    CEndpointIDArray list;
    if (!list.Allocate())
        return context.RecordWindowsError(ERROR_NOT_ENOUGH_MEMORY);

    CRefPtr<IMMDeviceCollection> devices;
    HRESULT hr = enumerator->EnumAudioEndpoints(FlowOf(flow), stateMask, devices.put());
    UINT deviceCount = 0;
    if (SUCCEEDED(hr))
        hr = devices->GetCount(&deviceCount);
    // Covers both calls: GetCount runs only after a successful enumeration, since devices holds
    // nothing otherwise.
    if (FAILED(hr))
        return context.RecordWindowsError(static_cast<DWORD>(hr));

    // A device that cannot be read is skipped, the last one like any other.
    for (UINT i = 0; i < deviceCount; ++i) {
        CRefPtr<IMMDevice> device;
        CRefPtr<IPropertyStore> properties;
        if (FAILED(devices->Item(i, device.put())) || FAILED(device->OpenPropertyStore(STGM_READ, properties.put())))
            continue;
        const InfoLineMarkers markers = ReadInfoLineMarkers(rec, properties.get(), i);
        // The maker's USB audio endpoints are listed only with their presets.
        if (markers.Any() && !presetOnly)
            continue;
        // Must come before NextSlot, because growing replaces the array and would leave an earlier
        // slot pointer dangling. With 4 IDs kept, the fifth device grows it to 2*4 - 4/2 = 6
        // entries.
        if (!list.MakeRoom())
            return context.RecordWindowsError(ERROR_NOT_ENOUGH_MEMORY);
        // The slot stays uncounted until Keep, so a device skipped from here on leaves it to be
        // reused by the next one.
        LPWSTR* slot = list.NextSlot();
        if (FAILED(device->GetId(slot)))
            continue;
        DBG_TRACE_Line(rec, L"EndpointID = %s.\n", *slot);
        // Applies to every endpoint, with or without a driver marker; a failed preset query counts
        // as no preset.
        if (presetOnly) {
            EndpointPresetInfo info;
            if (!_ZVAPOCOMAPI_GetEndpointPresetInfo(context, properties.get(), &info) || !info.presetFound) {
                DBG_TRACE_Line(rec, L"Preset file doesn't exist for this endpoint, skip it.\n");
                // The list frees only counted strings, so this one must be freed here; the null
                // keeps no stale pointer in the reused slot.
                CoTaskMemFree(std::exchange(*slot, nullptr));
                continue;
            }
        }
        list.Keep();
        DBG_TRACE_Line(rec, L"Done.\n");
    }

    // Reached only when the list is complete, so a failed call leaves the caller's tag unchanged
    // and a retry with it lists again.
    if (tag && *tag != kNoTag)
        *tag = currentTag;
    // Ownership of the array and its strings passes to the caller here.
    list.HandOut(count, ids);
    context.RecordError(0);
    return TRUE;
}

// The count must be the one handed out with the array, as strings beyond it are not freed. The
// context serves only the trace and the error code; the result is always TRUE.
BOOL _ZVAPOCOMAPI_FreeEndpointIDs(ZVAPOCOMAPI_APIContext& context, int count, wchar_t** ids)
{
    CRefPtr<ITraceFuncCallTarget> trace = context.ExportTraceTarget();
    CTraceFuncCall scope(TraceOf(trace.get()), L"_ZVAPOCOMAPI_FreeEndpointIDs",
                         CExportArgs(L"Context", &context).Text().c_str());
    FreeEndpointIDArray(count, ids);
    context.RecordError(0);
    return TRUE;
}

namespace {
// Shared body of both list exports; name is the export's own name for the trace.
int GetEndpointIDsExport(const wchar_t* name, void* apiHandle, unsigned int* count, wchar_t*** ids, unsigned int flow,
                         uint32_t stateMask, int presetOnly, uint64_t* tag)
{
    // Cleared before anything else, also for a handle that fails.
    if (count)
        *count = 0;
    if (ids)
        *ids = nullptr;
    return RunExport<ZVAPOCOMAPI_APIContext>(
        apiHandle, FALSE, name,
        [&](CExportArgs& args) {
            args(L"count", count)(L"ids", ids)(L"flow", flow)(L"stateMask", stateMask)(L"presetOnly", presetOnly)(
                L"tag", tag);
        },
        [&](ZVAPOCOMAPI_APIContext& context, DBG_TRACE*) {
            // The frame accepts null outputs, so they are refused here, before the listing
            // dereferences them.
            if (!count || !ids)
                return FALSE;
            return _ZVAPOCOMAPI_GetEndpointIDsEx(context, count, ids, flow, stateMask, presetOnly, tag);
        });
}
}

extern "C" int ZVAPOCOMAPI_GetEndpointIDs(void* apiHandle, unsigned int* count, wchar_t*** ids, unsigned int flow,
                                          uint32_t stateMask, uint64_t* tag)
{
    // With presetOnly FALSE, endpoints carrying a driver marker never appear in this list, even
    // when they have a preset.
    return GetEndpointIDsExport(L"ZVAPOCOMAPI_GetEndpointIDs", apiHandle, count, ids, flow, stateMask, FALSE, tag);
}

extern "C" int ZVAPOCOMAPI_GetEndpointIDsEx(void* apiHandle, unsigned int* count, wchar_t*** ids, unsigned int flow,
                                            uint32_t stateMask, int presetOnly, uint64_t* tag)
{
    return GetEndpointIDsExport(L"ZVAPOCOMAPI_GetEndpointIDsEx", apiHandle, count, ids, flow, stateMask, presetOnly,
                                tag);
}

extern "C" int ZVAPOCOMAPI_FreeEndpointIDs(void* apiHandle, int count, wchar_t** ids)
{
    // _ZVAPOCOMAPI_FreeEndpointIDs always returns TRUE, so once it has freed the array the code
    // below is not reached and nothing is freed twice. A null array therefore succeeds with a live
    // handle but gives FALSE with a refused one.
    if (RunExport<ZVAPOCOMAPI_APIContext>(
            apiHandle, FALSE, L"ZVAPOCOMAPI_FreeEndpointIDs", [&](CExportArgs& args) { args(L"count", count)(L"ids", ids); },
            [&](ZVAPOCOMAPI_APIContext& context, DBG_TRACE*) { return _ZVAPOCOMAPI_FreeEndpointIDs(context, count, ids); }))
        return TRUE;
    // The frame refused the handle: a list handed out stays the caller's to
    // free after its API context has gone.
    if (!ids)
        return FALSE;
    FreeEndpointIDArray(count, ids);
    return TRUE;
}
