#include "zvdsplib/EventMonitor.h"

#include <vector>

CEventMonitor::CEventMonitor() : section(CSharedCriticalSection::Create())
{
    hChanged.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    hStop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (hChanged && hStop)
        hThread.reset(CreateThread(nullptr, 0, &ThreadProc, this, 0, nullptr));
}

CEventMonitor::~CEventMonitor()
{
    if (hThread) {
        SetEvent(hStop.get());
        WaitForSingleObject(hThread.get(), INFINITE);
        hThread.reset();
    }
    hChanged.reset();
    hStop.reset();
    callbacks.clear();
}

void CEventMonitor::Register(HANDLE handle, Callback callback)
{
    CCriticalSectionLock lock(section.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    callbacks.emplace(handle, std::move(callback));
    SetEvent(hChanged.get());
}

void CEventMonitor::Unregister(HANDLE handle)
{
    CCriticalSectionLock lock(section.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    callbacks.erase(handle);
    SetEvent(hChanged.get());
}

DWORD WINAPI CEventMonitor::ThreadProc(void* param)
{
    static_cast<CEventMonitor*>(param)->Run();
    return 0;
}

void CEventMonitor::Run()
{
    std::vector<HANDLE> handles, ready;
    for (;;) {
        handles.assign({hStop.get(), hChanged.get()});
        ready.clear();
        {
            CCriticalSectionLock lock(section.get(), false, ZV_CS_FILE, ZV_CS_LINE);
            for (const auto& entry : callbacks)
                (WaitForSingleObject(entry.first, 0) == WAIT_OBJECT_0 ? ready : handles).push_back(entry.first);
            // The test with a zero time-out has taken the signal of an
            // auto-reset event: such a handle is served now instead of lost.
            for (HANDLE handle : ready)
                Serve(handle);
        }
        const DWORD result =
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        // The stop event and a failed wait end the thread.
        if (result == WAIT_OBJECT_0 || result >= WAIT_OBJECT_0 + handles.size())
            return;
        // The set changed: build the array again.
        if (result == WAIT_OBJECT_0 + 1)
            continue;
        CCriticalSectionLock lock(section.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        Serve(handles[result - WAIT_OBJECT_0]);
    }
}

void CEventMonitor::Serve(HANDLE signalled)
{
    // Looked up again: a callback may have changed the map. Called through a
    // copy, since a callback that unregisters its own handle erases the one
    // in the map while it runs.
    auto it = callbacks.find(signalled);
    if (it == callbacks.end() || !it->second)
        return;
    const Callback callback = it->second;
    callback(signalled);
}
