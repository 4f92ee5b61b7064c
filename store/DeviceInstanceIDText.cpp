/*
 * Works in the caller's strings: the hardware id is trimmed in place first, and the SSID is then
 * cut from what remains.
 */
#include "store/DeviceInstanceIDText.h"

void SplitDeviceInstanceID(const std::wstring& text, std::wstring& hardwareId, std::wstring& ssid)
{
    hardwareId = text;
    ssid.clear();
    if (!hardwareId.empty() && hardwareId.front() == L'{') {
        const size_t end = hardwareId.find(L"}.");
        if (end != std::wstring::npos)
            hardwareId.erase(0, end + 2);
    }
    if (hardwareId.size() < 8)
        return;
    const size_t marker = hardwareId.find(L"&SUBSYS_");
    if (marker == std::wstring::npos)
        return;
    // Skips just the ampersand: "A&SUBSYS_1234&REV_1" gives "SUBSYS_1234", while a search from the
    // marker would stop at once.
    const size_t begin = marker + 1;
    // The nearest of the three ends it: an SSID never holds a path separator.
    const size_t end = hardwareId.find_first_of(L"&\\/", begin);
    ssid = hardwareId.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}
