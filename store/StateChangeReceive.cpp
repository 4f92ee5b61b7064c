// Configuration and parameter changes in one wait: the combined receive and
// the combined check, which the parameter polling thread runs too.
#include "store/ReceiverKeyWatch.h"
#include "store/UpdateParamsFromRegistry.h"
#include "zvdsplib/TraceFuncCall.h"

bool CUpdateParamsFromRegistry::UpdateConfigAndParameters(bool force, bool& configChanged, bool& paramsChanged)
{
    // Held across both checks, so no other holder of the lock runs between them, and released
    // before ReceiveStateChange goes on to wait.
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    configChanged = UpdateConfigWithHook(force);
    // Runs even when the configuration changed: joining the two calls with || would skip this
    // check and leave paramsChanged stale.
    paramsChanged = UpdateParametersFromRegistry(force);
    return configChanged || paramsChanged;
}

bool CUpdateParamsFromRegistry::ReceiveStateChange(uint32_t timeoutMs)
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::ReceiveStateChange");
    CReceiverKeyWatch watch;
    bool configChanged = false, paramsChanged = false;
    for (;;) {
        bool opened = false;
        const WatchStep step = PrepareWatch(watch, Event::StateCancel, Event::KeyNamesChangedA,
                                            Event::StateNotification, timeoutMs, opened);
        if (step == WatchStep::Stop)
            return false;
        if (step == WatchStep::Again)
            continue;
        // Armed first, so that nothing written from here on goes unnoticed.
        if (UpdateConfigAndParameters(false, configChanged, paramsChanged))
            return true;
        const HANDLE waits[] = {GetEvent(Event::StateCancel), GetEvent(Event::StateNotification),
                                GetEvent(Event::KeyNamesChangedA), GetEvent(Event::StateInternal)};
        // The lowest signalled index wins, so a cancel beats a change that fires with it. Each
        // pass waits the full time again: with 1000 ms, a wake after 900 that brings no change
        // allows 1000 more.
        const DWORD woken = WaitForMultipleObjects(4, waits, FALSE, timeoutMs);
        if (woken == WAIT_OBJECT_0 + 1) {
            // The events are manual-reset: left set, this one would end the next wait at once.
            Unsignal(Event::StateNotification);
            Sleep(kSettleMs);
        } else if (woken == WAIT_OBJECT_0 + 2) {
            Unsignal(Event::KeyNamesChangedA);
        } else if (woken == WAIT_OBJECT_0 + 3) {
            Unsignal(Event::StateInternal);
        } else {
            // Reached on cancel, time-out and a failed wait alike.
            return false;
        }
    }
}
