/*
 * Checks that posted work runs one item at a time on the dispatcher's own thread, and what becomes
 * of work that is delayed, cancelled or still queued when the dispatcher goes away. The tests post
 * lambdas through CAsyncAction::Post, hold the dispatcher's thread still with events where timing
 * matters, and then read the flags of the returned actions. IsExecuted tells that the work ran,
 * while IsFinished also becomes true for a queued action that was cancelled and passed over. The
 * lambdas capture locals by reference, so their work must have ended before those locals go out of
 * scope.
 */
#include "zvdsplib/AsyncAction.h"
#include "zvdsplib/AsyncActionDispatcherThread.h"
#include "zvdsplib/UniqueHandle.h"

#include <gtest/gtest.h>

#include "tests/support/Waiting.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
// Ends when the dispatcher's destruction has raised the priority of its
// thread, which it does after setting the stop event and before waiting.
void WaitForDestructionToBegin()
{
    // Must be called from inside a posted item, because it looks at the priority of the calling
    // thread. WaitUntil gives up after 2000 ms, so a missing priority change delays a test but
    // does not hang it.
    WaitUntil([] { return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_HIGHEST; });
}

using Event = TestEvent;

CRefPtr<CAsyncActionDispatcherThread> NewDispatcher()
{
    return MakeRef<CAsyncActionDispatcherThread>();
}
}

TEST(AsyncActionDispatcher, RunsItemsInPostingOrderOneAtATimeOnItsThread)
{
    auto dispatcher = NewDispatcher();
    ASSERT_NE(dispatcher->GetThreadID(), 0u);
    constexpr int kCount = 200;
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> inside{0}, overlaps{0}, foreignThread{0};
    std::vector<CRefPtr<CAsyncAction>> actions;
    for (int i = 0; i < kCount; ++i)
        actions.push_back(CAsyncAction::Post(dispatcher, [&, i](CRefPtr<CAsyncAction>) {
            // Two items running at once would make the second increment give 2, which counts as an
            // overlap.
            if (++inside != 1)
                ++overlaps;
            if (GetCurrentThreadId() != dispatcher->GetThreadID())
                ++foreignThread;
            // Items 0, 16, 32 and so on up to 192 pause, which gives a wrongly parallel or
            // reordered item time to show itself.
            if (i % 16 == 0)
                Sleep(1);
            {
                std::lock_guard<std::mutex> hold(lock);
                order.push_back(i);
            }
            --inside;
        }));
    // Waiting for the last action is enough only if the order holds; the size and order checks
    // below fail if an earlier item was still to run.
    ASSERT_TRUE(WaitUntil([&] { return actions.back()->IsFinished(); }));
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(order.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(foreignThread, 0);
    for (auto& action : actions) {
        EXPECT_TRUE(action->IsExecuted());
        EXPECT_TRUE(action->IsFinished());
    }
}

// The inner item is posted from the dispatcher's own thread, where running it on the spot would be
// possible. It has to be queued instead, or "inner" would come before "outer ends".
TEST(AsyncActionDispatcher, ActionPostedFromAnActionRunsAfterIt)
{
    auto dispatcher = NewDispatcher();
    std::mutex lock;
    std::vector<std::string> steps;
    auto note = [&](const char* step) {
        std::lock_guard<std::mutex> hold(lock);
        steps.push_back(step);
    };
    Event done;
    CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) {
        note("outer begins");
        CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) {
            note("inner");
            done.Set();
        });
        // Leaves the inner item 20 ms in which to run too early.
        Sleep(20);
        note("outer ends");
    });
    ASSERT_TRUE(done.Wait());
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(steps, (std::vector<std::string>{"outer begins", "outer ends", "inner"}));
}

TEST(AsyncActionDispatcher, DestructionRunsNoneOfTheQueuedItems)
{
    auto dispatcher = NewDispatcher();
    std::atomic<int> ran{0};
    Event blocking;
    CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) {
        blocking.Set();
        // Keeps the first item running until the stop event is set, so that the drain meets the
        // stop before it can take the next item.
        WaitForDestructionToBegin();
    });
    ASSERT_TRUE(blocking.Wait());
    std::vector<CRefPtr<CAsyncAction>> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { ++ran; }));
    // Destroyed on another thread while the first item still runs: the three
    // are already in the queue of the running drain.
    std::thread destroyer([d = std::move(dispatcher)]() mutable { d.reset(); });
    // Once the destroyer has ended, the destruction is complete and the counter can no longer
    // change.
    destroyer.join();
    EXPECT_EQ(ran, 0);
    for (auto& action : queued)
        EXPECT_FALSE(action->IsExecuted());
}

