/*
 * Collects the calls that test doubles report, and lets a test set their behaviour and stop them
 * at a chosen entry. Enter logs a call, counts it as inside and then waits while its entry is
 * held; Leave lowers that count, so the two must be paired. A test calls Hold, then WaitUntilHeld,
 * and lets the call go with Release or Reset. The lock covers the call list and the behaviours,
 * not the waiting.
 */
#include "tests/dsphost/PlatformDoubleRecorder.h"

#include "tests/support/Waiting.h"

#include <windows.h>

// Found by the doubles in the executable that loads them.
extern "C" __declspec(dllexport) IPlatformDoubleHub* ZvPlatformDoubleHub()
{
    return &CPlatformDoubleRecorder::Instance();
}

CPlatformDoubleRecorder& CPlatformDoubleRecorder::Instance()
{
    static CPlatformDoubleRecorder recorder;
    return recorder;
}

void CPlatformDoubleRecorder::Enter(const DoubleCall& call)
{
    const int entry = static_cast<int>(call.entry);
    {
        // Released before the wait below, so that a held call does not block readers or other
        // callers.
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    const bool block = call.entry == DoubleEntry::Process || call.entry == DoubleEntry::Record;
    // Counts calls other than Process and Record that arrive while one of those two is still
    // inside, held ones included.
    if (!block && inside[static_cast<int>(DoubleEntry::Process)] + inside[static_cast<int>(DoubleEntry::Record)] > 0)
        controlCallsDuringBlocks++;
    inside[entry]++;
    if (held[entry]) {
        holding[entry]++;
        while (held[entry])
            Sleep(1);
        holding[entry]--;
    }
}

void CPlatformDoubleRecorder::Leave(const wchar_t* module, DoubleEntry entry)
{
    inside[static_cast<int>(entry)]--;
}

DoubleBehaviour CPlatformDoubleRecorder::BehaviourOf(const wchar_t* module)
{
    std::lock_guard<std::mutex> guard(lock);
    auto it = behaviours.find(module);
    // A module without a set behaviour gets the default one.
    return it == behaviours.end() ? DoubleBehaviour{} : it->second;
}

void CPlatformDoubleRecorder::Reset()
{
    // Held calls are let go first. The inside and holding counts stay, because calls still in
    // progress lower them themselves.
    for (auto& flag : held)
        flag = false;
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
    behaviours.clear();
    controlCallsDuringBlocks = 0;
}

void CPlatformDoubleRecorder::SetBehaviour(const std::wstring& module, const DoubleBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(lock);
    behaviours[module] = behaviour;
}

std::vector<DoubleCall> CPlatformDoubleRecorder::Calls() const
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

std::vector<DoubleCall> CPlatformDoubleRecorder::Calls(const std::wstring& module) const
{
    std::vector<DoubleCall> result;
    // Walks a copy taken under the lock, so the order of recording is kept and new calls cannot
    // disturb the loop.
    for (const DoubleCall& call : Calls())
        if (module == call.module)
            result.push_back(call);
    return result;
}

std::vector<DoubleCall> CPlatformDoubleRecorder::Calls(const std::wstring& module, DoubleEntry entry) const
{
    std::vector<DoubleCall> result;
    for (const DoubleCall& call : Calls(module))
        if (call.entry == entry)
            result.push_back(call);
    return result;
}

std::vector<DoubleEntry> CPlatformDoubleRecorder::Entries(const std::wstring& module) const
{
    std::vector<DoubleEntry> result;
    for (const DoubleCall& call : Calls(module))
        result.push_back(call.entry);
    return result;
}

void CPlatformDoubleRecorder::Hold(DoubleEntry entry)
{
    held[static_cast<int>(entry)] = true;
}

void CPlatformDoubleRecorder::Release(DoubleEntry entry)
{
    held[static_cast<int>(entry)] = false;
}

bool CPlatformDoubleRecorder::WaitUntilHeld(DoubleEntry entry) const
{
    // The count rises only after the call has been logged, so Calls already shows it by then.
    return WaitUntil([&] { return holding[static_cast<int>(entry)] > 0; });
}
