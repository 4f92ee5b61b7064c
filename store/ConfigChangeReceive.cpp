// The configuration check and the blocking configuration receive, which
// also turns every registry notification without a configuration change
// into work for the parameter receive.
#include "store/ConfigurationValues.h"
#include "store/EngineConfig.h"
#include "store/ReceiveDeadline.h"
#include "store/ReceiverKeyWatch.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryKeyNames.h"
#include "store/RegistryPrimitives.h"
#include "store/UpdateParamsFromRegistry.h"
#include "zvdsplib/TraceFuncCall.h"

#include <utility>

namespace {

const wchar_t kProfilesKeyFailed[] =
    L"Failed to open registry key HKLM\\%s to check for new Engine, IOConfig, UserProfile, ContentType and "
    L"DetectedContentType\n";
const wchar_t kContentTypesKeyFailed[] =
    L"Failed to open registry key HKLM\\%s to check for new Engine, IOConfig, ContentType, ContentType and "
    L"DetectedContentType\n";

// Takes a value read into its copy when it differs (or when forced).
bool Take(std::wstring& copy, const std::wstring& read, bool& flag, bool force)
{
    if (!force && read == copy)
        return false;
    copy = read;
    flag = true;
    return true;
}

using ConfigReader = DWORD (*)(HKEY key, std::wstring& out, uint64_t* outTime);
using ConfigWriter = uint32_t (IUpdateParamsFromRegistryClient::*)(uint64_t* outTime);

// Reads a value that the store writes itself when it is missing.
DWORD ReadWritingWhenMissing(HKEY key, ConfigReader read, IUpdateParamsFromRegistryClient* client,
                             ConfigWriter write, std::wstring& out)
{
    DWORD result = read(key, out, nullptr);
    if (result == ERROR_FILE_NOT_FOUND) {
        (client->*write)(nullptr);
        result = read(key, out, nullptr);
    }
    return result;
}

// A configuration value that names one key level; one that does not is
// traced and left unread.
bool IsLevelName(DBG_TRACE* trace, const wchar_t* valueName, const std::wstring& value)
{
    if (IsKeyLevel(value))
        return true;
    DBG_TRACE_Line(trace, L"Ignoring '%s' value '%s': not a registry key name\n", valueName, value.c_str());
    return false;
}

}  // namespace

