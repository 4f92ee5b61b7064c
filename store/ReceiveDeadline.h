// The end of a waiting receive: its time-out counts from the call, not from
// each wait, so that a stream of notifications cannot keep it waiting for
// ever. INFINITE never passes.
#pragma once

#include <windows.h>

#include <cstdint>

class CReceiveDeadline {
public:
    explicit CReceiveDeadline(DWORD timeoutMs)
        : infinite(timeoutMs == INFINITE), end(GetTickCount64() + timeoutMs)
    {
    }

    // What is left of the time-out, for the next wait.
    DWORD Remaining() const
    {
        if (infinite)
            return INFINITE;
        const uint64_t now = GetTickCount64();
        return now >= end ? 0 : static_cast<DWORD>(end - now);
    }
    bool Passed() const { return Remaining() == 0; }

private:
    bool infinite;
    uint64_t end;
};
