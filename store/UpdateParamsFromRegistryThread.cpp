#include "store/UpdateParamsFromRegistryThread.h"

#include "store/APOPresetFileBase.h"
#include "store/PresetBinaryReader.h"
#include "store/RegKeyHolder.h"
#include "zvdsplib/EveryoneSecurityAttributes.h"
#include "zvdsplib/PlatformSeams.h"
#include "zvdsplib/TraceFuncCall.h"

#include <algorithm>
#include <new>

namespace {

const wchar_t kWatchedKey[] = L"Software\\Kestrava\\APO";
// Once the tree stays quiet for a millisecond the checks run; a writer that
// never pauses is waited for at most this many rounds.
constexpr int kMaxSettleRounds = 1000;
// After settling, at most this long more for a last change.
constexpr DWORD kQuietMs = 1000;
// A missing tree is tried again after this long.
constexpr DWORD kRetryMs = 1000;

}  // namespace

// The quit event is manual-reset, so once set it ends each wait that watches it, in Settle as well
// as in ThreadFunc. The started and resume events are auto-reset: one wait uses up one signal.
CUpdateParamsFromRegistryThread::CUpdateParamsFromRegistryThread(CAPOPresetFileBase* owner_, DspEngineHandle engine_)
    : owner(owner_), trace(owner_->GetTraceTarget()), engine(engine_),
      quitEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      startedEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      resumeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      root(owner_->RootRegKeyHandle.value)
{
    owner->GetUpdateParamsFromRegistry(receiver);
    // Comes last because the callback may run as soon as it is registered, and it uses the
    // receiver and the resume event. A resume that arrives before the thread listens stays latched
    // in that event until a wait takes it.
    RegisterSuspendResumeNotification();
}

CUpdateParamsFromRegistryThread::~CUpdateParamsFromRegistryThread()
{
    // The handle is null when Start failed or Exit has already run. Both the thread and the power
    // callback are ended in this body, before the members they use are destroyed.
    if (thread)
        Exit();
    UnregisterSuspendResumeNotification();
}

std::unique_ptr<CUpdateParamsFromRegistryThread> CUpdateParamsFromRegistryThread::Create(CAPOPresetFileBase* owner,
                                                                                         DspEngineHandle engine)
{
    std::unique_ptr<CUpdateParamsFromRegistryThread> polling(new (std::nothrow)
                                                                 CUpdateParamsFromRegistryThread(owner, engine));
    // A failed Start leaves no thread behind, so dropping the object here only unregisters the
    // power callback.
    if (!polling || !polling->Start())
        return nullptr;
    return polling;
}

bool CUpdateParamsFromRegistryThread::Start()
{
    DBG_TRACE* const tr = Trace();
    // One thread an object: a second would be orphaned by the handle it replaced.
    if (thread && WaitForSingleObject(thread.get(), 0) == WAIT_TIMEOUT) {
        DBG_TRACE_Line(tr, L"Parameter polling thread is already running.\n");
        return false;
    }
    DBG_TRACE_Line(tr, L"Creating parameter polling thread (suspended)...\n");
    thread.reset(CreateThread(nullptr, 0, &ThreadProc, this, CREATE_SUSPENDED, nullptr));
    if (!thread) {
        DBG_TRACE_Line(tr, L"Failed to create parameter polling thread with error code %i.\n",
                       static_cast<int>(GetLastError()));
        return false;
    }
    DBG_TRACE_Line(tr, L"Parameter polling thread has been created. Starting it up...\n");
    ResumeThread(thread.get());
    // A thread that ends before it listens never sets the started event.
    const HANDLE waits[] = {startedEvent.get(), thread.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0)
        return true;
    DBG_TRACE_Line(tr, L"Failed!.\n");
    SetEvent(quitEvent.get());
    WaitForSingleObject(thread.get(), INFINITE);
    thread.reset();
    return false;
}

