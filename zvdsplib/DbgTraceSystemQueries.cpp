// The operating-system queries of the trace code: Windows version and product
// type, the registry root of a device's settings, and error texts.
#include "zvdsplib/DbgTrace.h"
#include "zvdsplib/EveryoneSecurityAttributes.h"
#include "zvdsplib/PlatformSeams.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniqueHandle.h"

#include <cfgmgr32.h>

namespace {
// On these product types DBG_TRACE_Open ignores the registry switch, and device settings are
// looked for under the device's own key instead of HKEY_LOCAL_MACHINE.
constexpr DWORD kRestrictedProductTypes[] = {0xBD, 0xABCDABCD};

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
}

// Succeeds only when both version and product type were obtained. The product type is written just
// before the TRUE return, so after a failure it keeps the caller's value, while info may already
// be partly or wholly filled.
BOOL DBG_TRACE_GetSystemInfo(DBG_TRACE* trace, OSVERSIONINFOEXW* info, DWORD* productType)
{
    CTraceFuncCall scope(trace, L"DBG_TRACE_GetSystemInfo");
    // Null when the record does not trace, which turns every DBG_TRACE_Line call below into a
    // no-op.
    DBG_TRACE* t = DBG_TRACE_IfEnabled(trace);
    if (!info || !productType)
        return FALSE;
    // Must be set before the version call: the size tells RtlGetVersion that this is the extended
    // structure, whose service pack fields the product query below needs.
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    ZeroMemory(info->szCSDVersion, sizeof(info->szCSDVersion));

    // ntdll is loaded in every Windows process, so its handle is only looked up; no reference is
    // taken and none has to be released.
    HMODULE ntdll = GetModuleHandleA("ntdll");
    if (!ntdll) {
        DBG_TRACE_Line(t, L"Failed to receive ntdll handle with error code: %i\n", static_cast<int>(GetLastError()));
        return FALSE;
    }
    // RtlGetVersion reports the real version; GetVersionEx is shimmed by the
    // application's manifest.
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion) {
        DBG_TRACE_Line(t, L"Failed to retrieve Windows version with error code: %i\n", static_cast<int>(GetLastError()));
        return FALSE;
    }
    rtlGetVersion(reinterpret_cast<OSVERSIONINFOW*>(info));
    DBG_TRACE_Line(t, L"Windows verson: %i.%i.%i\n", static_cast<int>(info->dwMajorVersion),
                   static_cast<int>(info->dwMinorVersion), static_cast<int>(info->dwBuildNumber));

    DWORD type = 0;
    if (!g_platformSeams.getProductInfo(info->dwMajorVersion, info->dwMinorVersion, info->wServicePackMajor,
                                        info->wServicePackMinor, &type)) {
        DBG_TRACE_Line(t, L"Failed to retrieve Windows product type with error code: %i\n",
                       static_cast<int>(GetLastError()));
        return FALSE;
    }
    *productType = type;
    DBG_TRACE_Line(t, L"Windows product type: 0x%X\n", static_cast<unsigned>(type));
    return TRUE;
}

BOOL DBG_TRACE_IsRestrictedProductType(DBG_TRACE* trace, DWORD productType)
{
    for (DWORD restricted : kRestrictedProductTypes)
        if (productType == restricted)
            return TRUE;
    return FALSE;
}

