// Time from a parameter write in one process to its delivery by the change
// receiver in another, against the registry's own notification of a plain
// value between the same two processes. Each iteration is one write; the
// run reports the median and the 99th percentile of its writes
// (--benchmark_min_time=30 gives over a thousand).
#include "bench/BenchRatio.h"
#include "bench/LatencyFigures.h"
#include "store/APOPresetFileBase.h"
#include "store/RegistryKeyNames.h"
#include "store/UpdateParamsFromRegistry.h"
#include "tests/support/UniqueName.h"

#include <benchmark/benchmark.h>

#include <windows.h>
#include <objbase.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A registry root of the run's own, one endpoint's keys below it, and the
// writer process with its request events.
class CDeliveryRig {
public:
    // The writer process is started last, once the root key and the events it is told about exist.
    // If the root cannot be created, the constructor returns early with no events and no writer,
    // and Ok() then answers false.
    CDeliveryRig()
        : rootPath(L"Software\\ZvBench\\" + UniqueName()),
          eventPrefix(L"Local\\ZvBench" + UniqueName())
    {
        const std::wstring devIdx = MakeDeviceIDAndEndpointIndex(L"ZVBENCH", 0);
        configKey = L"Software\\Kestrava\\APO\\" + devIdx + L"\\EFX\\{00000000-0000-0000-0000-000000000001}";
        ioConfigKey = GetIOConfigRegKeyName(devIdx, L"EFX", L"ZVPLLS", L"AnyOutput");
        userProfileKey = GetUserProfileRegKeyName(devIdx, L"EFX", L"ZVPLLS", L"AnyOutput", L"GlobalProfile");
        paramKey = GetParamRegKeyName(devIdx, L"EFX", L"ZVPLLS", L"AnyOutput", L"GlobalProfile", L"AnyContent");
        rawKey = ioConfigKey + L"Raw";
        // KEY_WOW64_64KEY keeps the root in the 64-bit view of the registry whatever the bitness
        // of the process, as the later opens in this file do too.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, rootPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                            nullptr, &root, nullptr) != ERROR_SUCCESS)
            return;
        // The order of the names fixes the indices used below: 0 asks for a parameter, 1 for the
        // raw value, 2 ends the writer. The events reset themselves when a wait succeeds, and two
        // requests made before the writer wakes would count as one.
        for (const wchar_t* name : {L"Param", L"Raw", L"Quit"})
            requests.emplace_back(CreateEventW(nullptr, FALSE, FALSE, (eventPrefix + name).c_str()));
        writer.Start(L"zvbench_param_writer.exe",
                     L"\"" + rootPath + L"\" \"" + paramKey + L"\" \"" + rawKey + L"\" \"" + eventPrefix + L"\"",
                     requests[2].get());
    }
    ~CDeliveryRig()
    {
        // The writer ends before its root goes.
        writer.Stop();
        // A null root means nothing was created. The delete goes by path from HKEY_LOCAL_MACHINE,
        // so it takes the root key itself along with everything below it.
        if (root) {
            RegCloseKey(root);
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, rootPath.c_str());
        }
    }
    // A copy would close the same root handle and delete the same tree a second time.
    CDeliveryRig(const CDeliveryRig&) = delete;
    CDeliveryRig& operator=(const CDeliveryRig&) = delete;

    // This also vouches for the root and the events, since the writer starts only after both. The
    // two request methods index into the events and need it to hold.
    bool Ok() const { return writer.Process() != nullptr; }
    void RequestParam() const { SetEvent(requests[0].get()); }
    void RequestRaw() const { SetEvent(requests[1].get()); }

    HKEY root = nullptr;
    std::wstring configKey, ioConfigKey, userProfileKey, paramKey, rawKey;

private:
    std::wstring rootPath;
    std::wstring eventPrefix;
    std::vector<UniqueHandleNull> requests;
    // Declared last and so destroyed first, while the event handles are still open.
    CWriterProgram writer;
};

