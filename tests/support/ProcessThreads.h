// The threads of the running process, for tests that show an operation
// leaves none behind.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

inline int ThreadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

// The thread count once it has stopped changing: Wine starts helper threads
// of its own with the first enumerator and notification registration.
inline int SettledThreadCount()
{
    int last = ThreadsOfThisProcess();
    for (int stable = 0; stable < 5;) {
        Sleep(50);
        const int now = ThreadsOfThisProcess();
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    return last;
}
