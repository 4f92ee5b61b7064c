#include "zvdsplib/EventMonitor.h"

#include <gtest/gtest.h>

#include "tests/support/Waiting.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace {
struct Event {
    HANDLE h;
    explicit Event(bool manual) : h(CreateEventW(nullptr, manual, FALSE, nullptr)) {}
    ~Event() { CloseHandle(h); }
};

bool WaitForCount(const std::atomic<int>& count, int expected)
{
    for (int i = 0; i < 2000 && count.load() < expected; ++i)
        Sleep(1);
    return count.load() == expected;
}
}

TEST(EventMonitor, CallsTheCallbackOfTheSignalledHandleOnItsThread)
{
    auto monitor = MakeRef<CEventMonitor>();
    Event first(false), second(false);
    std::atomic<int> firstCalls{0}, secondCalls{0}, wrongArgument{0};
    std::atomic<DWORD> callbackThread{0};
    monitor->Register(first.h, [&](HANDLE h) {
        callbackThread = GetCurrentThreadId();
        wrongArgument += h != first.h;
        ++firstCalls;
    });
    // Registered already: the first callback stays.
    monitor->Register(first.h, [&](HANDLE) { wrongArgument += 100; });
    monitor->Register(second.h, [&](HANDLE) { ++secondCalls; });

    SetEvent(first.h);
    EXPECT_TRUE(WaitForCount(firstCalls, 1));
    SetEvent(second.h);
    EXPECT_TRUE(WaitForCount(secondCalls, 1));
    SetEvent(first.h);
    EXPECT_TRUE(WaitForCount(firstCalls, 2));
    EXPECT_EQ(wrongArgument, 0);
    EXPECT_NE(callbackThread.load(), 0u);
    EXPECT_NE(callbackThread.load(), GetCurrentThreadId());

    monitor->Unregister(first.h);
    // Served after the removal: the thread has rebuilt its array without it.
    Event probe(false);
    std::atomic<int> probeCalls{0};
    monitor->Register(probe.h, [&](HANDLE) { ++probeCalls; });
    SetEvent(probe.h);
    EXPECT_TRUE(WaitForCount(probeCalls, 1));
    SetEvent(first.h);
    Sleep(30);
    EXPECT_EQ(firstCalls, 2);
    // Destruction stops the thread; the events are the caller's.
    monitor.reset();
    EXPECT_EQ(WaitForSingleObject(first.h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

// Found signalled while the wait array is built: the zero-time test takes
// the signal of an auto-reset event, so the handle must be served then.
TEST(EventMonitor, HandleSignalledBeforeItIsRegisteredIsServed)
{
    auto monitor = MakeRef<CEventMonitor>();
    Event ready(false);
    SetEvent(ready.h);
    std::atomic<int> calls{0};
    monitor->Register(ready.h, [&](HANDLE) { ++calls; });
    EXPECT_TRUE(WaitForCount(calls, 1));
    Sleep(20);
    EXPECT_EQ(calls, 1);
}

// A callback that unregisters its own handle runs to its end with what it
// captured.
TEST(EventMonitor, CallbackMayUnregisterItsOwnHandle)
{
    static std::atomic<bool> capturesGone{false};
    static std::atomic<int> goneDuringCall{-1};
    struct Sentinel {
        ~Sentinel() { capturesGone = true; }
    };
    auto monitor = MakeRef<CEventMonitor>();
    Event signal(false);
    CEventMonitor* raw = monitor.get();
    monitor->Register(signal.h, [raw, sentinel = std::make_shared<Sentinel>()](HANDLE h) {
        raw->Unregister(h);
        goneDuringCall = capturesGone.load();
    });
    SetEvent(signal.h);
    ASSERT_TRUE(WaitUntil([] { return goneDuringCall.load() != -1; }));
    EXPECT_EQ(goneDuringCall, 0);
    // Released once the call has returned.
    EXPECT_TRUE(WaitUntil([] { return capturesGone.load(); }));
}
