// ZVAPOCOMAPI_GetEndpointPropertyValue: an endpoint's built-in properties,
// or any property of its property store, as a VARIANT.
#include "ZVAPOCOMAPI.h"

#include "controlapi/EndpointContext.h"
#include "controlapi/EndpointExports.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/VariantConversion.h"
#include "zvdsplib/GuidText.h"
#include "zvdsplib/UniquePropVariant.h"

#include <string>

namespace {
// PKEY_Device_FriendlyName.
constexpr PROPERTYKEY kFriendlyNameKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

// Used for the trace only: null for an unknown ID makes GetBuiltInProperty leave out the name
// line. A new ID needs a case here as well as in GetBuiltInProperty, which decides on its own
// whether the ID is supported.
const wchar_t* EndpointPropIDName(DWORD pid)
{
    switch (pid) {
    case ZVAPOCOMAPI_EndpointPropID_DeviceID:
        return L"ZVAPOCOMAPI_EndpointPropID_DeviceID";
    case ZVAPOCOMAPI_EndpointPropID_SSID:
        return L"ZVAPOCOMAPI_EndpointPropID_SSID";
    case ZVAPOCOMAPI_EndpointPropID_FriendlyName:
        return L"ZVAPOCOMAPI_EndpointPropID_FriendlyName";
    case ZVAPOCOMAPI_EndpointPropID_EngineName:
        return L"ZVAPOCOMAPI_EndpointPropID_EngineName";
    case ZVAPOCOMAPI_EndpointPropID_EndpointIndex:
        return L"ZVAPOCOMAPI_EndpointPropID_EndpointIndex";
    case ZVAPOCOMAPI_EndpointPropID_EndpointState:
        return L"ZVAPOCOMAPI_EndpointPropID_EndpointState";
    case ZVAPOCOMAPI_EndpointPropID_PresetZipPath:
        return L"ZVAPOCOMAPI_EndpointPropID_PresetZipPath";
    case ZVAPOCOMAPI_EndpointPropID_PresetFilePath:
        return L"ZVAPOCOMAPI_EndpointPropID_PresetFilePath";
    default:
        return nullptr;
    }
}

// A null pointer and a zeroed GUID both select the built-in properties. The null test comes first
// because the comparison dereferences the pointer.
bool IsNullGuid(const GUID* guid)
{
    return !guid || IsEqualGUID(*guid, GUID{});
}

bool SetText(VARIANT* value, const std::wstring& text)
{
    // The type tag is set only once the string exists. If the allocation fails, the VARIANT is
    // still VT_EMPTY, so the caller's VariantClear does not try to free a string. An empty text is
    // no failure: it yields an allocated BSTR of length 0. The BSTR then belongs to the VARIANT
    // and goes with its VariantClear.
    value->bstrVal = SysAllocString(text.c_str());
    if (!value->bstrVal)
        return false;
    value->vt = VT_BSTR;
    return true;
}

void SetInt(VARIANT* value, LONG number)
{
    value->vt = VT_I4;
    value->lVal = number;
}

// Reads any key from the endpoint's property store. On failure `value` may be left in whatever
// state the conversion reached; _ZVAPOCOMAPI_GetEndpointPropertyValue clears it and records the
// error.
bool GetStoreProperty(ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE* rec, const GUID& propertyGuid, DWORD pid,
                      VARIANT* value)
{
    DBG_TRACE_Line(rec, L"Received property GUID %s and property ID %i.\n", CGuidText(propertyGuid).get(),
                   static_cast<int>(pid));
    IPropertyStore* properties = endpoint.DevicePropertyStore.value.get();
    if (!properties) {
        DBG_TRACE_Line(rec, L"DevicePropertyStore == NULL.\n");
        return false;
    }
    UniquePropVariant read;
    // For a key the store does not hold, GetValue succeeds and yields VT_EMPTY. Whether such a
    // property counts as read is therefore decided by the conversion below, not by this result.
    const HRESULT hr = properties->GetValue(PROPERTYKEY{propertyGuid, pid}, read.put());
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to access property with error code %i.\n", static_cast<int>(hr));
        return false;
    }
    if (FAILED(ConvertPropVariantToVariant(read.get(), value))) {
        DBG_TRACE_Line(rec, L"Failed to convert from PROPVARIANT to VARIANT. vt = %i.\n", int{read.vt()});
        return false;
    }
    return true;
}