// Joins without a time limit, so it must not be called on the polling thread itself, for instance
// from OnParamsPolled, nor with the store's lock held, which that thread may be waiting for in
// LoadPresetIntoEngine.
void CUpdateParamsFromRegistryThread::Exit()
{
    DBG_TRACE* const tr = Trace();
    DBG_TRACE_Line(tr, L"Exiting parameter polling thread...\n");
    SetEvent(quitEvent.get());
    DBG_TRACE_Line(tr, WaitForSingleObject(thread.get(), INFINITE) == WAIT_OBJECT_0 ? L"Done.\n" : L"Failed!\n");
    thread.reset();
}

bool CUpdateParamsFromRegistryThread::RegisterSuspendResumeNotification()
{
    DBG_TRACE* const tr = Trace();
    CTraceFuncCall scope(tr, L"CUpdateParamsFromRegistryThread::RegisterSuspendResumeNotification");
    // With DEVICE_NOTIFY_CALLBACK the recipient is this structure rather than a window, and its
    // context hands the object back to the static callback.
    subscription.Callback = &PowerSuspendResumeNotification;
    subscription.Context = this;
    const DWORD result =
        g_platformSeams.registerSuspendResumeNotification(DEVICE_NOTIFY_CALLBACK, &subscription, &powerRegistration);
    DBG_TRACE_Line(tr, L"Return value of PowerRegisterSuspendResumeNotification: %i\n", static_cast<int>(result));
    if (result != ERROR_SUCCESS)
        powerRegistration = nullptr;
    return result == ERROR_SUCCESS;
}

void CUpdateParamsFromRegistryThread::UnregisterSuspendResumeNotification()
{
    DBG_TRACE* const tr = Trace();
    CTraceFuncCall scope(tr, L"CUpdateParamsFromRegistryThread::UnregisterSuspendResumeNotification");
    if (!powerRegistration) {
        DBG_TRACE_Line(tr, L"Already unregistered\n");
        return;
    }
    const DWORD result = g_platformSeams.unregisterSuspendResumeNotification(powerRegistration);
    powerRegistration = nullptr;
    DBG_TRACE_Line(tr, L"Return value of PowerUnregisterSuspendResumeNotification: %i\n", static_cast<int>(result));
}

// Called by the system, not by the polling thread, so it runs no checks itself and leaves them to
// the loop it wakes. A suspend is only traced.
ULONG CALLBACK CUpdateParamsFromRegistryThread::PowerSuspendResumeNotification(PVOID context, ULONG type, PVOID)
{
    auto* const self = static_cast<CUpdateParamsFromRegistryThread*>(context);
    DBG_TRACE* const tr = self->Trace();
    CTraceFuncCall scope(tr, L"CUpdateParamsFromRegistryThread::PowerSuspendResumeNotification");
    if (type == PBT_APMSUSPEND) {
        DBG_TRACE_Line(tr, L"Received PBT_APMSUSPEND event\n");
    } else if (type == PBT_APMRESUMEAUTOMATIC) {
        DBG_TRACE_Line(tr, L"Received PBT_APMRESUMEAUTOMATIC event\n");
        // Whatever changed while the system slept is read in full.
        self->receiver->ResetLastParamTime();
        // Set after the reset above, so that the woken thread's check already finds the times
        // cleared.
        SetEvent(self->resumeEvent.get());
    }
    return 0;
}

DWORD WINAPI CUpdateParamsFromRegistryThread::ThreadProc(void* self)
{
    static_cast<CUpdateParamsFromRegistryThread*>(self)->ThreadFunc();
    return 0;
}

// One call reports one change: once the event has been signalled, later writes go unreported until
// the next call. The last TRUE makes the call return at once and signal the event instead of
// blocking.
LSTATUS CUpdateParamsFromRegistryThread::Arm(HKEY key, HANDLE changeEvent)
{
    return RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, changeEvent, TRUE);
}