// Picks the root in stages: HKEY_LOCAL_MACHINE unless the product type is restricted, else the
// device's software key, first with full access and then with read rights. Each failure on the way
// falls back to HKEY_LOCAL_MACHINE, so a caller must compare the result with that constant before
// closing it.
HKEY DBG_TRACE_GetAPORootRegKeyHandle(DBG_TRACE* trace, const wchar_t* deviceInstanceID)
{
    CTraceFuncCall scope(trace, L"DBG_TRACE_GetAPORootRegKeyHandle");
    DBG_TRACE* t = DBG_TRACE_IfEnabled(trace);

    OSVERSIONINFOEXW info{};
    DWORD productType = 0;
    if (!DBG_TRACE_GetSystemInfo(trace, &info, &productType) || !DBG_TRACE_IsRestrictedProductType(trace, productType))
        return HKEY_LOCAL_MACHINE;

    // An empty id would locate the root of the device tree, not the device.
    DEVINST node = 0;
    // A null or empty id takes the same failure path as a device that cannot be located. The cast
    // is needed because the API's parameter type is not const.
    const CONFIGRET located = deviceInstanceID && *deviceInstanceID
                                  ? g_platformSeams.locateDevNode(&node, const_cast<DEVINSTID_W>(deviceInstanceID),
                                                                  CM_LOCATE_DEVNODE_NORMAL)
                                  : CR_INVALID_DEVICE_ID;
    if (located != CR_SUCCESS) {
        DBG_TRACE_Line(t, L"Failed to access endpoint's device node with error code: %i\n", static_cast<int>(located));
        return HKEY_LOCAL_MACHINE;
    }
    DBG_TRACE_Line(t, L"Located device instance ID: '%i'\n", static_cast<int>(node));

    UniqueHKey software;
    // Opens an existing key only; a device without a software key does not get one here.
    if (g_platformSeams.openDevNodeKey(node, KEY_ALL_ACCESS, 0, RegDisposition_OpenExisting, software.put(),
                                       CM_REGISTRY_SOFTWARE) == CR_SUCCESS) {
        DBG_TRACE_Line(t, L"Was able to access device's software key with KEY_ALL_ACCESS permissions.\n");
        UniqueHKey subkey;
        // Creates the subkey, or opens it if it exists; the security attributes take effect only
        // on creation. A failure is traced but does not change the result.
        const LSTATUS created = RegCreateKeyExW(software.get(), L"Kestrava", 0, nullptr, 0,
                                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, &g_saAPORootRegKey.sa,
                                                subkey.put(), nullptr);
        if (created == ERROR_SUCCESS)
            DBG_TRACE_Line(t, L"Created 'Kestrava' subkey.\n");
        else
            DBG_TRACE_Line(t, L"Failed to create 'Kestrava' subkey with error code: %i\n", static_cast<int>(created));
        // Hands over the parent software key, not the subkey, so callers still have to open
        // "Kestrava" beneath it.
        return software.release();
    }

    // Second attempt for a process that may not write to the key. These rights allow reading
    // values, listing subkeys and waiting for changes, so no subkey is created on this path.
    const CONFIGRET opened =
        g_platformSeams.openDevNodeKey(node, KEY_QUERY_VALUE | KEY_NOTIFY | KEY_ENUMERATE_SUB_KEYS, 0,
                                       RegDisposition_OpenExisting, software.put(), CM_REGISTRY_SOFTWARE);
    if (opened == CR_SUCCESS) {
        DBG_TRACE_Line(t, L"Was able to access device's software key with KEY_QUERY_VALUE | KEY_NOTIFY | "
                          L"KEY_ENUMERATE_SUB_KEYS permissions.\n");
        return software.release();
    }
    DBG_TRACE_Line(t, L"Failed to access CM_REGISTRY_SOFTWARE with error code: %i\n", static_cast<int>(opened));
    return HKEY_LOCAL_MACHINE;
}

// Code 0 gives an empty text instead of the system's success message, and so does a code the
// system has no message for.
std::wstring GetSystemErrorText(DWORD error)
{
    if (error == 0)
        return {};
    wchar_t* buffer = nullptr;
    // With the allocate flag the function stores a new buffer's address through the pointer, hence
    // the cast. Inserts are ignored because no arguments are passed, so a "%1" in a message stays
    // as it is.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
                       0, nullptr);
    // Takes the buffer before the length test, so the early return is covered too.
    UniqueLocal owner(buffer);
    if (length == 0 || !buffer)
        return {};
    std::wstring text(buffer, length);
    // System messages usually end in a carriage return and a line feed; the loop removes both, and
    // any further ones at the end.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text;
}