// The same steps as GetStoreProperty with a fixed key, kept apart so that its trace lines tell
// which request failed.
bool GetFriendlyName(ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE* rec, VARIANT* value)
{
    IPropertyStore* properties = endpoint.DevicePropertyStore.value.get();
    if (!properties) {
        DBG_TRACE_Line(rec, L"DevicePropertyStore == NULL (ZVAPOCOMAPI_EndpointPropID_FriendlyName).\n");
        return false;
    }
    UniquePropVariant read;
    if (FAILED(properties->GetValue(kFriendlyNameKey, read.put()))) {
        DBG_TRACE_Line(rec, L"Failed to retrieve endpoint's friendly name.\n");
        return false;
    }
    if (FAILED(ConvertPropVariantToVariant(read.get(), value))) {
        DBG_TRACE_Line(rec, L"Failed to convert from PROPVARIANT ot VARIANT.\n");
        return false;
    }
    return true;
}

// Most answers come from values the endpoint already holds; the friendly name and the state are
// asked of the property store and the device. Text goes out as VT_BSTR and numbers as VT_I4, types
// callers depend on.
bool GetBuiltInProperty(ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE* rec, DWORD pid, VARIANT* value)
{
    DBG_TRACE_Line(rec, L"Property GUID is NULL, property ID %i is from ZVAPOCOMAPI_EndpointPropID enum.\n",
                   static_cast<int>(pid));
    if (const wchar_t* name = EndpointPropIDName(pid))
        DBG_TRACE_Line(rec, L"property ID = %s\n", name);
    switch (pid) {
    case ZVAPOCOMAPI_EndpointPropID_DeviceID:
        return SetText(value, endpoint.DeviceID.value);
    case ZVAPOCOMAPI_EndpointPropID_SSID:
        return SetText(value, endpoint.SSID.value);
    case ZVAPOCOMAPI_EndpointPropID_FriendlyName:
        return GetFriendlyName(endpoint, rec, value);
    case ZVAPOCOMAPI_EndpointPropID_EngineName:
        return SetText(value, endpoint.EngineShortName.value);
    case ZVAPOCOMAPI_EndpointPropID_EndpointIndex:
        SetInt(value, endpoint.EndpointIndex.value);
        return true;
    // The state is queried at each call, because it changes as devices are plugged in and removed.
    // It is a DEVICE_STATE_ value: 1 for an active endpoint, 8 for an unplugged one.
    case ZVAPOCOMAPI_EndpointPropID_EndpointState: {
        IMMDevice* device = endpoint.MMDevice.value.get();
        DWORD state = 0;
        if (!device || FAILED(device->GetState(&state)))
            return false;
        SetInt(value, static_cast<LONG>(state));
        return true;
    }
    case ZVAPOCOMAPI_EndpointPropID_PresetZipPath:
        return SetText(value, endpoint.PresetZipPath.value);
    case ZVAPOCOMAPI_EndpointPropID_PresetFilePath:
        return SetText(value, endpoint.PresetFilePath.value);
    default:
        DBG_TRACE_Line(rec, L"Property ID is unknown.\n");
        return false;
    }
}
}  // namespace

// Whatever goes wrong below, the caller sees one error code, and the trace holds the detail. After
// a failure with a non-null `value`, the VARIANT is VT_EMPTY. Because the VARIANT is initialized
// rather than cleared, a caller that reuses one must clear it first.
BOOL _ZVAPOCOMAPI_GetEndpointPropertyValue(ZVAPOCOMAPI_EndpointContext& endpoint, const GUID* propertyGuid,
                                           DWORD pid, VARIANT* value)
{
    ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
    if (!value) {
        api.RecordError(ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
        return FALSE;
    }
    // Whatever the caller left in it is not ours to clear.
    VariantInit(value);
    DBG_TRACE* rec = TraceOf(endpoint.ExportTraceTarget().get());
    // The GUID is dereferenced only in the second branch, where IsNullGuid has ruled out a null
    // pointer.
    const bool read = IsNullGuid(propertyGuid) ? GetBuiltInProperty(endpoint, rec, pid, value)
                                               : GetStoreProperty(endpoint, rec, *propertyGuid, pid, value);
    if (!read) {
        // A getter can fail after it has begun to fill the VARIANT. Clearing works here because
        // VariantInit has already given it a valid type.
        VariantClear(value);
        api.RecordError(ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
        return FALSE;
    }
    api.RecordError(0);
    return TRUE;
}

extern "C" int ZVAPOCOMAPI_GetEndpointPropertyValue(void* epHandle, const GUID* propertyGuid, uint32_t pid,
                                                    VARIANT* value)
{
    return RunExport<ZVAPOCOMAPI_EndpointContext>(
        epHandle, FALSE, L"ZVAPOCOMAPI_GetEndpointPropertyValue",
        [&](CExportArgs& args) { args(L"propertyGuid", propertyGuid)(L"pid", pid)(L"value", value); },
        [&](ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE*) {
            return _ZVAPOCOMAPI_GetEndpointPropertyValue(endpoint, propertyGuid, pid, value);
        });
}