// The dispatcher is destroyed by an item running on its own thread. A destructor that waited for
// that thread would wait for itself, and `released` would never be set.
TEST(AsyncActionDispatcher, LastReleaseOnItsOwnThreadDoesNotWaitForItself)
{
    auto dispatcher = NewDispatcher();
    const DWORD threadID = dispatcher->GetThreadID();
    // Opened while the thread surely exists, since its ID means nothing once it has ended. The
    // handle lets the test wait for that end.
    UniqueHandleNull thread(OpenThread(SYNCHRONIZE, FALSE, threadID));
    ASSERT_TRUE(thread);
    std::atomic<int> ran{0};
    Event proceed, released;
    // A plain pointer, so that the lambda adds no reference of its own to the count.
    IAsyncActionDispatcher* raw = dispatcher.get();
    CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) {
        proceed.Wait();
        raw->Release();
        released.Set();
    });
    // Queued before the first item may proceed, so it is waiting when the dispatcher stops and
    // must be dropped.
    CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { ++ran; });
    // The item now holds the only reference.
    dispatcher.detach();
    // Only after detach() may the item go on: released earlier, its Release() would not be the
    // last one.
    proceed.Set();
    EXPECT_TRUE(released.Wait());
    EXPECT_EQ(WaitForSingleObject(thread.get(), 2000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(ran, 0);
}

TEST(AsyncActionDispatcher, WithoutPosterRefusesWork)
{
    auto bare = MakeRef<CAsyncActionDispatcher>();
    bool ran = false;
    EXPECT_FALSE(bare->Dispatch([&] { ran = true; }));
    // A refused post still gives an action, finished but not executed, so callers can tell it from
    // the null that a null dispatcher gives.
    auto action = CAsyncAction::Post(bare, [&](CRefPtr<CAsyncAction>) { ran = true; });
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->IsFinished());
    EXPECT_FALSE(action->IsExecuted());
    EXPECT_FALSE(ran);

    int posted = 0;
    // This poster runs the work inside Dispatch itself, so the checks below need no waiting.
    auto custom = MakeRef<CAsyncActionDispatcher>([&](const std::function<void()>& work) {
        ++posted;
        work();
        return true;
    });
    EXPECT_TRUE(custom->Dispatch([&] { ran = true; }));
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(ran);
}

TEST(AsyncAction, PostToNullDispatcherGivesNull)
{
    EXPECT_FALSE(CAsyncAction::Post(nullptr, [](CRefPtr<CAsyncAction>) {}));
    EXPECT_FALSE(CAsyncAction::Post(nullptr, 10ms, [](CRefPtr<CAsyncAction>) {}));
}

TEST(AsyncAction, AlreadyCancelledTokenIsNotPosted)
{
    auto dispatcher = NewDispatcher();
    auto token = MakeRef<CAsyncActionCancellation>();
    EXPECT_TRUE(token->Cancel());
    // Only the call that changes the token to cancelled returns true.
    EXPECT_FALSE(token->Cancel());
    std::atomic<bool> ran{false};
    auto now = CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { ran = true; }, token);
    auto later = CAsyncAction::Post(dispatcher, 10ms, [&](CRefPtr<CAsyncAction>) { ran = true; }, token);
    // A marker behind them: once it ran, anything posted before it did too.
    Event marker;
    CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { marker.Set(); });
    ASSERT_TRUE(marker.Wait());
    // Outlasts the 10 ms delay of `later`, which the marker does not cover.
    Sleep(30);
    for (auto* action : {&now, &later}) {
        ASSERT_TRUE(*action);
        EXPECT_TRUE((*action)->IsCancelled());
        EXPECT_FALSE((*action)->IsExecuted());
        // Never posted, the action is cancelled but also never finishes, so waiting for IsFinished
        // here would run into the time limit. An action cancelled after posting does finish.
        EXPECT_FALSE((*action)->IsFinished());
        EXPECT_EQ((*action)->GetCancellation().get(), token.get());
    }
    EXPECT_FALSE(ran);
}

