// The dispatcher that owns one worker thread and a queue of work items.
#pragma once

#include "zvdsplib/AsyncActionDispatcher.h"
#include "zvdsplib/UniqueHandle.h"

#include <deque>
#include <functional>
#include <memory>

class CAsyncActionDispatcherThread : public virtual CAsyncActionDispatcher {
public:
    // Starts the thread and waits until it runs; when that fails the object
    // exists without a thread and refuses every work item.
    CAsyncActionDispatcherThread();
    ~CAsyncActionDispatcherThread() override;

    // Appends a copy of `work`; always true, also once the thread has
    // stopped (such items never run).
    bool Enqueue(std::function<void()> work);

    // The worker thread's id; 0 when it could not start.
    DWORD GetThreadID() const { return threadID; }

private:
    // Left on the thread's stack so that a destructor running on the thread
    // itself (inside a work item) can tell it not to touch the object again.
    struct OwnThreadExit {
        bool objectGone = false;
    };

    static DWORD WINAPI ThreadProc(void* param);
    DWORD Run(OwnThreadExit& exit);

    DWORD threadID = 0;
    // The library's module, held from before the thread starts until its
    // last instruction: a work item may still run after the host has freed
    // the dispatcher's owner and then the library.
    HMODULE pin = nullptr;
    UniqueHandleNull hThread;
    UniqueHandleNull hStarted;
    UniqueHandleNull hWork;
    UniqueHandleNull hStop;
    CSharedCSPtr queueLock;
    std::deque<std::unique_ptr<std::function<void()>>> queue;
    OwnThreadExit* ownThreadExit = nullptr;
};
