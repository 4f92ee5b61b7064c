// The hardware id and the subsystem id of an endpoint's audio device, from
// the endpoint's property store.
#pragma once

#include <windows.h>
#include <propsys.h>

#include <string>

// The device instance id of the endpoint's audio device, as text.
inline constexpr PROPERTYKEY PKEY_EndpointHIDKey = {
    {0xB3F8FA53, 0x0004, 0x438E, {0x90, 0x03, 0x51, 0xA4, 0x6E, 0x13, 0x9B, 0xFC}}, 2};

// False when the property cannot be read, is not text (a wide string or a
// BSTR) or is empty; the SSID may be empty on success (SplitDeviceInstanceID).
bool GetHardwareIDAndSSID(IPropertyStore* store, std::wstring& hardwareId, std::wstring& ssid);
