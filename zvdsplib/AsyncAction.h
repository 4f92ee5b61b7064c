// Asynchronous actions: work posted to a dispatcher at once or after a
// delay, and the cancellation token that several actions may share.
#pragma once

#include "zvdsplib/AsyncActionDispatcher.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <semaphore>

class CAsyncActionCancellation : public CAddReleaseRef {
public:
    CAsyncActionCancellation() = default;

    bool IsCancelled() const { return cancelled.load(); }
    // Sets the flag and opens the gate, which wakes every delayed post
    // waiting on it; false when the token was cancelled already.
    bool Cancel();
    // True when the token is cancelled. Try-locks the gate without waiting
    // and opens it again at once, so that it stays open for every other test.
    bool TestGate();
    // Like TestGate, but waits up to `timeout` for the gate to open.
    bool WaitGate(std::chrono::milliseconds timeout);

private:
    // Closed while the token is live; any thread may open it.
    std::binary_semaphore gate{0};
    std::atomic<bool> cancelled{false};
};

class CAsyncAction : public CAddReleaseRef {
public:
    using Work = std::function<void(CRefPtr<CAsyncAction>)>;

    // Null for a null dispatcher. Without a token the action gets one of its
    // own. An action whose token is cancelled before it is posted is
    // returned unposted, with neither flag set.
    static CRefPtr<CAsyncAction> Post(CRefPtr<IAsyncActionDispatcher> dispatcher, std::chrono::milliseconds delay,
                                      const Work& work,
                                      const CRefPtr<CAsyncActionCancellation>& cancellation = nullptr);
    static CRefPtr<CAsyncAction> Post(CRefPtr<IAsyncActionDispatcher> dispatcher, const Work& work,
                                      const CRefPtr<CAsyncActionCancellation>& cancellation = nullptr);

    // Cancels the token (and every action that shares it), then waits up to
    // `timeout` for a work call under way: 0 does not wait, the largest
    // value waits without limit. False when the token was cancelled already
    // or the time ran out.
    bool Cancel(std::chrono::milliseconds timeout);
    bool Cancel();

    bool IsExecuted() const { return executed.load(); }
    bool IsFinished() const { return finished.load(); }
    bool IsCancelled() const { return cancellation->IsCancelled(); }
    CRefPtr<CAsyncActionCancellation> GetCancellation() const { return cancellation; }

    // An object that lives as long as the action.
    void SetContext(CRefPtr<IAddReleaseRef> object) { context = std::move(object); }
    CRefPtr<IAddReleaseRef> GetContext() const { return context; }

private:
    explicit CAsyncAction(CRefPtr<CAsyncActionCancellation> token);

    static std::function<void()> MakeWorkItem(const CRefPtr<CAsyncAction>& action);
    // Runs on the dispatcher thread.
    void Run();

    Work work;
    std::timed_mutex running;
    CRefPtr<IAddReleaseRef> context;
    CRefPtr<CAsyncActionCancellation> cancellation;
    std::atomic<bool> executed{false};
    std::atomic<bool> finished{false};
};