// Holds the store's lock for the whole load. The share in storeLock is declared before the guard
// and so is released after it, which keeps the lock alive until it has been left. Without a preset
// path nothing is sent.
void CUpdateParamsFromRegistryThread::LoadPresetIntoEngine()
{
    DBG_TRACE* const tr = Trace();
    CSharedCSPtr storeLock;
    owner->GetCSLock(storeLock);
    CCriticalSectionLock storeGuard(storeLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    const std::wstring presetPath = owner->PresetFilePath.value;
    if (presetPath.empty())
        return;
    const DspEngineHandle target = engine;
    const PresetParameterSink toEngine = [target](int32_t componentId, int32_t paramId, int32_t channel,
                                                  const uint8_t* value, int32_t size) {
        ZVDSPAPI_SetParameter(target, componentId, paramId, channel, value, static_cast<uint32_t>(size));
        return true;
    };
    if (owner->LoadPreset(presetPath.c_str(), kLoadPresetParameters, toEngine))
        DBG_TRACE_Line(tr, L"Done\n");
    else
        DBG_TRACE_Line(tr, L"Failed to open preset file with error code %i.\n", static_cast<int>(GetLastError()));
}

// On true a notification is still pending, provided arming worked, so a write made during the
// caller's checks wakes its next wait. A single write is usually followed by a quiet round and
// then by the wait of up to kQuietMs, so its checks come about a second later.
bool CUpdateParamsFromRegistryThread::Settle(HKEY key, HANDLE changeEvent)
{
    const HANDLE quit = quitEvent.get();
    bool quiet = false;
    for (int round = 0; round < kMaxSettleRounds && !quiet; ++round) {
        // The wait with zero timeout below empties the auto-reset change event, so each round has
        // to ask again. If writes fall in rounds 0 and 1 and none in round 2, the loop ends after
        // three rounds with the third request still pending.
        const LSTATUS armed = Arm(key, changeEvent);
        if (armed != ERROR_SUCCESS)
            DBG_TRACE_Line(Trace(), L"Failed to set up registry notification callback for key '%s'. Error code: %i.\n",
                           kWatchedKey, static_cast<int>(armed));
        // A millisecond's pause, watching for quit, then: did it stay quiet?
        if (WaitForSingleObject(quit, 1) == WAIT_OBJECT_0)
            return false;
        quiet = WaitForSingleObject(changeEvent, 0) != WAIT_OBJECT_0;
    }
    // A writer that never paused took the last notification: ask again.
    if (!quiet)
        Arm(key, changeEvent);
    const HANDLE waits[] = {quit, changeEvent, resumeEvent.get()};
    const DWORD woken = WaitForMultipleObjects(3, waits, FALSE, kQuietMs);
    if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
        return false;
    // This change used up the pending request. A timeout or a resume leaves it in place.
    if (woken == WAIT_OBJECT_0 + 1)
        Arm(key, changeEvent);
    return true;
}

void CUpdateParamsFromRegistryThread::ThreadFunc()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistryThread::ThreadFunc");

    // The APO's sync mutex: the configuration key's path as one name.
    HKEY ignoredRoot = nullptr;
    std::wstring ioConfigKey, userProfileKey, paramKey, configKey;
    owner->GetRegKeyNames(&ignoredRoot, ioConfigKey, userProfileKey, paramKey, configKey);
    // A kernel object name may hold a backslash only after its namespace prefix, so a key path A\B
    // becomes Global\A_B.
    std::replace(configKey.begin(), configKey.end(), L'\\', L'_');
    const std::wstring mutexName = L"Global\\" + configKey;
    // The handle lives until the function returns, which keeps the named mutex in existence while
    // the thread runs. A failure is only traced.
    const UniqueHandleNull syncMutex(CreateMutexExW(&g_saGlobalMutex.sa, mutexName.c_str(), 0, SYNCHRONIZE));
    if (syncMutex)
        DBG_TRACE_Line(Trace(), L"Created sync mutex with name '%s'", mutexName.c_str());
    else
        DBG_TRACE_Line(Trace(), L"Failed to create sync mutex with name '%s' and error code %i", mutexName.c_str(),
                       static_cast<int>(GetLastError()));

    const UniqueHandleNull changeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Returning before the started event is set is how Start learns of this failure.
    if (!changeEvent) {
        DBG_TRACE_Line(Trace(), L"Failed to create RegChangeEvent. Error code: %i", static_cast<int>(GetLastError()));
        return;
    }
    const HANDLE waits[] = {quitEvent.get(), changeEvent.get(), resumeEvent.get()};

    // The creator goes on from here: the tree may stay missing for long.
    SetEvent(startedEvent.get());
    RegKeyHolder key;
    for (;;) {
        const LSTATUS opened = key.Create(root, kWatchedKey, KEY_READ);
        if (opened == ERROR_SUCCESS)
            break;
        DBG_TRACE_Line(Trace(), L"Failed to open 'Software\\Kestrava\\APO' registry key with error code: %i",
                       static_cast<int>(opened));
        // Nothing is armed yet, so a timeout or a resume leads to the next try. A resume used up
        // here loses nothing, since a first check follows once the key opens.
        if (WaitForMultipleObjects(3, waits, FALSE, kRetryMs) == WAIT_OBJECT_0) {
            DBG_TRACE_Line(Trace(), L"Received 'Quit' event, exit the thread.\n");
            return;
        }
    }

    LoadPresetIntoEngine();
    // Armed before the first checks, so that no write after them goes unseen.
    const LSTATUS armed = Arm(key.get(), changeEvent.get());
    if (armed != ERROR_SUCCESS)
        DBG_TRACE_Line(Trace(),
                       L"Failed on first attempt to set up registry notification callback for key '%s'. Error code: %i",
                       kWatchedKey, static_cast<int>(armed));
    // Only the loop below passes these flags on to the store; the results of the first check are
    // not reported.
    bool configChanged = false, paramsChanged = false;
    receiver->UpdateConfigAndParameters(false, configChanged, paramsChanged);
    DBG_TRACE_Line(Trace(), L"Listening to changes at 'HKLM\\Software\\Kestrava\\APO' ...\n");

    for (;;) {
        const DWORD woken = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
        const UniqueHandleNull apoMutex(OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str()));
        if (!apoMutex)
            DBG_TRACE_Line(Trace(),
                           L"Mutex with name '%s' hasn't been created by APO or unaccessible (return code = %i), "
                           L"assume APO is not running.\n",
                           mutexName.c_str(), static_cast<int>(GetLastError()));
        // A resume (index 2) skips Settle and is checked at once. A failed wait counts as quit,
        // since repeating it could spin.
        const bool quit = woken == WAIT_OBJECT_0 || woken == WAIT_FAILED ||
                          (woken == WAIT_OBJECT_0 + 1 && !Settle(key.get(), changeEvent.get()));
        if (quit) {
            DBG_TRACE_Line(Trace(), L"Received 'Quit' event, exiting the thread ...\n");
            return;
        }
        receiver->UpdateConfigAndParameters(false, configChanged, paramsChanged);
        owner->OnParamsPolled(receiver.get(), configChanged, paramsChanged);
    }
}

bool CAPOPresetFileBase::StartParamPollingThread(DspEngineHandle engine)
{
    if (!StopParamPollingThread())
        return false;
    ParamPollingThread = CUpdateParamsFromRegistryThread::Create(this, engine);
    return ParamPollingThread != nullptr;
}

bool CAPOPresetFileBase::StopParamPollingThread()
{
    // The thread takes the store's lock for its checks: waiting for it
    // under that lock would never end.
    if (StoreLock->IsHeldByCurrentThread()) {
        DBG_TRACE_Line(TraceOf(GetTraceTarget().get()),
                       L"The parameter polling thread cannot be started or stopped under the store's lock.\n");
        return false;
    }
    ParamPollingThread.reset();
    return true;
}

void CAPOPresetFileBase::OnLastRelease()
{
    // Nobody holds the store's lock once its last reference is gone.
    ParamPollingThread.reset();
}
