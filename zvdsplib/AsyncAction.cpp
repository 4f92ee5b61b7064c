#include "zvdsplib/AsyncAction.h"

#include "zvdsplib/Thread.h"

bool CAsyncActionCancellation::Cancel()
{
    // The exchange lets only one canceller open the gate, which must never
    // be released twice.
    if (cancelled.exchange(true))
        return false;
    gate.release();
    return true;
}

bool CAsyncActionCancellation::TestGate()
{
    if (gate.try_acquire()) {
        gate.release();
        return true;
    }
    // Another thread may hold the open gate for an instant; the flag is set
    // before the gate opens, so it tells the truth then.
    return cancelled.load();
}

bool CAsyncActionCancellation::WaitGate(std::chrono::milliseconds timeout)
{
    if (gate.try_acquire_for(timeout)) {
        gate.release();
        return true;
    }
    return cancelled.load();
}

CAsyncAction::CAsyncAction(CRefPtr<CAsyncActionCancellation> token) : cancellation(std::move(token)) {}

CRefPtr<CAsyncAction> CAsyncAction::Post(CRefPtr<IAsyncActionDispatcher> dispatcher, std::chrono::milliseconds delay,
                                         const Work& work, const CRefPtr<CAsyncActionCancellation>& cancellation)
{
    if (!dispatcher)
        return nullptr;
    CRefPtr<CAsyncAction> action(new CAsyncAction(cancellation ? cancellation : MakeRef<CAsyncActionCancellation>()));
    if (action->cancellation->IsCancelled())
        return action;
    action->work = work;
    if (action->cancellation->TestGate())
        return action;
    if (delay.count() <= 0) {
        if (!dispatcher->Dispatch(MakeWorkItem(action)))
            action->finished.exchange(true);
        return action;
    }
    // The wait ends early only by cancellation; the thread's stop request
    // is not consulted, since the wait is bounded anyway.
    CThread::Create([dispatcher, action, delay](std::stop_token) {
        if (action->cancellation->WaitGate(delay) || !dispatcher->Dispatch(MakeWorkItem(action)))
            action->finished.exchange(true);
    });
    return action;
}

CRefPtr<CAsyncAction> CAsyncAction::Post(CRefPtr<IAsyncActionDispatcher> dispatcher, const Work& work,
                                         const CRefPtr<CAsyncActionCancellation>& cancellation)
{
    return Post(std::move(dispatcher), std::chrono::milliseconds(0), work, cancellation);
}

std::function<void()> CAsyncAction::MakeWorkItem(const CRefPtr<CAsyncAction>& action)
{
    return [action] { action->Run(); };
}

void CAsyncAction::Run()
{
    if (cancellation->TestGate()) {
        finished.exchange(true);
        return;
    }
    {
        std::lock_guard<std::timed_mutex> hold(running);
        if (work)
            work(CRefPtr<CAsyncAction>::AddRefFrom(this));
        executed.exchange(true);
    }
    finished.exchange(true);
}

bool CAsyncAction::Cancel(std::chrono::milliseconds timeout)
{
    if (!cancellation->Cancel())
        return false;
    if (timeout.count() <= 0)
        return true;
    if (timeout == std::chrono::milliseconds::max()) {
        std::lock_guard<std::timed_mutex> wait(running);
        return true;
    }
    if (!running.try_lock_for(timeout))
        return false;
    running.unlock();
    return true;
}

bool CAsyncAction::Cancel()
{
    return cancellation->Cancel();
}
