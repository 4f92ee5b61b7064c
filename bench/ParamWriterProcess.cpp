// The other process of the delivery benchmark: on each request it writes
// one parameter record, or one plain value that carries its write time, under
// the root and key names it was started with.
//   zvbench_param_writer <root path below HKLM> <parameter key> <raw key> <event prefix>
#include "bench/PerformanceCounter.h"
#include "store/ModuleVersions.h"
#include "store/ParameterRecords.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 5)
        return 1;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, argv[1], 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &root) != ERROR_SUCCESS)
        return 2;
    const std::wstring paramKey = argv[2], rawKey = argv[3], prefix = argv[4];
    // Requests come as auto-reset events: a parameter, a plain value, quit.
    const HANDLE requests[] = {OpenEventW(SYNCHRONIZE, FALSE, (prefix + L"Param").c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, (prefix + L"Raw").c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, (prefix + L"Quit").c_str())};
    LocalFree(argv);
    for (const HANDLE request : requests) {
        if (!request)
            return 3;
    }
    const GUID source = {0x5A5A0001, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const uint64_t version = PackModuleVersion(2, 0, 10, 37);
    for (uint32_t count = 1;; ++count) {
        const DWORD woken = WaitForMultipleObjects(3, requests, FALSE, 60000);
        if (woken == WAIT_OBJECT_0) {
            __SetParameterByIds(nullptr, root, paramKey.c_str(), 5, 1, -1, reinterpret_cast<const uint8_t*>(&count),
                                sizeof(count), &source, L"{5A5A0001-0001-0002-0304-05060708090A}", false, nullptr,
                                version);
        } else if (woken == WAIT_OBJECT_0 + 1) {
            const uint64_t now = PerformanceCounter();
            HKEY key = nullptr;
            if (RegCreateKeyExW(root, rawKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                                nullptr) == ERROR_SUCCESS) {
                RegSetValueExW(key, L"Written", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&now), sizeof(now));
                RegCloseKey(key);
            }
        } else {
            break;
        }
    }
    for (const HANDLE request : requests)
        CloseHandle(request);
    RegCloseKey(root);
    return 0;
}
