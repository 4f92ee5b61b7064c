// A second process of the running test executable, started with a role.
#pragma once

#include "tests/support/UniqueName.h"

#include <windows.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts this executable with "--zv-role=<role>" and the given words.
    bool Start(const std::wstring& role, const std::vector<std::wstring>& args = {});
    // Waits for the process to end; its exit code, or -1 on time-out.
    int Wait(DWORD timeoutMs = 30000);
    void Kill();
    HANDLE Handle() const { return process; }

private:
    HANDLE process = nullptr;
};

// A named event both processes open: the usual way for a child to say
// "I got here" and for the parent to say "go on".
class NamedEvent {
public:
    explicit NamedEvent(const std::wstring& name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    void Set();
    bool Wait(DWORD timeoutMs = 30000);

private:
    HANDLE event = nullptr;
};

// The folder of the running test executable, with a trailing backslash;
// the library, the doubles and the probes are built next to it.
std::wstring TestBinFolder();
