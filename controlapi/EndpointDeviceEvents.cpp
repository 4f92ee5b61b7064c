// Device events of the endpoint, on its API context's dispatcher thread: a
// change of the properties that decide the I/O configuration re-evaluates
// it, and a content type written into the endpoint's property store goes to
// the registry, where other processes see it.
#include "controlapi/EndpointContext.h"

#include "controlapi/EndpointPropertyKeys.h"
#include "store/EndpointPropertyKeys.h"
#include "store/RegKeyHolder.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniquePropVariant.h"

namespace {
// The driver service's auto preset switch, per user.
constexpr wchar_t kDriverServiceKey[] = L"Software\\Zodivid\\Audio\\RedIzeVAzazozo\\QN_CONTROL";
constexpr wchar_t kAutoPresetSwitchValue[] = L"QN_CONTROL_AutoPresetSwitch";

// A VT_UI4 property's value; false when it is missing or of another type.
bool ReadUInt32Property(IPropertyStore* properties, const PROPERTYKEY& key, ULONG& value)
{
    UniquePropVariant read;
    // A property store answers a missing key with success and VT_EMPTY, so it is the type test
    // that catches absence. On false, `value` keeps what it held.
    if (FAILED(properties->GetValue(key, read.put())) || read.vt() != VT_UI4)
        return false;
    value = read.get().ulVal;
    return true;
}

// A missing key, a missing value and a value of another type all count as off. HKEY_CURRENT_USER
// belongs to the account the code runs under, so the answer can differ between processes.
bool DriverServiceSwitchesPresets()
{
    RegKeyHolder key;
    if (key.Open(HKEY_CURRENT_USER, kDriverServiceKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The flag makes the read fail for anything but a DWORD, and the value is looked at only after
    // a successful read.
    return RegGetValueW(key.get(), nullptr, kAutoPresetSwitchValue, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
               ERROR_SUCCESS &&
           value != 0;
}
}  // namespace

// Like the three handlers after it, this one leaves its mark in the trace and changes nothing in
// the endpoint.
void ZVAPOCOMAPI_EndpointContext::OnDefaultDeviceChanged(EDataFlow, ERole, const std::wstring&)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::OnDefaultDeviceChanged");
}

void ZVAPOCOMAPI_EndpointContext::OnDeviceAdded(const std::wstring&)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::OnDeviceAdded");
}

void ZVAPOCOMAPI_EndpointContext::OnDeviceRemoved(const std::wstring&)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::OnDeviceRemoved");
}

void ZVAPOCOMAPI_EndpointContext::OnDeviceStateChanged(const std::wstring&, DWORD)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::OnDeviceStateChanged");
}

