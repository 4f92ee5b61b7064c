/*
 * Reads one property of the endpoint and passes its text to SplitDeviceInstanceID; both outputs
 * stay untouched on failure.
 */
#include "store/HardwareIDAndSSID.h"

#include "store/DeviceInstanceIDText.h"
#include "zvdsplib/UniquePropVariant.h"

bool GetHardwareIDAndSSID(IPropertyStore* store, std::wstring& hardwareId, std::wstring& ssid)
{
    if (!store)
        return false;
    UniquePropVariant value;
    if (FAILED(store->GetValue(PKEY_EndpointHIDKey, value.put())))
        return false;
    const wchar_t* text = nullptr;
    if (value.vt() == VT_LPWSTR)
        text = value.get().pwszVal;
    else if (value.vt() == VT_BSTR)
        text = value.get().bstrVal;
    // A null BSTR stands for an empty string, so null and empty text fail alike.
    if (!text || !*text)
        return false;
    SplitDeviceInstanceID(text, hardwareId, ssid);
    return true;
}
