// Bounded waits for tests that watch other threads.
#pragma once

#include <windows.h>

#include <chrono>

// Polls `done` until it holds or `limit` passes; whether it held.
template <class Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Sleep(1);
    }
    return true;
}

// An unnamed manual-reset event.
struct TestEvent {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TestEvent() = default;
    TestEvent(const TestEvent&) = delete;
    TestEvent& operator=(const TestEvent&) = delete;
    ~TestEvent() { CloseHandle(h); }
    void Set() { SetEvent(h); }
    bool Wait(DWORD ms = 2000) { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
};
