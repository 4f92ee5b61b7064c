#include "zvdsplib/Thread.h"

#include <gtest/gtest.h>

#include "tests/support/Waiting.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestRole.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {
using Event = TestEvent;

std::vector<CThread*> ListedThreads()
{
    std::lock_guard<std::mutex> lock(g_threadList.mutex);
    std::vector<CThread*> listed;
    for (auto& thread : g_threadList.threads)
        listed.push_back(thread.get());
    return listed;
}

class ThreadList : public testing::Test {
protected:
    void SetUp() override { CThread::StopAll(); }
    void TearDown() override { CThread::StopAll(); }
};
}

TEST_F(ThreadList, CreateDropsFinishedThreadsAndKeepsRunningOnesInOrder)
{
    std::vector<std::shared_ptr<CThread>> finished;
    for (int i = 0; i < 3; ++i)
        finished.push_back(CThread::Create([](std::stop_token) {}));
    Event release;
    auto running = CThread::Create([&](std::stop_token) { release.Wait(); });
    // Interleave: a finished one after the running one too.
    finished.push_back(CThread::Create([](std::stop_token) {}));
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& thread : finished)
            if (!thread->IsFinished())
                return false;
        return true;
    }));
    finished.clear();
    auto created = CThread::Create([](std::stop_token) {});
    EXPECT_EQ(ListedThreads(), (std::vector<CThread*>{running.get(), created.get()}));
    release.Set();
    running->Stop();
    EXPECT_TRUE(running->IsFinished());
}

TEST_F(ThreadList, BodyRunsToItsEndWhenTheCallerDropsTheThread)
{
    std::atomic<bool> ended{false};
    Event release;
    CThread::Create([&](std::stop_token) {
        release.Wait();
        Sleep(10);
        ended = true;
    });
    ASSERT_EQ(ListedThreads().size(), 1u);
    release.Set();
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); }));
    EXPECT_TRUE(WaitUntil([] { return ListedThreads().front()->IsFinished(); }));
}

TEST_F(ThreadList, StopRequestsStopAndJoinsButLeavesFinishedThreadsAlone)
{
    std::atomic<bool> sawStop{false};
    auto looping = CThread::Create([&](std::stop_token token) {
        while (!token.stop_requested())
            Sleep(1);
        sawStop = true;
    });
    looping->Stop();
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(looping->IsFinished());

    std::stop_token kept;
    auto quick = std::make_shared<CThread>([&](std::stop_token token) { kept = token; });
    ASSERT_TRUE(WaitUntil([&] { return quick->IsFinished(); }));
    quick->Stop();
    EXPECT_FALSE(kept.stop_requested());
    quick.reset();
}

TEST_F(ThreadList, StopAllStopsEveryThreadAndEmptiesTheList)
{
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i)
        CThread::Create([&](std::stop_token token) {
            while (!token.stop_requested())
                Sleep(1);
            ++stopped;
        });
    CThread::StopAll();
    EXPECT_EQ(stopped, 3);
    EXPECT_TRUE(ListedThreads().empty());
}

// The last reference dropped on the thread itself: no join of itself (which
// would end the process), and the end of the body is still recorded safely.
TEST_F(ThreadList, LastReferenceDroppedOnItsOwnThreadDetaches)
{
    Event handedOver, dropped;
    std::shared_ptr<CThread> self;
    std::atomic<bool> bodyEnded{false};
    auto thread = std::make_shared<CThread>([&](std::stop_token token) {
        handedOver.Wait();
        std::shared_ptr<CThread> mine = std::move(self);
        mine.reset();
        dropped.Set();
        bodyEnded = true;
    });
    self = std::move(thread);
    handedOver.Set();
    EXPECT_TRUE(dropped.Wait());
    EXPECT_TRUE(WaitUntil([&] { return bodyEnded.load(); }));
}

TEST_F(ThreadList, StopOnItsOwnThreadDetaches)
{
    Event handedOver, done;
    std::shared_ptr<CThread> self;
    auto thread = CThread::Create([&](std::stop_token token) {
        handedOver.Wait();
        self->Stop();
        if (token.stop_requested())
            done.Set();
    });
    self = thread;
    handedOver.Set();
    EXPECT_TRUE(done.Wait());
    EXPECT_TRUE(WaitUntil([&] { return thread->IsFinished(); }));
    self.reset();
    thread.reset();
}

// Unloading the library while its workers run. In a program that links the
// code statically there is no module to keep, so these run on the probe DLL
// in a second process, which the test can end should the unload hang.
namespace {
using StartFn = void (*)(HANDLE, HANDLE);

struct Probe {
    HMODULE module = LoadLibraryW(L"zv_thread_probe.dll");
    StartFn start = module ? reinterpret_cast<StartFn>(reinterpret_cast<void*>(
                                 GetProcAddress(module, "ZvThreadProbe_Start")))
                           : nullptr;
};

bool ProbeLoaded()
{
    return GetModuleHandleW(L"zv_thread_probe.dll") != nullptr;
}

bool WaitForUnload()
{
    return WaitUntil([] { return !ProbeLoaded(); }, 3000ms);
}
}

ZV_TEST_ROLE(unload_while_worker_runs)
{
    Probe probe;
    if (!probe.start)
        return 2;
    Event started, release;
    probe.start(started.h, release.h);
    if (!started.Wait())
        return 3;
    // Returns at once: the worker keeps the module, so nothing is joined
    // under the loader lock.
    FreeLibrary(probe.module);
    if (!ProbeLoaded())
        return 4;
    release.Set();
    // The worker's own exit unloads the module, and the thread list is
    // destroyed on that very thread.
    return WaitForUnload() ? 0 : 5;
}

ZV_TEST_ROLE(unload_after_workers_ended)
{
    Probe probe;
    if (!probe.start)
        return 2;
    Event release;
    release.Set();
    for (int i = 0; i < 20; ++i)
        probe.start(nullptr, release.h);
    // Some workers may still be on their way out while the module goes.
    FreeLibrary(probe.module);
    if (!WaitForUnload())
        return 5;
    // A second load starts from a fresh list.
    Probe again;
    if (!again.start)
        return 6;
    Event started;
    again.start(started.h, release.h);
    if (!started.Wait())
        return 7;
    FreeLibrary(again.module);
    return WaitForUnload() ? 0 : 8;
}

TEST(ThreadModule, UnloadWhileWorkerRunsNeitherHangsNorCrashes)
{
    for (const wchar_t* role : {L"unload_while_worker_runs", L"unload_after_workers_ended"}) {
        ChildProcess child;
        ASSERT_TRUE(child.Start(role));
        EXPECT_EQ(child.Wait(15000), 0) << "role " << testing::PrintToString(std::wstring(role));
    }
}