TEST(AsyncAction, DelayedActionCancelledDuringItsDelayNeverRuns)
{
    auto dispatcher = NewDispatcher();
    std::atomic<bool> ran{false};
    auto action = CAsyncAction::Post(dispatcher, 300ms, [&](CRefPtr<CAsyncAction>) { ran = true; });
    ASSERT_TRUE(action);
    // Lets the delay get under way, so that the cancellation meets a waiting action. About 280 ms
    // of the delay are then left, well above the 200 ms allowed below.
    Sleep(20);
    EXPECT_FALSE(action->IsFinished());
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_TRUE(action->Cancel());
    EXPECT_FALSE(action->Cancel());
    ASSERT_TRUE(WaitUntil([&] { return action->IsFinished(); }));
    // The waiting thread wakes at the cancellation, not at the end of the delay.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 200ms);
    // Goes past the original due time: 20 + 350 ms is more than the 300 ms delay.
    Sleep(350);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(action->IsExecuted());
}

TEST(AsyncAction, DelayedActionRunsAfterItsDelay)
{
    auto dispatcher = NewDispatcher();
    const auto posted = std::chrono::steady_clock::now();
    std::atomic<int64_t> ranAfterMs{-1};
    auto action = CAsyncAction::Post(dispatcher, 40ms, [&](CRefPtr<CAsyncAction>) {
        ranAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - posted)
                         .count();
    });
    ASSERT_TRUE(WaitUntil([&] { return action->IsFinished(); }));
    EXPECT_TRUE(action->IsExecuted());
    // Allows 5 ms for coarse timers and for the cast, which drops fractions of a millisecond. The
    // starting value of -1 fails as well if the work never ran.
    EXPECT_GE(ranAfterMs, 35);
}

TEST(AsyncAction, SharedTokenCancelsQueuedActionAndWorkGetsItsOwnAction)
{
    auto dispatcher = NewDispatcher();
    auto token = MakeRef<CAsyncActionCancellation>();
    // The first item holds the thread until `proceed`, so both actions sharing the token are still
    // queued when it is cancelled.
    Event blocking, proceed;
    CAsyncAction* seenSelf = nullptr;
    auto first = CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction> self) {
        seenSelf = self.get();
        blocking.Set();
        proceed.Wait();
    });
    ASSERT_TRUE(blocking.Wait());
    std::atomic<int> ran{0};
    auto a = CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { ++ran; }, token);
    auto b = CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) { ++ran; }, token);
    EXPECT_TRUE(a->Cancel());
    // The token is shared, so the call on `a` has already cancelled `b` and this one changes
    // nothing.
    EXPECT_FALSE(b->Cancel());
    proceed.Set();
    // Both actions reach the front of the queue and finish there without running. The first item
    // has returned by then, so what it stored in `seenSelf` can be read.
    ASSERT_TRUE(WaitUntil([&] { return a->IsFinished() && b->IsFinished(); }));
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(a->IsExecuted());
    EXPECT_FALSE(b->IsExecuted());
    EXPECT_EQ(seenSelf, first.get());
    EXPECT_TRUE(first->IsExecuted());
}

TEST(AsyncAction, CancelWaitsForWorkUnderWay)
{
    auto dispatcher = NewDispatcher();
    Event running, proceed;
    auto blocked = CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) {
        running.Set();
        proceed.Wait();
    });
    ASSERT_TRUE(running.Wait());
    // Work under way is not interrupted; a short wait for it runs out.
    EXPECT_FALSE(blocked->Cancel(20ms));
    EXPECT_TRUE(blocked->IsCancelled());
    EXPECT_FALSE(blocked->IsFinished());
    // The first call already cancelled the action, so even the form without a time limit returns
    // false while the work is blocked.
    EXPECT_FALSE(blocked->Cancel(std::chrono::milliseconds::max()));
    proceed.Set();
    ASSERT_TRUE(WaitUntil([&] { return blocked->IsFinished(); }));
    // Cancelling does not undo work that had begun: the action ends up both cancelled and
    // executed.
    EXPECT_TRUE(blocked->IsExecuted());

    Event started;
    auto slow = CAsyncAction::Post(dispatcher, [&](CRefPtr<CAsyncAction>) {
        started.Set();
        Sleep(40);
    });
    ASSERT_TRUE(started.Wait());
    // The unbounded form returns only once the work has returned.
    EXPECT_TRUE(slow->Cancel(std::chrono::milliseconds::max()));
    // Read without any wait, so this fails if Cancel returned before the 40 ms of work were over.
    EXPECT_TRUE(slow->IsExecuted());
}
