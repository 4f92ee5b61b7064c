// The test side of the platform module doubles: records every call of every
// double in this process, tells each double how to behave, and can hold an
// entry inside the double until the test lets it go.
#pragma once

#include "tests/doubles/PlatformDoubleHub.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CPlatformDoubleRecorder final : public IPlatformDoubleHub {
public:
    static CPlatformDoubleRecorder& Instance();

    void Enter(const DoubleCall& call) override;
    void Leave(const wchar_t* module, DoubleEntry entry) override;
    DoubleBehaviour BehaviourOf(const wchar_t* module) override;

    // Forgets calls and behaviours; releases every hold.
    void Reset();
    void SetBehaviour(const std::wstring& module, const DoubleBehaviour& behaviour);

    std::vector<DoubleCall> Calls() const;
    std::vector<DoubleCall> Calls(const std::wstring& module) const;
    std::vector<DoubleCall> Calls(const std::wstring& module, DoubleEntry entry) const;
    // The entries of one module in the order they were called.
    std::vector<DoubleEntry> Entries(const std::wstring& module) const;

    // Calls of the entry stop inside the double until Release.
    void Hold(DoubleEntry entry);
    void Release(DoubleEntry entry);
    // Waits (bounded) until a call of the entry is being held.
    bool WaitUntilHeld(DoubleEntry entry) const;
    // Calls other than Process and Record that entered a double while a
    // Process or Record call was inside one.
    int ControlCallsDuringBlocks() const { return controlCallsDuringBlocks; }

private:
    static constexpr int kEntries = static_cast<int>(DoubleEntry::OnIdle) + 1;

    mutable std::mutex lock;
    std::vector<DoubleCall> calls;
    std::map<std::wstring, DoubleBehaviour> behaviours;
    std::atomic<bool> held[kEntries] = {};
    std::atomic<int> holding[kEntries] = {};
    std::atomic<int> inside[kEntries] = {};
    std::atomic<int> controlCallsDuringBlocks{0};
};
