// The parameter check and the blocking parameter receive: new values are
// found by their write times at three levels (parameter key, component key,
// each value) and queued in apply order.
#include "store/ParamApplyPriority.h"
#include "store/ParamSourceIDBase.h"
#include "store/ReceiveDeadline.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryPrimitives.h"
#include "store/UpdateParamsFromRegistry.h"
#include "zvdsplib/TraceFuncCall.h"

#include <mmsystem.h>
#include <objbase.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

namespace {

// Marks a table entry as a value found changed and not yet read.
constexpr uint64_t kChangedMark = 1ull << 63;
// Names of the "Time" values: a parameter id, or an id, "," and a GUID.
constexpr DWORD kValueNameChars = 256;
// Values up to this size are read with a single registry call.
constexpr DWORD kInlineValueBytes = 256;
// The endpoint-wide value that is delivered once and then removed.
constexpr int32_t kOneShotComponent = -1;
constexpr int32_t kOneShotParam = -33;

// A decimal number that is the whole text.
bool ParseInteger(const wchar_t* text, long& value, const wchar_t** rest)
{
    // The parse may stop before the end of the text; `rest` then points at the first character not
    // used, and the caller decides whether a tail is allowed. An overflowing number comes back as
    // LONG_MIN or LONG_MAX and is left to the caller's range check.
    wchar_t* end = nullptr;
    value = std::wcstol(text, &end, 10);
    if (end == text)
        return false;
    *rest = end;
    return true;
}

// "117" or "117,{GUID}"; the GUID's text stays in the name.
struct ParamValueName {
    long paramID = 0;
    // Points into the name buffer that was parsed, so it holds only until the next enumeration
    // call overwrites that buffer. Null marks a plain value.
    const wchar_t* clientText = nullptr;
    GUID client{};
};

bool ParseParamValueName(const wchar_t* name, ParamValueName& parsed)
{
    const wchar_t* rest = nullptr;
    if (!ParseInteger(name, parsed.paramID, &rest))
        return false;
    if (*rest == L'\0')
        return true;
    // IIDFromString wants the braces and nothing after them, so "117,{GUID}x" is refused, as is
    // "117x", which lacks the comma.
    if (*rest != L',' || FAILED(IIDFromString(rest + 1, &parsed.client)))
        return false;
    parsed.clientText = rest + 1;
    return true;
}

// Deletes a value from the keys of one record.
void DeleteRecordValue(const wchar_t* name, std::initializer_list<HKEY> keys)
{
    // Results are ignored: a value that is missing from one key must not keep it from being
    // deleted from the others.
    for (const HKEY key : keys)
        RegDeleteValueW(key, name);
}

}  // namespace

