/*
 * Runs a listener in a second process and reports how a bass level change reaches it.
 * ListenerProcess::Start launches the same executable with a listen switch and blocks until the
 * child signals a named event; Wait then collects the child's exit code. In the child, RunListener
 * opens the endpoint and runs a configuration and a parameter receive loop side by side. The
 * parameter loop takes its first successful receive as the current state, signals the event, and
 * treats a bass record in a later receive as the change.
 */
#include "ChangeListener.h"

#include "SampleEndpoint.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <thread>

namespace {
constexpr DWORD kWaitMs = 20000;
// Bounds one blocking receive, so the loops get back to their deadline or stop flag about once a
// second.
constexpr unsigned kReceiveTimeoutMs = 1000;

// Copies the header out because value bytes of arbitrary length precede later records, which may
// leave them misaligned for a direct struct access.
_ZVAPOCOMAPI_ParamChangeRecordEx RecordAt(const unsigned char* at)
{
    _ZVAPOCOMAPI_ParamChangeRecordEx record;
    std::memcpy(&record, at, sizeof(record));
    return record;
}

// The records of one extended parameter receive, each a 56-byte header
// followed by its value bytes.
template <class Visit>
void ForEachRecord(const unsigned char* records, unsigned count, Visit&& visit)
{
    for (unsigned i = 0; i < count; ++i) {
        const _ZVAPOCOMAPI_ParamChangeRecordEx record = RecordAt(records);
        visit(record);
        // With 4 value bytes the next header starts 56 + 4 = 60 bytes further on.
        records += sizeof(record) + record.dataSize;
    }
}

// At a frequency of 10,000,000 a difference of 25,000 ticks gives 2.5 ms. The subtraction is
// unsigned, so the counter must not lie ahead of the present.
double MillisecondsSince(uint64_t counter)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(static_cast<uint64_t>(now.QuadPart) - counter) /
           static_cast<double>(frequency.QuadPart);
}

// The parameter receive loop: the current state first, then the change.
int ReceiveBass(const ControlApi& api, const OpenEndpoint& open, HANDLE ready)
{
    bool haveState = false;
    // One deadline covers both the initial state and the change.
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    while (GetTickCount64() < deadline) {
        const unsigned char* records = nullptr;
        unsigned size = 0, count = 0;
        if (!api.receiveParamChangeEx(open.Endpoint(), &records, &size, &count, kReceiveTimeoutMs, 0))
            continue;
        if (!haveState) {
            // Stays -1 in the printout when the first receive holds no bass record.
            float bass = -1.0f;
            ForEachRecord(records, count, [&](const _ZVAPOCOMAPI_ParamChangeRecordEx& record) {
                if (record.userParamId == USER_PARAM_ID_BASS_LEVEL)
                    bass = record.userValue;
            });
            std::printf("  listener: first receive, the current state: %u records, bass level %.3f\n", count, bass);
            haveState = true;
            // Signalled only after the initial state is consumed, so a change written after Start
            // returns is not mistaken for it.
            SetEvent(ready);
            continue;
        }
        bool arrived = false;
        ForEachRecord(records, count, [&](const _ZVAPOCOMAPI_ParamChangeRecordEx& record) {
            // The walk cannot be broken off, so further bass records of the same receive are
            // skipped here.
            if (record.userParamId != USER_PARAM_ID_BASS_LEVEL || arrived)
                return;
            arrived = true;
            // From APO module 2.0.8.65 on, the write time is the writer's
            // performance counter, which all processes share.
            const bool ours = std::memcmp(record.sourceId, &open.Source(), sizeof(GUID)) == 0;
            std::printf("  listener: received bass level %.3f (user parameter %d), written by %s %.1f ms before\n",
                        record.userValue, record.userParamId, ours ? "this process" : "another process",
                        MillisecondsSince(record.time));
        });
        if (arrived)
            return 0;
    }
    std::printf("  listener: %s in %lu s\n", haveState ? "no change arrived" : "not even the current state arrived",
                kWaitMs / 1000);
    return 3;
}
}