// The id is compared before the lock is taken, so events of other devices do not wait for the
// store. EndpointID is already set when the endpoint becomes a receiver, since Initialize stores
// it before it registers the handlers.
void ZVAPOCOMAPI_EndpointContext::OnPropertyValueChanged(const std::wstring& id, PROPERTYKEY key)
{
    // Every endpoint of the context hears every device's events.
    if (id != EndpointID)
        return;
    DBG_TRACE* rec = Trace();
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_EndpointContext::OnPropertyValueChanged");
    TracePropertyKey(rec, key);
    CCriticalSectionLock lock(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    if (IsIOConfigurationKey(key)) {
        // Runs under the store's lock taken above, as does MirrorContentType below.
        UpdateParams->UpdateIOConfig(this, true);
        return;
    }
    if (SameKey(key, ContentTypePropertyKey))
        MirrorContentType();
}

// Both switches must be on. With the product's at 1 and the service's on, an endpoint switch of 0
// gives false; without an endpoint switch the result is true. A missing product switch gives false
// whatever the others say.
bool ZVAPOCOMAPI_EndpointContext::ContentTypeFollowsRegistry(IPropertyStore* properties)
{
    ULONG value = 0;
    const bool productSwitch = ReadUInt32Property(properties, PKEY_ZVAPO_HasAutoPreset, value) && value != 0;
    // The endpoint's own switch, when it has one, stands for the service's.
    bool autoPreset = DriverServiceSwitchesPresets();
    if (ReadUInt32Property(properties, PKEY_ZVAPO_EnableAutoPreset, value))
        autoPreset = value != 0;
    return productSwitch && autoPreset;
}

// Carries the content type one way or the other. Say the property now reads Music and the registry
// Movie: if the registry leads, the property is set back to Movie; if not, Music is written to the
// registry. The caller holds the store's lock.
void ZVAPOCOMAPI_EndpointContext::MirrorContentType()
{
    IPropertyStore* properties = DevicePropertyStore.value.get();
    if (!properties)
        return;
    DBG_TRACE* rec = Trace();
    const bool followRegistry = ContentTypeFollowsRegistry(properties);
    UniquePropVariant received;
    if (FAILED(properties->GetValue(ContentTypePropertyKey, received.put())) || received.vt() != VT_LPWSTR ||
        !received.get().pwszVal) {
        DBG_TRACE_Line(rec, L"PKEY_AudioContentType property is not present.\n");
        return;
    }
    // Points into `received`, which therefore has to live until the last use below.
    const wchar_t* contentType = received.get().pwszVal;
    DBG_TRACE_Line(rec, L"Recieved new content type = %s\n", contentType);
    const std::wstring configKey = EndpointGUIDStrRegKeyName.value;
    const CRefPtr<ITraceFuncCallTarget> trace = GetTraceTarget();

    if (followRegistry) {
        // Auto preset owns the content type: the property goes back to the
        // registry's.
        DBG_TRACE_Line(rec, L"Setting content type through PKEY_AudioContentType is disabled.\n");
        std::wstring current;
        const DWORD read = RegGetStrValue(trace.get(), RootRegKeyHandle.value, configKey.c_str(), L"ContentType",
                                          current);
        if (read != ERROR_SUCCESS) {
            DBG_TRACE_Line(rec, L"Failed to read '%s' value from the registry at '%s' with error = 0x%X\n",
                           L"ContentType", configKey.c_str(), static_cast<unsigned>(read));
            return;
        }
        // This also ends the cycle: the SetValue below changes the watched property and so brings
        // a new event, which finds both texts equal and stops here.
        if (current == contentType)
            return;
        DBG_TRACE_Line(rec,
                       L"Content type at PKEY_AudioContentType doesn't match currently set content type '%s', "
                       L"overwrite PKEY_AudioContentType ...\n",
                       current.c_str());
        // A plain PROPVARIANT, because it only borrows the buffer of `current`. Clearing it, as an
        // owning wrapper would, would hand the string's memory to the COM allocator.
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        value.pwszVal = current.data();
        const HRESULT hr = properties->SetValue(ContentTypePropertyKey, value);
        if (FAILED(hr))
            DBG_TRACE_Line(rec, L"Failed to set PKEY_AudioContentType with error = 0x%X\n", static_cast<unsigned>(hr));
        else
            DBG_TRACE_Line(rec, L"Done.\n");
        return;
    }

    // Without the endpoint's key name there is no endpoint key to write to, and the value must not
    // land elsewhere under the root key.
    if (configKey.empty()) {
        DBG_TRACE_Line(rec, L"EndpointGUIDStrRegKeyName is not set.\n");
        return;
    }
    DBG_TRACE_Line(rec, L"Writing content type name HKLM\\%s\\ContentType ...\n", configKey.c_str());
    // The registry takes the text as received, without comparing it with what is there. A failure
    // is only traced, and the property keeps its new value.
    const DWORD written = RegSetStrValue(trace.get(), RootRegKeyHandle.value, configKey.c_str(), L"ContentType",
                                         contentType, nullptr, nullptr);
    if (written != ERROR_SUCCESS)
        DBG_TRACE_Line(rec, L"Failed to write '%s' value to the registry at '%s' with error = 0x%X\n", L"ContentType",
                       configKey.c_str(), static_cast<unsigned>(written));
}