// Collects the registered clients that still run, deletes the registrations of the others and
// brings clientTimes into line with the result. It has to run before the components are checked,
// because CheckComponent tells a gone client's values by the lack of an entry in clientTimes.
CUpdateParamsFromRegistry::ClientSet CUpdateParamsFromRegistry::CheckClients()
{
    ClientSet running;
    if (configKeyName.empty())
        return running;
    DBG_TRACE* const tr = Trace();
    const std::wstring clientsKeyName = configKeyName + L"\\Clients";
    RegKeyHolder clientsKey;
    if (clientsKey.Open(root, clientsKeyName.c_str(), KEY_READ | KEY_SET_VALUE) != ERROR_SUCCESS) {
        DBG_TRACE_Line(tr, L"Failed to open registry key HKLM\\%s to check for endpoint's clients\n",
                       clientsKeyName.c_str());
    } else {
        wchar_t name[kValueNameChars];
        for (DWORD index = 0;;) {
            DWORD length = kValueNameChars;
            const LSTATUS result =
                RegEnumValueW(clientsKey.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (result == ERROR_NO_MORE_ITEMS || (result != ERROR_SUCCESS && result != ERROR_MORE_DATA))
                break;
            // A name too long for the buffer is stepped over like one that is no GUID; the name is
            // looked at only after a successful call.
            if (result != ERROR_SUCCESS || name[0] != L'{') {
                ++index;
                continue;
            }
            if (!CParamSourceIDBase::IsSourceAlive(name)) {
                DBG_TRACE_Line(tr, L"Client with id %s is not running, disposing registry entry HKLM\\%s ...\n", name,
                               clientsKeyName.c_str());
                // The value after it moves to this index.
                if (RegDeleteValueW(clientsKey.get(), name) != ERROR_SUCCESS)
                    ++index;
                continue;
            }
            GUID id;
            if (SUCCEEDED(IIDFromString(name, &id)))
                running.insert(id);
            ++index;
        }
    }
    // When the Clients key could not be opened, `running` is empty and every booked client is
    // dropped here. CheckComponent books those that are still alive again when it meets their
    // values.
    bool removed = false;
    for (auto entry = clientTimes.begin(); entry != clientTimes.end();) {
        if (running.count(entry->first) == 0) {
            entry = clientTimes.erase(entry);
            removed = true;
        } else {
            ++entry;
        }
    }
    // The values a gone client had in place of the plain ones are read again.
    if (removed && lastParamWriteTime != 0) {
        // Clearing the times of the two upper levels makes the next comparison with a nonzero
        // write time fail, so the scan goes down to the single values again and finds those the
        // gone client left behind.
        lastParamWriteTime = 0;
        std::memset(componentTimes, 0, sizeof(componentTimes));
        DBG_TRACE_Line(tr, L"Done.");
    }
    KeepClients(running);
    return running;
}

// Gives each running client an entry without touching one that exists: try_emplace keeps the times
// already booked, so known values are not delivered a second time.
void CUpdateParamsFromRegistry::KeepClients(const ClientSet& running)
{
    for (const GUID& id : running)
        clientTimes.try_emplace(id);
}

bool CUpdateParamsFromRegistry::TimeComparison::Changed(uint64_t known, uint64_t time) const
{
    if (force || known != time)
        return true;
    // At or after the tick, with the tick count's wrap after 49.7 days.
    return milliseconds && static_cast<int32_t>(static_cast<uint32_t>(time) - lastCheckTick) >= 0;
}

bool CUpdateParamsFromRegistry::UpdateParametersFromRegistry(bool force)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    pendingValues.clear();
    IUpdateParamsFromRegistryClient* owner = nullptr;
    {
        // Taken before the root is copied: an identity change of the store
        // closes its old root under this lock.
        CSharedCSPtr storeLock;
        if (client)
            client->GetCSLock(storeLock);
        CCriticalSectionLock storeGuard(storeLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        if (!RefreshKeyNames())
            return false;
        const ClientSet running = CheckClients();
        owner = client;
        GlobalSyncMutexLock mutexGuard(nullptr, owner->GetGlobalSyncMutex(), ZV_GSM_FILE, ZV_GSM_LINE);
        DBG_TRACE* const tr = Trace();
        RegKeyHolder paramKey;
        if (paramKey.Open(root, paramKeyName.c_str(), KEY_READ) != ERROR_SUCCESS) {
            owner->EnsureParametersAreInRegistry();
            parametersReset.store(false);
            ResetLastParamTime();
            // A running client's values stay: they are no gone client's.
            KeepClients(running);
            if (paramKey.Open(root, paramKeyName.c_str(), KEY_READ) != ERROR_SUCCESS) {
                CTraceFuncCall scope(tr, L"UpdateParams", (L"ParamRegKeyName = " + paramKeyName).c_str());
                DBG_TRACE_Line(tr, L"Failed to open registry key HKLM\\%s to check for new parameters\n",
                               paramKeyName.c_str());
                return false;
            }
        }
        if (parametersReset.exchange(false)) {
            ResetLastParamTime();
            KeepClients(running);
        }
        // Taken before anything is read: no write after the read can carry
        // a millisecond time from before this tick.
        const uint32_t checkTick = timeGetTime();
        uint64_t writeTime = 0;
        TimeComparison times;
        times.force = force;
        if (QueryTimeValue(paramKey.get(), L"WriteTime", writeTime, &times.milliseconds) != ERROR_SUCCESS)
            return false;
        times.lastCheckTick = std::exchange(lastCheckTick, checkTick);
        if (!times.Changed(lastParamWriteTime, writeTime))
            return false;
        CTraceFuncCall scope(tr, L"UpdateParametersFromRegistry");
        DBG_TRACE_Line(tr, L"ParamRegKeyName = %s\n", paramKeyName.c_str());
        DBG_TRACE_Line(tr,
                       L"Receiving new parameters from the registry with timestamp %llu (previous timestamp %llu)...\n",
                       static_cast<unsigned long long>(writeTime), static_cast<unsigned long long>(lastParamWriteTime));
        lastParamWriteTime = writeTime;
        wchar_t name[kValueNameChars];
        for (DWORD index = 0;; ++index) {
            DWORD length = kValueNameChars;
            const LSTATUS result =
                RegEnumKeyExW(paramKey.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (result == ERROR_MORE_DATA)
                continue;
            if (result != ERROR_SUCCESS)
                break;
            CheckComponent(paramKey.get(), name, times);
        }
        DBG_TRACE_Line(tr, L"Done\n");
    }
    if (pendingValues.empty())
        return false;
    owner->OnAsyncUpdateParamsFromRegistry(this);
    return true;
}

void CUpdateParamsFromRegistry::CheckComponent(HKEY paramKey, const wchar_t* componentName,
                                               const TimeComparison& times)
{
    DBG_TRACE* const tr = Trace();
    long componentID = 0;
    const wchar_t* rest = nullptr;
    if (!ParseInteger(componentName, componentID, &rest) || *rest != L'\0' || componentID < kMinComponentID ||
        componentID > kMaxComponentID) {
        DBG_TRACE_Line(tr, L"Component id is out of range (%i)!\n", static_cast<int>(componentID));
        return;
    }
    const auto component = static_cast<int32_t>(componentID);
    RegKeyHolder componentKey;
    // Create access for "Source", which records of the millisecond format lack.
    if (componentKey.Open(paramKey, componentName, KEY_READ | KEY_CREATE_SUB_KEY) != ERROR_SUCCESS) {
        DBG_TRACE_Line(tr, L"Failed to open registry key HKLM\\%s\\%s to check for new parameters\n",
                       paramKeyName.c_str(), componentName);
        return;
    }
    uint64_t writeTime = 0;
    if (QueryTimeValue(componentKey.get(), L"WriteTime", writeTime) != ERROR_SUCCESS)
        return;
    uint64_t& known = componentTimes[component - kMinComponentID];
    if (!times.Changed(known, writeTime))
        return;
    known = writeTime;
    RegKeyHolder timeKey, dataKey, sourceKey;
    if (timeKey.Open(componentKey.get(), L"Time", KEY_READ | KEY_SET_VALUE) != ERROR_SUCCESS ||
        dataKey.Open(componentKey.get(), L"Data", KEY_READ | KEY_SET_VALUE) != ERROR_SUCCESS ||
        sourceKey.Create(componentKey.get(), L"Source", KEY_READ | KEY_SET_VALUE) != ERROR_SUCCESS) {
        DBG_TRACE_Line(tr, L"Failed to  retrieve parameter Time/Data values under registry key HKLM\\%s\\%s\n",
                       paramKeyName.c_str(), componentName);
        return;
    }

    ComponentPass pass;
    pass.component = component;
    pass.dataKey = dataKey.get();
    pass.timeKey = timeKey.get();
    pass.sourceKey = sourceKey.get();
    pass.times = times;
    wchar_t name[kValueNameChars];
    for (DWORD index = 0;;) {
        DWORD length = kValueNameChars;
        uint64_t stamp = 0;
        DWORD size = sizeof(stamp);
        const LSTATUS result = RegEnumValueW(timeKey.get(), index, name, &length, nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(&stamp), &size);
        if (result == ERROR_MORE_DATA) {
            ++index;
            continue;
        }
        if (result != ERROR_SUCCESS)
            break;
        if (TakeValueTime(pass, name, stamp & ~kChangedMark))
            ++index;
    }
    ReadMarkedValues(pass);
}

bool CUpdateParamsFromRegistry::TakeValueTime(ComponentPass& pass, const wchar_t* name, uint64_t time)
{
    ParamValueName parsed;
    if (!ParseParamValueName(name, parsed) || parsed.paramID < kMinParamID || parsed.paramID > kMaxParamID) {
        DBG_TRACE_Line(Trace(), L"Parameter id is out of range (%s)!\n", name);
        return true;
    }
    const auto paramID = static_cast<int32_t>(parsed.paramID);
    std::atomic<uint64_t>& entry = TableEntry(pass.component, paramID);
    const auto markChanged = [&] {
        pass.lowest = paramID < pass.lowest ? paramID : pass.lowest;
        pass.highest = paramID > pass.highest ? paramID : pass.highest;
    };
    if (!parsed.clientText) {
        if (pass.times.Changed(entry.load(std::memory_order_relaxed) & ~kChangedMark, time)) {
            entry.store(time | kChangedMark, std::memory_order_relaxed);
            markChanged();
        }
        return true;
    }
    auto booked = clientTimes.find(parsed.client);
    // A client that runs but whose registration was not there when the
    // clients were checked keeps its values.
    if (booked == clientTimes.end() && CParamSourceIDBase::IsSourceAlive(parsed.clientText))
        booked = clientTimes.try_emplace(parsed.client).first;
    if (booked == clientTimes.end()) {
        // A gone client's value: its plain form applies again.
        DeleteRecordValue(name, {pass.dataKey, pass.sourceKey});
        entry.fetch_or(kChangedMark, std::memory_order_relaxed);
        markChanged();
        return RegDeleteValueW(pass.timeKey, name) != ERROR_SUCCESS;
    }
    // The client's time is kept with the client: in the plain value's entry
    // it made the plain value look changed or not by the order in which the
    // two were enumerated.
    pass.clientHeld.set(static_cast<size_t>(paramID - kMinParamID));
    uint64_t& own = booked->second[pass.component][paramID];
    if (pass.times.Changed(own, time)) {
        own = time;
        ReadParamData(pass.dataKey, name, parsed.client, time, pass.component, paramID, 1);
    }
    return true;
}

void CUpdateParamsFromRegistry::ReadMarkedValues(ComponentPass& pass)
{
    for (int32_t paramID = pass.lowest; paramID <= pass.highest; ++paramID) {
        std::atomic<uint64_t>& entry = TableEntry(pass.component, paramID);
        const uint64_t marked = entry.load(std::memory_order_relaxed);
        if ((marked & kChangedMark) == 0)
            continue;
        const uint64_t time = marked & ~kChangedMark;
        entry.store(time, std::memory_order_relaxed);
        if (pass.clientHeld.test(static_cast<size_t>(paramID - kMinParamID)))
            continue;
        const std::wstring valueName = std::to_wstring(paramID);
        GUID source{};
        DWORD size = sizeof(source);
        if (RegQueryValueExW(pass.sourceKey, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&source),
                             &size) != ERROR_SUCCESS ||
            size != sizeof(source))
            source = GUID{};
        ReadParamData(pass.dataKey, valueName.c_str(), source, time, pass.component, paramID, 0);
    }
}

// Reads one value's data and queues it as a record; on failure nothing is queued. The caller
// already holds the lock taken here, so it must allow the same thread to enter again.
bool CUpdateParamsFromRegistry::ReadParamData(HKEY dataKey, const wchar_t* valueName, const GUID& source,
                                              uint64_t time, int32_t componentID, int32_t paramID,
                                              uint32_t clientValue)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // Most values are a few bytes: one registry call reads them; a larger
    // one is read again into a block of its size.
    uint8_t inlineBytes[kInlineValueBytes];
    DWORD size = sizeof(inlineBytes);
    LSTATUS result = RegQueryValueExW(dataKey, valueName, nullptr, nullptr, inlineBytes, &size);
    // Beyond the limit the value stays unread (ERROR_MORE_DATA).
    const bool large = result == ERROR_MORE_DATA && size <= kMaxValueBytes;
    if (large)
        result = ERROR_SUCCESS;
    std::shared_ptr<uint8_t[]> bytes;
    if (result == ERROR_SUCCESS) {
        // An empty value still gets one byte, so a queued record never has a null data pointer.
        bytes.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
        if (!bytes)
            result = ERROR_NOT_ENOUGH_MEMORY;
        else if (large)
            result = RegQueryValueExW(dataKey, valueName, nullptr, nullptr, bytes.get(), &size);
        else
            std::memcpy(bytes.get(), inlineBytes, size);
    }
    if (result != ERROR_SUCCESS) {
        DBG_TRACE_Line(Trace(), L"Failed to read param data from the registry with error code %i (%s)\n",
                       static_cast<int>(result), GetSystemErrorText(static_cast<DWORD>(result)).c_str());
        return false;
    }
    ParamRecord record;
    record.data = std::move(bytes);
    record.source = source;
    record.time = time;
    record.componentID = componentID;
    record.paramID = paramID;
    record.size = size;
    // Turns the priority round so that a smaller key means earlier: 1100 gives 2147482547, the
    // default 200 gives 2147483447.
    record.priorityKey = INT32_MAX - ParamApplyPriority(componentID, paramID);
    record.clientValue = clientValue;
    AddPendingValue(std::move(record));

    // Removal follows queuing, so a value that could not be read stays in the registry.
    if (componentID == kOneShotComponent && paramID == kOneShotParam) {
        const std::wstring componentKey = paramKeyName + L"\\-1\\";
        for (const wchar_t* subkey : {L"Data", L"Time", L"Source"}) {
            RegKeyHolder key;
            if (key.Open(root, (componentKey + subkey).c_str(), KEY_SET_VALUE) == ERROR_SUCCESS)
                RegDeleteValueW(key.get(), valueName);
        }
    }
    return true;
}

bool CUpdateParamsFromRegistry::ReceiveParamChange(uint32_t timeoutMs, bool pollNow)
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::ReceiveParamChange");
    if (timeoutMs == 0 || pollNow) {
        CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        Unsignal(Event::ParamsReady);
        return UpdateParametersFromRegistry(pollNow);
    }
    const HANDLE waits[] = {GetEvent(Event::ParamCancel), GetEvent(Event::ParamsReady)};
    const CReceiveDeadline deadline(timeoutMs);
    for (;;) {
        Signal(Event::ParamReceiverWaiting);
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, deadline.Remaining());
        Unsignal(Event::ParamReceiverWaiting);
        if (woken != WAIT_OBJECT_0 + 1)
            return false;
        {
            CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
            Unsignal(Event::ParamsReady);
            if (IsSignalled(Event::ParamGate) && UpdateParametersFromRegistry(false))
                return true;
        }
        // Wake-ups that bring nothing (a closed gate, the store's own
        // writes) can come for as long as others write: they end at the
        // time-out like a quiet wait.
        if (deadline.Passed())
            return false;
    }
}
