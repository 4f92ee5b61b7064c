// The hardware id and the subsystem id (SSID) in the text of a device
// instance id, as the endpoint property store gives it.
#pragma once

#include <string>

// Drops a leading braced part and its point ("{1}."); the rest is the
// hardware id. The SSID begins with "SUBSYS_" behind "&SUBSYS_" (exact case)
// and ends before the nearest "&", "\" or "/"; it stays empty when there is
// none or the hardware id has fewer than 8 characters.
void SplitDeviceInstanceID(const std::wstring& text, std::wstring& hardwareId, std::wstring& ssid);