// One sample runs from the time stored in the delivered record to the moment this process sees
// that record. Both ends must come from the same performance counter, which is what lets two
// processes share the measurement.
void ReceiverDelivery(benchmark::State& state)
{
    CDeliveryRig rig;
    if (!rig.Ok()) {
        state.SkipWithError("zvbench_param_writer.exe did not start");
        return;
    }
    const CRefPtr<CAPOPresetFileBase> store = MakeRef<CAPOPresetFileBase>(0, 0, 1);
    HKEY ownRoot = nullptr;
    // With no subkey name this opens a second handle to the same key, so the store and the rig
    // each have their own to close.
    RegOpenKeyExW(rig.root, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &ownRoot);
    store->RootRegKeyHandle.set(ownRoot);
    store->EndpointGUIDStrRegKeyName.set(rig.configKey);
    store->IOConfigRegKeyName.set(rig.ioConfigKey);
    store->UserProfileRegKeyName.set(rig.userProfileKey);
    store->ParamRegKeyName.set(rig.paramKey);
    CRefPtr<CUpdateParamsFromRegistry> receiver;
    store->GetUpdateParamsFromRegistry(receiver);
    // Both receives run once with a zero timeout before any write is requested, so whatever they
    // answer for the fresh tree enters no sample.
    receiver->ReceiveConfigChange(0, false);
    receiver->ReceiveParamChange(0, false);
    // The configuration receive of a controlling process, on its own thread.
    std::thread listener([&] {
        while (receiver->ReceiveConfigChange(60000, false)) {
        }
    });

    std::vector<double> latencies;
    for (auto _ : state) {
        rig.RequestParam();
        uint64_t written = 0;
        // Zero stands for "no record seen yet": a receive that succeeds but leaves nothing pending
        // sends the loop back to wait again.
        while (written == 0) {
            if (!receiver->ReceiveParamChange(10000, false)) {
                state.SkipWithError("no delivery within 10 s");
                break;
            }
            // The newest record of a list is its last. If several priorities hold records, the
            // last non-empty one visited supplies the time.
            for (const auto& [priority, records] : receiver->CopyPendingValues())
                written = records.empty() ? written : records.back().time;
        }
        // The break after a timeout leaves only the inner loop, so this second one ends the
        // measuring without adding a sample.
        if (written == 0)
            break;
        const double seconds = TicksToSeconds(PerformanceCounter() - written);
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    // The cancel has to precede the join, because the listener may be inside a wait of up to 60
    // seconds.
    receiver->CancelReceiveConfigChange();
    listener.join();
    ReportLatencies(state, latencies, "writes");
}
BENCHMARK(ReceiverDelivery)->UseManualTime();

void RawNotification(benchmark::State& state)
{
    CDeliveryRig rig;
    if (!rig.Ok()) {
        state.SkipWithError("zvbench_param_writer.exe did not start");
        return;
    }
    // The value's key exists, so that the one change is the value.
    HKEY raw = nullptr, watched = nullptr;
    RegCreateKeyExW(rig.root, rig.rawKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WOW64_64KEY, nullptr, &raw, nullptr);
    RegCloseKey(raw);
    RegCreateKeyExW(rig.root, rig.ioConfigKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WOW64_64KEY, nullptr, &watched,
                    nullptr);
    const HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<double> latencies;
    for (auto _ : state) {
        // A registration reports one change and is then spent, so each iteration arms it anew. It
        // is armed before the request, or a quick write could pass unnoticed and the wait would
        // run into its timeout.
        RegNotifyChangeKeyValue(watched, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE);
        rig.RequestRaw();
        uint64_t written = 0;
        DWORD size = sizeof(written);
        // The read of the value falls inside the measured time, because the writer's time stamp is
        // known only from it. A failed read ends the run just as a missing notification does.
        if (WaitForSingleObject(changed, 10000) != WAIT_OBJECT_0 ||
            RegGetValueW(rig.root, rig.rawKey.c_str(), L"Written", RRF_RT_REG_QWORD | RRF_SUBKEY_WOW6464KEY, nullptr,
                         &written, &size) != ERROR_SUCCESS) {
            state.SkipWithError("no notification within 10 s");
            break;
        }
        const double seconds = TicksToSeconds(PerformanceCounter() - written);
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    CloseHandle(changed);
    RegCloseKey(watched);
    ReportLatencies(state, latencies, "writes");
}
BENCHMARK(RawNotification)->UseManualTime();

// These must equal the run names the harness builds: the function's name, no argument, then the
// manual time suffix.
const bool kRatios = ReportAsRatio("ReceiverDelivery/manual_time", "RawNotification/manual_time");

}  // namespace
