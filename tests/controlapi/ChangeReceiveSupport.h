// The listening side of the tests that watch another process's writes
// through the change notification exports, and a file through which the
// writer tells its source id.
#pragma once

#include "ZVAPOCOMAPI.h"

#include "store/UpdateParamsFromRegistry.h"

#include "tests/controlapi/LiveContexts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempTextFile.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

// Waits until the endpoint's receiver waits on the given event of its own
// (its configuration or parameter receive).
inline bool ReceiverWaits(void* endpoint, CUpdateParamsFromRegistry::Event waiting)
{
    CRefPtr<CUpdateParamsFromRegistry> receiver;
    EndpointOf(endpoint).GetUpdateParamsFromRegistry(receiver);
    return receiver && WaitForSingleObject(receiver->GetEvent(waiting), 10000) == WAIT_OBJECT_0;
}

// The configuration receive, which turns the registry's notifications into
// parameter deliveries, on a thread of its own until it goes; each call
// waits `timeoutMs`. Counts the configuration changes it received.
class CConfigReceiveLoop {
public:
    explicit CConfigReceiveLoop(void* endpoint_, unsigned timeoutMs = 10000) : endpoint(endpoint_)
    {
        thread = std::thread([this, timeoutMs] {
            while (!stop) {
                const wchar_t* names = nullptr;
                const unsigned char* values = nullptr;
                unsigned size = 0;
                if (ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, timeoutMs, 0) && size > 0)
                    ++changes;
            }
        });
    }
    ~CConfigReceiveLoop()
    {
        stop = true;
        ZVAPOCOMAPI_CancelReceiveConfigChange(endpoint);
        thread.join();
        ZVAPOCOMAPI_StartReceiveConfigChange(endpoint);
    }
    CConfigReceiveLoop(const CConfigReceiveLoop&) = delete;
    CConfigReceiveLoop& operator=(const CConfigReceiveLoop&) = delete;

    std::atomic<int> changes{0};

private:
    void* endpoint;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Everything the tree holds now counts as delivered.
inline void Drain(void* endpoint)
{
    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    ZVAPOCOMAPI_ReceiveParamChange(endpoint, &records, &size, &count, 0, 1);
    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 0, 1);
}