bool ListenerProcess::Start(const std::wstring& endpointId, bool seed)
{
    // The process id keeps parents running at the same time from sharing an event.
    const std::wstring readyName = L"Local\\ZvSampleListenerReady-" + std::to_wstring(GetCurrentProcessId());
    ready.reset(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    HANDLE output = nullptr;
    // A path cut off at the buffer's end returns MAX_PATH, hence the >= test. The duplicate is
    // made inheritable for the child's output.
    if (!ready || length == 0 || length >= MAX_PATH ||
        !DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &output, 0,
                         TRUE, DUPLICATE_SAME_ACCESS))
        return false;
    const UniqueHandle inheritedOutput(output);
    // Only the executable path is quoted; the event name and endpoint id must contain no spaces.
    std::wstring command = L"\"" + std::wstring(exe) + L"\" " + kListenSwitch + L" " + readyName + L" " + endpointId;
    if (seed)
        command += std::wstring(L" ") + kSeedSwitch;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
        return false;
    CloseHandle(started.hThread);
    process.reset(started.hProcess);
    // Waiting on the process too ends the wait early if the child exits before it is ready. If
    // both are signalled, the lower index wins and the start still counts.
    const HANDLE waits[] = {ready.get(), process.get()};
    return WaitForMultipleObjects(2, waits, FALSE, kWaitMs) == WAIT_OBJECT_0;
}

// Gives -1 when there is no process, the wait runs out or the code cannot be read; RunListener's
// own results are 0 or above.
int ListenerProcess::Wait()
{
    DWORD code = 0;
    if (!process || WaitForSingleObject(process.get(), kWaitMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.get(), &code))
        return -1;
    return static_cast<int>(code);
}

// Returns 0 when a change arrived, 2 when setting up failed, 3 on timeout and 4 when the endpoint
// receives no changes.
int RunListener(HMODULE lib, int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const std::wstring readyName = argv[0];
    std::wstring endpointId = argv[1];
    if (argc > 2 && std::wcscmp(argv[2], kSeedSwitch) == 0 && SeedSampleEndpoint() != endpointId)
        return 2;
    const ControlApi api(lib);
    const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName.c_str()));
    // The endpoint is opened through the exports: none may be missing.
    if (!api.Complete() || !ready) {
        std::printf("  listener: the library's control API or the sample's event is missing\n");
        return 2;
    }
    const OpenEndpoint open(api, endpointId.c_str());
    if (!open.Endpoint() || !api.setApoType(open.Endpoint(), "EFX")) {
        std::printf("  listener: the endpoint could not be opened (error %d)\n", api.lastError(open.Context()));
        return 2;
    }
    // A configuration poll reports the current configuration where changes
    // are received at all.
    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    unsigned size = 0;
    if (!api.receiveConfigChange(open.Endpoint(), &names, &values, &size, 0, 1)) {
        std::printf("  listener: this endpoint's changes are never received: its APO module is older than "
                    "2.0.7.74\n");
        return 4;
    }
    std::printf("  listener: process %lu, a configuration and a parameter receive loop on two threads\n",
                GetCurrentProcessId());
    std::atomic<bool> stop{false};
    std::thread configLoop([&] {
        while (!stop) {
            const wchar_t* names = nullptr;
            const unsigned char* values = nullptr;
            unsigned size = 0;
            api.receiveConfigChange(open.Endpoint(), &names, &values, &size, kReceiveTimeoutMs, 0);
        }
    });
    int result = 3;
    std::thread paramLoop([&] { result = ReceiveBass(api, open, ready.get()); });
    paramLoop.join();
    // Set before the cancel, so that the released configuration loop sees it and does not enter
    // another receive. Both threads use locals by reference and must be joined before returning.
    stop = true;
    api.cancelReceiveConfigChange(open.Endpoint());
    configLoop.join();
    return result;
}
