// A thread that waits on a changing set of handles and calls the callback
// registered for whichever is signalled.
#pragma once

#include "zvdsplib/RefCount.h"
#include "zvdsplib/UniqueHandle.h"

#include <functional>
#include <map>

class CEventMonitor : public CAddReleaseRef {
public:
    using Callback = std::function<void(HANDLE)>;

    // Starts the monitor thread; without its events it starts none.
    CEventMonitor();
    ~CEventMonitor() override;

    // A handle that is registered already keeps its first callback.
    void Register(HANDLE handle, Callback callback);
    void Unregister(HANDLE handle);

private:
    static DWORD WINAPI ThreadProc(void* param);
    void Run();
    // Calls the callback of `signalled`; the caller holds the section.
    void Serve(HANDLE signalled);

    CSharedCSPtr section;
    std::map<HANDLE, Callback> callbacks;
    UniqueHandleNull hChanged;
    UniqueHandleNull hStop;
    UniqueHandleNull hThread;
};
