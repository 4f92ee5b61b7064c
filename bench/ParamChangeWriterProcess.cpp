// A writer process of the parameter-change benchmarks: on each request it
// writes its parameter through ZVAPOCOMAPI_SetUserParameterEx with the
// write's performance-counter time as the value; on a ping it answers at
// once (the floor of the benchmarks); on a burst it writes at a sustained
// rate, marking its last write; on a configuration request it renames its
// user profile, which changes the endpoint's configuration and no key.
//   zvbench_param_change_writer <device key> <writer index> <event prefix>
#include "bench/PerformanceCounter.h"
#include "bench/ParamChangeRig.h"
#include "tests/controlapi/ProductEndpoint.h"

#include <shellapi.h>

#include <string>

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4)
        return 1;
    const std::wstring key = argv[1], prefix = argv[3];
    const int index = std::stoi(argv[2]);
    LocalFree(argv);
    CProductEndpoint device(key);
    COpenEndpoint open(device.Id());
    if (!device.Ok() || !open.ok)
        return 2;
    // Requests come as auto-reset events: write, ping, quit, configuration,
    // burst (a configuration change asked together with a burst goes first).
    const HANDLE requests[] = {OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Write", index).c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Ping", index).c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Quit", index).c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Config", index).c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Burst", index).c_str())};
    const HANDLE pong = OpenEventW(EVENT_MODIFY_STATE, FALSE, WriterEventName(prefix, L"Pong", index).c_str());
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, WriterEventName(prefix, L"Ready", index).c_str());
    for (const HANDLE event : {requests[0], requests[1], requests[2], requests[3], requests[4], pong, ready})
        if (!event)
            return 3;
    const auto write = [&](uint64_t value) {
        ZVAPOCOMAPI_SetUserParameterEx(open.endpoint, kWriterComponent, index, -1,
                                       reinterpret_cast<const unsigned char*>(&value), sizeof(value), 0, 0, nullptr,
                                       nullptr);
    };
    bool day = false;
    SetEvent(ready);
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(5, requests, FALSE, 120000);
        if (woken == WAIT_OBJECT_0) {
            write(PerformanceCounter());
        } else if (woken == WAIT_OBJECT_0 + 1) {
            SetEvent(pong);
        } else if (woken == WAIT_OBJECT_0 + 3) {
            ZVAPOCOMAPI_SetUserProfileAlias(open.endpoint, L"GlobalProfile", (day = !day) ? L"Day" : L"Night");
        } else if (woken == WAIT_OBJECT_0 + 4) {
            const uint64_t first = PerformanceCounter();
            const auto writes = static_cast<uint64_t>(kBurstWritesPerSecond * kBurstSeconds);
            for (uint64_t n = 1; n <= writes; ++n) {
                write(PerformanceCounter() | (n == writes ? kLastWriteMark : 0));
                // Paced to the rate; a writer that falls behind writes on at once.
                while (TicksToSeconds(PerformanceCounter() - first) < static_cast<double>(n) / kBurstWritesPerSecond)
                    Sleep(1);
            }
        } else {
            return 0;
        }
    }
}
