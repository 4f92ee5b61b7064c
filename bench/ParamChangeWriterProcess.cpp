// A writer process of the parameter-change benchmark: on each request it
// writes its parameter through ZVAPOCOMAPI_SetUserParameterEx with the
// write's performance-counter time as the value; on a ping it answers at
// once (the floor of the benchmark).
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
    // Requests come as auto-reset events: write, ping, quit.
    const HANDLE requests[] = {OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Write", index).c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Ping", index).c_str()),
                               OpenEventW(SYNCHRONIZE, FALSE, WriterEventName(prefix, L"Quit", index).c_str())};
    const HANDLE pong = OpenEventW(EVENT_MODIFY_STATE, FALSE, WriterEventName(prefix, L"Pong", index).c_str());
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, WriterEventName(prefix, L"Ready", index).c_str());
    for (const HANDLE event : {requests[0], requests[1], requests[2], pong, ready})
        if (!event)
            return 3;
    SetEvent(ready);
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(3, requests, FALSE, 120000);
        if (woken == WAIT_OBJECT_0) {
            const uint64_t now = PerformanceCounter();
            ZVAPOCOMAPI_SetUserParameterEx(open.endpoint, kWriterComponent, index, -1,
                                           reinterpret_cast<const unsigned char*>(&now), sizeof(now), 0, 0, nullptr,
                                           nullptr);
        } else if (woken == WAIT_OBJECT_0 + 1) {
            SetEvent(pong);
        } else {
            return 0;
        }
    }
}
