#include "zvdsplib/AsyncActionDispatcherThread.h"

#include "zvdsplib/Thread.h"

CAsyncActionDispatcherThread::CAsyncActionDispatcherThread() : queueLock(CSharedCriticalSection::Create())
{
    hStarted.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    hWork.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    hStop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Without its events the thread's first wait would fail and end it,
    // while items would still be accepted: refuse them instead.
    if (!hStarted || !hWork || !hStop)
        return;
    pin = PinThisModule();
    hThread.reset(CreateThread(nullptr, 0, &ThreadProc, this, 0, &threadID));
    if (!hThread) {
        threadID = 0;
        if (pin)
            FreeLibrary(pin);
        return;
    }
    WaitForSingleObject(hStarted.get(), INFINITE);
    poster = [this](const std::function<void()>& work) { return Enqueue(work); };
}

CAsyncActionDispatcherThread::~CAsyncActionDispatcherThread()
{
    if (hStop)
        SetEvent(hStop.get());
    if (hThread) {
        if (GetCurrentThreadId() == threadID) {
            // Released by one of its own work items: waiting for the thread
            // would never end. The thread leaves once the item returns,
            // without touching this object.
            ownThreadExit->objectGone = true;
        } else {
            // A running item finishes first; the thread ends at its next test.
            SetThreadPriority(hThread.get(), THREAD_PRIORITY_HIGHEST);
            WaitForSingleObject(hThread.get(), INFINITE);
        }
        hThread.reset();
    }
    hStarted.reset();
    {
        CCriticalSectionLock lock(queueLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        while (!queue.empty()) {
            std::unique_ptr<std::function<void()>> item = std::move(queue.front());
            queue.pop_front();
        }
    }
    hStop.reset();
    hWork.reset();
}

bool CAsyncActionDispatcherThread::Enqueue(std::function<void()> work)
{
    CCriticalSectionLock lock(queueLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    queue.push_back(std::make_unique<std::function<void()>>(std::move(work)));
    SetEvent(hWork.get());
    return true;
}

DWORD WINAPI CAsyncActionDispatcherThread::ThreadProc(void* param)
{
    auto* self = static_cast<CAsyncActionDispatcherThread*>(param);
    // Read while the object surely exists: its constructor waits for the start.
    const HMODULE pin = self->pin;
    OwnThreadExit exit;
    const DWORD code = self->Run(exit);
    ExitThreadReleasingModule(pin);
    return code;
}

DWORD CAsyncActionDispatcherThread::Run(OwnThreadExit& exit)
{
    ownThreadExit = &exit;
    const HANDLE handles[2] = {hStop.get(), hWork.get()};
    SetEvent(hStarted.get());
    for (;;) {
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return 0;
        // One signal drains every item queued so far, one at a time and
        // outside the lock, so that items may post again.
        for (;;) {
            // Stopping discards what has not run, also in the middle of a drain.
            if (WaitForSingleObject(handles[0], 0) == WAIT_OBJECT_0)
                return 0;
            std::unique_ptr<std::function<void()>> item;
            {
                CCriticalSectionLock lock(queueLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
                if (queue.empty())
                    break;
                item = std::move(queue.front());
                queue.pop_front();
            }
            (*item)();
            item.reset();
            if (exit.objectGone)
                return 0;
        }
    }
}
