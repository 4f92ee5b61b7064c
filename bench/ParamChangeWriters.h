// The reader's side of the parameter-change benchmarks: the writer
// processes with their request events, and the rig of one run.
#pragma once

#include "bench/LatencyFigures.h"
#include "bench/ParamChangeRig.h"
#include "tests/controlapi/ChangeReceiveSupport.h"
#include "tests/controlapi/ProductEndpoint.h"
#include "tests/support/UniqueName.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One writer process with its request and answer events.
class CWriter {
public:
    CWriter(const std::wstring& key, const std::wstring& prefix, int index)
    {
        for (const wchar_t* name : {L"Write", L"Ping", L"Quit", L"Pong", L"Ready", L"Config", L"Burst"})
            events.emplace_back(CreateEventW(nullptr, FALSE, FALSE, WriterEventName(prefix, name, index).c_str()));
        program.Start(L"zvbench_param_change_writer.exe",
                      L"\"" + key + L"\" " + std::to_wstring(index) + L" \"" + prefix + L"\"", events[2].get());
    }

    // Until it has opened the endpoint.
    bool WaitReady() const
    {
        const HANDLE waits[] = {events[4].get(), program.Process()};
        return program.Process() && WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
    }
    void Write() const { SetEvent(events[0].get()); }
    // A change of the configuration, then writes at a sustained rate (both
    // in ParamChangeRig.h).
    void ChangeConfiguration() const { SetEvent(events[5].get()); }
    void Burst() const { SetEvent(events[6].get()); }
    // One round trip of named events; its time in seconds, or a negative
    // value when no answer came.
    double RoundTrip() const
    {
        const uint64_t start = PerformanceCounter();
        SetEvent(events[1].get());
        if (WaitForSingleObject(events[3].get(), 10000) != WAIT_OBJECT_0)
            return -1.0;
        return TicksToSeconds(PerformanceCounter() - start);
    }

private:
    std::vector<UniqueHandleNull> events;
    CWriterProgram program;  // goes first, while its events are still there
};

// The reader, its endpoint and the writers, for one benchmark run.
class CLatencyRig {
public:
    explicit CLatencyRig(int writerCount) : reader(device.Id())
    {
        const std::wstring prefix = L"ZvBenchLatency" + UniqueName();
        ok = device.Ok() && reader.ok;
        // One after the other: Wine rewrites the endpoint's device
        // properties at each process's first enumeration, so a writer that
        // opened while another started would see no device of the product.
        for (int i = 0; ok && i < writerCount; ++i) {
            writers.push_back(std::make_unique<CWriter>(device.Key(), prefix, i));
            ok = writers.back()->WaitReady();
        }
    }

    // False, with the run skipped, when the endpoint or a writer did not open.
    bool Usable(benchmark::State& state) const
    {
        if (!ok)
            state.SkipWithError("the endpoint or a writer did not open");
        return ok;
    }

    CProductEndpoint device;
    COpenEndpoint reader;
    std::vector<std::unique_ptr<CWriter>> writers;
    bool ok = false;
};

// Calls `take(writer, value)` for each record among `count` that holds a
// value of one of the first `writers` writers' parameters.
template <class Take>
void ForEachWriterValue(const unsigned char* records, unsigned count, size_t writers, Take&& take)
{
    for (unsigned at = 0, i = 0; i < count; ++i) {
        _ZVAPOCOMAPI_ParamChangeRecord header;
        std::memcpy(&header, records + at, sizeof(header));
        const unsigned char* data = records + at + sizeof(header);
        at += static_cast<unsigned>(sizeof(header)) + header.dataSize;
        if (header.componentId != kWriterComponent || header.paramId < 0 ||
            static_cast<size_t>(header.paramId) >= writers || header.dataSize != sizeof(uint64_t))
            continue;
        uint64_t value;
        std::memcpy(&value, data, sizeof(value));
        take(static_cast<size_t>(header.paramId), value);
    }
}
