// A thread of a store's own that follows the whole "Software\Kestrava\APO"
// tree and runs its receiver's configuration and parameter checks after
// each change, and after a resume from sleep reads everything again. At its
// start it hands the store's preset values to an engine. Nothing of the
// library starts it; the store's start and stop points do.
#pragma once

#include <windows.h>

#include "ZVDSPAPI.h"
#include "zvdsplib/SuspendResumeNotificationApi.h"
#include "store/UpdateParamsFromRegistry.h"
#include "zvdsplib/TraceFuncCallTarget.h"
#include "zvdsplib/UniqueHandle.h"

#include <memory>

class CAPOPresetFileBase;

class CUpdateParamsFromRegistryThread {
public:
    // Makes the object and starts its thread; null when the thread could not
    // be made or ended before it listened. `engine` receives the preset's
    // values (null: they go nowhere).
    static std::unique_ptr<CUpdateParamsFromRegistryThread> Create(CAPOPresetFileBase* owner, DspEngineHandle engine);
    // Stops the thread when it still runs, then unregisters the power
    // notification.
    ~CUpdateParamsFromRegistryThread();

    CUpdateParamsFromRegistryThread(const CUpdateParamsFromRegistryThread&) = delete;
    CUpdateParamsFromRegistryThread& operator=(const CUpdateParamsFromRegistryThread&) = delete;

    // Starts the thread of an object that has none running and waits until
    // it listens, or has ended; false, with the running one left alone, when
    // it already has one.
    bool Start();
    // Asks the thread to quit and waits for it.
    void Exit();

    bool RegisterSuspendResumeNotification();
    void UnregisterSuspendResumeNotification();
    // The power callback (context: the object): a resume makes the receiver
    // forget its write times and wakes the thread. Always 0.
    static ULONG CALLBACK PowerSuspendResumeNotification(PVOID context, ULONG type, PVOID setting);

private:
    CUpdateParamsFromRegistryThread(CAPOPresetFileBase* owner, DspEngineHandle engine);

    // Looked up at each message: the thread lives long, and tracing may be
    // switched on while it runs.
    DBG_TRACE* Trace() const { return TraceOf(trace.get()); }
    static DWORD WINAPI ThreadProc(void* self);
    void ThreadFunc();
    void LoadPresetIntoEngine();
    // Waits, a bounded while, until the tree stays quiet; false on quit.
    bool Settle(HKEY key, HANDLE changeEvent);
    // Asks for the next change anywhere below `key`.
    LSTATUS Arm(HKEY key, HANDLE changeEvent);

    CAPOPresetFileBase* owner;
    CRefPtr<CUpdateParamsFromRegistry> receiver;
    CRefPtr<ITraceFuncCallTarget> trace;
    DspEngineHandle engine;
    UniqueHandleNull thread;
    UniqueHandleNull quitEvent;
    UniqueHandleNull startedEvent;
    UniqueHandleNull resumeEvent;
    HKEY root;
    DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS subscription{};
    HPOWERNOTIFY powerRegistration = nullptr;
};
