#include "zvdsplib/Thread.h"

#include "zvdsplib/ProcessGlobals.h"

HMODULE PinThisModule()
{
    if (!g_hThisModule)
        return nullptr;
    HMODULE pinned = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&PinThisModule),
                            &pinned))
        return nullptr;
    return pinned;
}

void ExitThreadReleasingModule(HMODULE pin)
{
    // The last instructions run in the system's code, so the module may be
    // unmapped by this very call.
    if (pin)
        FreeLibraryAndExitThread(pin, 0);
}

CThread::CThread(std::function<void(std::stop_token)> body) : finished(std::make_shared<std::atomic<bool>>(false))
{
    // Taken on the creating thread, so the module stays mapped from the
    // start to the end of the thread, and unload never has to wait for one.
    HMODULE pin = PinThisModule();
    thread = std::jthread([flag = finished, body = std::move(body), pin](std::stop_token token) mutable {
        {
            // Moved out, so that what the body holds is released before the
            // thread ends: with a module reference to drop, the procedure
            // never returns and its own state is not destroyed.
            std::function<void(std::stop_token)> run = std::move(body);
            std::stop_token own = std::move(token);
            run(own);
        }
        flag->exchange(true);
        flag.reset();
        ExitThreadReleasingModule(pin);
    });
}

CThread::~CThread()
{
    Stop();
    // The list drops a finished thread on itself only at unload.
    DetachIfSelf();
}

bool CThread::DetachIfSelf()
{
    if (!thread.joinable() || thread.get_id() != std::this_thread::get_id())
        return false;
    thread.detach();
    return true;
}

void CThread::Stop()
{
    if (finished->load())
        return;
    thread.request_stop();
    if (!thread.joinable() || DetachIfSelf())
        return;
    thread.join();
}

void CThread::ReleaseAtUnload()
{
    if (!finished->load()) {
        Stop();
        return;
    }
    if (thread.joinable())
        thread.detach();
}

std::shared_ptr<CThread> CThread::Create(std::function<void(std::stop_token)> body)
{
    auto created = std::make_shared<CThread>(std::move(body));
    std::lock_guard<std::mutex> lock(g_threadList.mutex);
    auto& threads = g_threadList.threads;
    for (size_t i = threads.size(); i-- > 0;)
        if (threads[i]->IsFinished())
            threads.erase(threads.begin() + static_cast<std::ptrdiff_t>(i));
    threads.push_back(created);
    return created;
}

void CThread::StopAll()
{
    std::lock_guard<std::mutex> lock(g_threadList.mutex);
    for (auto& thread : g_threadList.threads)
        thread->Stop();
    g_threadList.threads.clear();
}

CThreadList::~CThreadList()
{
    // In the library every worker holds a module reference, so at unload all
    // of them have left their bodies; only a program that links the code
    // itself can still have a body running here, and it is joined.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& thread : threads)
        thread->ReleaseAtUnload();
    threads.clear();
}
