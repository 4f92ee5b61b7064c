// Short-lived worker threads kept in a process-wide list, so that their
// creators need not keep them.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class CThread {
public:
    // Starts the thread at once; it runs `body` with its stop token.
    explicit CThread(std::function<void(std::stop_token)> body);
    ~CThread();

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Requests stop and joins, unless the body has returned already. Called
    // on the thread itself, it detaches instead: the thread ends on its own.
    void Stop();
    bool IsFinished() const { return finished->load(); }

    // Starts a thread and keeps it in the list; drops the finished ones first.
    static std::shared_ptr<CThread> Create(std::function<void(std::stop_token)> body);
    static void StopAll();

    // The list's last word at unload: a thread whose body has returned may
    // be waiting for the loader lock to end, so it is let go, not joined.
    void ReleaseAtUnload();

private:
    bool DetachIfSelf();

    // Shared with the thread procedure, which writes it after the body even
    // when the body has dropped the last reference to this object.
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
};

// The process-wide list of worker threads and the mutex that guards it.
struct CThreadList {
    std::mutex mutex;
    std::vector<std::shared_ptr<CThread>> threads;

    CThreadList() = default;
    ~CThreadList();
    CThreadList(const CThreadList&) = delete;
    CThreadList& operator=(const CThreadList&) = delete;
};
extern CThreadList g_threadList;

// A reference on the library's own module for a thread that must not run
// unmapped code; null when the code is linked into a program (nothing to
// keep) or the reference could not be taken.
HMODULE PinThisModule();
// Ends the calling thread, dropping `pin` on the way out when there is one;
// returns only when there is none, for the caller to return normally.
void ExitThreadReleasingModule(HMODULE pin);