bool CUpdateParamsFromRegistry::UpdateConfig(bool force)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // Taken before the root is copied: an identity change of the store
    // closes its old root under this lock.
    CSharedCSPtr storeLock;
    if (client)
        client->GetCSLock(storeLock);
    CCriticalSectionLock storeGuard(storeLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    if (!RefreshKeyNames(false))
        return false;
    IUpdateParamsFromRegistryClient* const owner = client;
    GlobalSyncMutexLock mutexGuard(nullptr, owner->GetGlobalSyncMutex(), ZV_GSM_FILE, ZV_GSM_LINE);
    DBG_TRACE* const tr = Trace();
    CTraceFuncCall scope(tr, L"UpdateConfig", (L"EndpointGUIDStrRegKeyName = " + configKeyName).c_str());

    bool changed = false;
    std::wstring text;
    RegKeyHolder aliasKey;
    if (aliasKey.Open(root, ioConfigKeyName.c_str(), KEY_READ) == ERROR_SUCCESS) {
        RegGetProfileAliases(aliasKey.get(), text);
        changed |= Take(config.userProfiles, text, changes.userProfiles, force);
    } else {
        DBG_TRACE_Line(tr, kProfilesKeyFailed, ioConfigKeyName.c_str());
    }
    if (aliasKey.Open(root, userProfileKeyName.c_str(), KEY_READ) == ERROR_SUCCESS) {
        RegGetContentTypeAliases(aliasKey.get(), text);
        changed |= Take(config.contentTypes, text, changes.contentTypes, force);
    } else {
        DBG_TRACE_Line(tr, kContentTypesKeyFailed, userProfileKeyName.c_str());
    }

    RegKeyHolder key;
    if (key.Open(root, configKeyName.c_str(), KEY_READ) != ERROR_SUCCESS) {
        // Writing the store's own values creates the key.
        owner->WriteIOConfigToReg(nullptr);
        owner->WriteUserProfileToReg(nullptr);
        owner->WriteContentTypeToReg(nullptr);
        lastConfigWriteTime = 0;
        if (key.Open(root, configKeyName.c_str(), KEY_READ) != ERROR_SUCCESS) {
            DBG_TRACE_Line(tr, kProfilesKeyFailed, configKeyName.c_str());
            changes.any |= changed;
            return changed;
        }
    }
    uint64_t writeTime = 0;
    if (QueryTimeValue(key.get(), L"WriteTime", writeTime) != ERROR_SUCCESS ||
        (!force && writeTime == lastConfigWriteTime)) {
        changes.any |= changed;
        return changed;
    }
    DBG_TRACE_Line(tr, L"New write timestamp = %i\n", static_cast<int>(writeTime));
    lastConfigWriteTime = writeTime;

    // An engine or I/O configuration is one level of the tree: any other
    // name another process wrote would stand for another tree.
    if (RegGetEngineName(key.get(), text, nullptr) == ERROR_SUCCESS && IsLevelName(tr, L"EngineName", text))
        changed |= Take(config.engineName, text, changes.engineName, force);
    _ZVAPOCOMAPI_EngineConfig engineConfig;
    if (RegGetEngineConfig(key.get(), engineConfig, nullptr) == ERROR_SUCCESS && engineConfig.Count != 0 &&
        (force || !(engineConfig == config.engineConfig))) {
        config.engineConfig = engineConfig;
        changes.engineConfig = true;
        changed = true;
    }
    if (ReadWritingWhenMissing(key.get(), RegGetIOConfig, owner, &IUpdateParamsFromRegistryClient::WriteIOConfigToReg,
                               text) == ERROR_SUCCESS &&
        IsLevelName(tr, L"IOConfig", text))
        changed |= Take(config.ioConfig, text, changes.ioConfig, force);
    if (ReadWritingWhenMissing(key.get(), RegGetUserProfile, owner,
                               &IUpdateParamsFromRegistryClient::WriteUserProfileToReg, text) == ERROR_SUCCESS)
        changed |= Take(config.userProfile, text, changes.userProfile, force);
    if (ReadWritingWhenMissing(key.get(), RegGetContentType, owner,
                               &IUpdateParamsFromRegistryClient::WriteContentTypeToReg, text) == ERROR_SUCCESS)
        changed |= Take(config.contentType, text, changes.contentType, force);
    if (RegGetDetectedContentType(key.get(), text, nullptr) == ERROR_SUCCESS)
        changed |= Take(config.detectedContentType, text, changes.detectedContentType, force);
    changes.any |= changed;
    return changed;
}

bool CUpdateParamsFromRegistry::UpdateConfigWithHook(bool force)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    if (!UpdateConfig(force))
        return false;
    if (client)
        client->OnConfigUpdated(this, 1);
    RefreshKeyNames(false);
    return true;
}

CUpdateParamsFromRegistry::WatchStep CUpdateParamsFromRegistry::PrepareWatch(CReceiverKeyWatch& watch, Event cancel,
                                                                             Event keyNamesChanged,
                                                                             Event notification, uint32_t timeoutMs,
                                                                             bool& opened)
{
    bool named = false;
    {
        CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        // The store's root key, which it replaces with its device, stays
        // open while the keys below it are opened.
        CSharedCSPtr storeLock;
        if (client)
            client->GetCSLock(storeLock);
        CCriticalSectionLock storeGuard(storeLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        named = RefreshKeyNames(false);
        opened = named && !watch.Watches(root, configKeyName, ioConfigKeyName);
        if (opened) {
            watch.Close();
            // Closing signalled the old keys' notifications; the receive
            // reads what they stood for once it has armed the new ones.
            Unsignal(notification);
            watch.Open(root, configKeyName, ioConfigKeyName);
        }
    }
    if (!named) {
        const HANDLE waits[] = {GetEvent(cancel), GetEvent(keyNamesChanged)};
        if (WaitForMultipleObjects(2, waits, FALSE, timeoutMs) != WAIT_OBJECT_0 + 1)
            return WatchStep::Stop;
        Unsignal(keyNamesChanged);
        return WatchStep::Again;
    }
    if (!watch.Arm(GetEvent(notification))) {
        watch.Close();
        // A retry that would outlast the time-out ends the receive instead.
        const bool retry = timeoutMs > kArmRetryMs;
        return WaitForSingleObject(GetEvent(cancel), retry ? kArmRetryMs : timeoutMs) == WAIT_OBJECT_0 || !retry
                   ? WatchStep::Stop
                   : WatchStep::Again;
    }
    return WatchStep::Armed;
}

void CUpdateParamsFromRegistry::AcknowledgeConfigDelivery()
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    if (!IsSignalled(Event::ConfigDelivered))
        return;
    Unsignal(Event::ConfigDelivered);
    ResetLastParamTime();
    Signal(Event::ParamGate);
    Signal(Event::ParamsReady);
}

bool CUpdateParamsFromRegistry::ReceiveConfigChange(uint32_t timeoutMs, bool pollNow)
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::ReceiveConfigChange");
    // Calling again is the acknowledgement of a change reported before. Left
    // to the wait below, it lost to the notification of every parameter
    // write landing first, and parameters stayed gated while writes went on.
    AcknowledgeConfigDelivery();
    if (timeoutMs == 0 || pollNow) {
        CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        Unsignal(Event::ConfigNotification);
        return UpdateConfigWithHook(pollNow);
    }
    CReceiverKeyWatch watch;
    // After a notification has settled, the keys are armed again before the
    // tree is read, so that a write landing meanwhile wakes the next wait
    // rather than going unread; that one read is also the check before the
    // wait.
    bool settled = false;
    // A change found by the check before the wait that the settle ended.
    bool foundBeforeSettle = false;
    const CReceiveDeadline deadline(timeoutMs);
    for (;;) {
        bool opened = false;
        const WatchStep step = PrepareWatch(watch, Event::ConfigCancel, Event::KeyNamesChanged,
                                            Event::ConfigNotification, deadline.Remaining(), opened);
        if (step == WatchStep::Stop)
            return false;
        if (step == WatchStep::Again)
            continue;

        bool changedBeforeWait = false;
        {
            CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
            changedBeforeWait = UpdateConfigWithHook(false);
            if (std::exchange(settled, false)) {
                if (changedBeforeWait || std::exchange(foundBeforeSettle, false)) {
                    // Parameters are read again only once the caller has
                    // taken this change and called again.
                    Unsignal(Event::ParamGate);
                    Signal(Event::ConfigDelivered);
                    return true;
                }
                // Straight to the parameter receive: while another process
                // keeps writing, the next notification is always there before
                // the parameters-pending event and would win every wait.
                Signal(Event::ParamsReady);
            } else if (changedBeforeWait) {
                Signal(Event::ConfigNotification);
            }
        }
        // Parameter writes made before the keys were armed woke nobody; the
        // parameter receive looks once (a check of an unchanged tree ends at
        // its first write time).
        if (opened)
            Signal(Event::ParamsPending);
        // Writes that keep coming never let the wait time out: the time-out
        // ends the receive here, once what the last notification stood for
        // has been read. A change found before the wait still goes out.
        if (!changedBeforeWait && deadline.Passed())
            return false;

        Signal(Event::ConfigReceiverWaiting);
        const HANDLE waits[] = {GetEvent(Event::ConfigCancel), GetEvent(Event::KeyNamesChanged),
                                GetEvent(Event::ConfigNotification), GetEvent(Event::ConfigDelivered),
                                GetEvent(Event::ParamsPending)};
        const DWORD woken = WaitForMultipleObjects(5, waits, FALSE, deadline.Remaining());
        Unsignal(Event::ConfigReceiverWaiting);
        switch (woken) {
        case WAIT_OBJECT_0 + 1:
            Unsignal(Event::KeyNamesChanged);
            // A change found before the wait is delivered first, once the new
            // keys are armed: read again, it would look unchanged.
            if (!changedBeforeWait)
                break;
            [[fallthrough]];
        case WAIT_OBJECT_0 + 2:
            Unsignal(Event::ConfigNotification);
            Sleep(kSettleMs);
            settled = true;
            foundBeforeSettle = changedBeforeWait;
            break;
        case WAIT_OBJECT_0 + 3:
            AcknowledgeConfigDelivery();
            break;
        case WAIT_OBJECT_0 + 4: {
            CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
            Unsignal(Event::ParamsPending);
            Signal(Event::ParamsReady);
            break;
        }
        default:
            return false;
        }
    }
}
