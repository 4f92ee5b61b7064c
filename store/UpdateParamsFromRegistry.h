// The receiving side of one store: it learns of the changes other processes
// make to the store's registry tree and hands new values to the store.
//
// Lock order: the receiver lock, then the store's lock (GetCSLock), then the
// store's global mutex. Waits on events never hold the receiver lock. The
// store calls in while it holds its own lock only through the members that
// take no receiver lock: OnKeyNamesChanged, SetParametersReset,
// RecordOwnParamWrite and the getters (UpdateEngine and its kin).
#pragma once

#include <windows.h>

#include "ZVAPOCOMAPI.h"
#include "store/UpdateParamsFromRegistryClient.h"
#include "zvdsplib/TraceFuncCallTarget.h"
#include "zvdsplib/UniqueHandle.h"
#include "zvdsplib/cs"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAPOPresetFileBase;
class CReceiverKeyWatch;

// The registry-watching base of the receiver.
class CUpdateFromRegistry {};

class CUpdateParamsFromRegistry : public CUpdateFromRegistry {
public:
    // The ids a receiver keeps write times for.
    static constexpr int kMinComponentID = -1;
    static constexpr int kMaxComponentID = 31;
    static constexpr int kMinParamID = -64;
    static constexpr int kMaxParamID = 256;
    static constexpr int kComponentRows = kMaxComponentID - kMinComponentID + 1;
    static constexpr int kParamColumns = kMaxParamID - kMinParamID + 1;
    // Values longer than this are not read.
    static constexpr uint32_t kMaxValueBytes = 65536;

    // The receiver's events, all manual-reset and unnamed.
    enum class Event : int {
        ParamGate,  // created signalled: parameters may be read
        StateCancel,
        StateNotification,
        KeyNamesChangedA,
        StateInternal,
        ConfigCancel,
        ConfigNotification,
        ParamsPending,
        ConfigDelivered,
        KeyNamesChanged,
        ConfigReceiverWaiting,
        ParamCancel,
        ParamsReady,
        KeyNamesChangedB,
        ParamReceiverWaiting,
        DataEnable,
        Reserved1,
        Reserved2,
        KeyNamesChangedC,
        Count
    };

    // One value read from the registry.
    struct ParamRecord {
        std::shared_ptr<const uint8_t[]> data;
        GUID source{};
        uint64_t time = 0;
        int32_t componentID = 0;
        int32_t paramID = 0;
        uint32_t size = 0;
        // 0x7FFFFFFF - apply priority, so the highest priority sorts first.
        int32_t priorityKey = 0;
        // 1 when the value was stored under a client-qualified name.
        uint32_t clientValue = 0;
    };
    // Pending values by priority key, each list in reading order.
    using PendingValues = std::map<int32_t, std::vector<ParamRecord>>;

    // The configuration values last seen on the configuration key, and the
    // alias lists of the profiles and content types (pairs of lines).
    struct ConfigValues {
        std::wstring engineName;
        _ZVAPOCOMAPI_EngineConfig engineConfig{};
        std::wstring ioConfig;
        std::wstring userProfiles;
        std::wstring userProfile;
        std::wstring contentTypes;
        std::wstring contentType;
        std::wstring detectedContentType;
    };
    // Which of them changed since the change export last reported them.
    struct ConfigChanges {
        bool any = false;
        bool engineName = false;
        bool engineConfig = false;
        bool ioConfig = false;
        bool userProfiles = false;
        bool userProfile = false;
        bool contentTypes = false;
        bool contentType = false;
        bool detectedContentType = false;
    };

    // Takes the client's trace target; the client is not owned.
    explicit CUpdateParamsFromRegistry(IUpdateParamsFromRegistryClient* client);
    virtual ~CUpdateParamsFromRegistry();

    CUpdateParamsFromRegistry(const CUpdateParamsFromRegistry&) = delete;
    CUpdateParamsFromRegistry& operator=(const CUpdateParamsFromRegistry&) = delete;

    // A receiver for `client`, handed out with the reference it starts with.
    static void Create(IUpdateParamsFromRegistryClient* client, CRefPtr<CUpdateParamsFromRegistry>& out);

    uint32_t AddRef();
    // The last release detaches the client before the receiver goes.
    uint32_t Release();

    // Null detaches: a receiver still referenced elsewhere then never calls
    // into a store that is gone.
    void SetClient(IUpdateParamsFromRegistryClient* newClient);
    IUpdateParamsFromRegistryClient* GetClient();

    HANDLE GetEvent(Event event) const { return events[static_cast<int>(event)].get(); }

    // The store's engine or key names changed: a waiting configuration
    // receive re-arms its notifications on the new keys.
    void OnKeyNamesChanged();
    // The store has reset its parameter tree: the next parameter check
    // forgets every write time and reads the whole tree.
    void SetParametersReset();

    // Each returns whether the event call succeeded.
    bool StartReceiveConfigChange();
    bool CancelReceiveConfigChange();
    bool StartReceiveParamChange();
    bool CancelReceiveParamChange();
    bool StartReceiveStateChange();
    bool CancelReceiveStateChange();
    bool StartReceiveDataChange();
    bool CancelReceiveDataChange();

    // Waits at most `timeoutMs` (and a settle time) for a configuration
    // change by another process, however many writes come meanwhile; with a
    // time-out of 0 or `pollNow` it checks once (forced with `pollNow`:
    // every present value counts as changed). While it waits, parameter
    // writes make the parameter receive read. A call after one that reported
    // a change lets the parameter receive read the whole tree again.
    bool ReceiveConfigChange(uint32_t timeoutMs, bool pollNow);
    // Waits at most `timeoutMs` for new parameter values, which are then
    // pending; with a time-out of 0 or `pollNow` it checks once (forced
    // with `pollNow`: every value of the tree).
    bool ReceiveParamChange(uint32_t timeoutMs, bool pollNow);
    // Serialises the data-change queue for the data export; false when it
    // is empty.
    bool ReceiveDataChange();
    // Configuration and parameter changes in one wait of its own.
    bool ReceiveStateChange(uint32_t timeoutMs);

    // The checks behind the receive operations; true when they found a
    // change (UpdateParametersFromRegistry: when values are pending).
    bool UpdateConfig(bool force);
    bool UpdateParametersFromRegistry(bool force);
    // UpdateConfig, and on a change the client's hook and a key-name refresh.
    bool UpdateConfigWithHook(bool force);
    // Both checks in turn, under the receiver lock; true when either found
    // a change.
    bool UpdateConfigAndParameters(bool force, bool& configChanged, bool& paramsChanged);

    // Forgets every parameter write time and the clients' bookkeeping, so
    // that the next parameter check reads everything again.
    void ResetLastParamTime();
    // Copies the root and the key names from the client; false (and key
    // names changed A and C reset) without a client or names. Without
    // `withParamKey` the names the configuration watch needs suffice.
    bool RefreshKeyNames(bool withParamKey = true);

    // Reads one value of a component's "Data" key and queues it by its
    // apply priority; false when it cannot be read.
    bool ReadParamData(HKEY dataKey, const wchar_t* valueName, const GUID& source, uint64_t time,
                       int32_t componentID, int32_t paramID, uint32_t clientValue);

    // Getters of the control API: each reads under the store's
    // configuration key and sets the store's property. The caller holds the
    // store's lock; of the receiver's own state only the engine getter's
    // mark is touched.
    // The forced engine while its enforcer lives; once it is gone, a store
    // that followed it goes back to the engine of its preset.
    void UpdateEngine(CAPOPresetFileBase* store);
    // The forced I/O configuration while its enforcer lives, else the one
    // the endpoint's device properties give; written to "IOConfig".
    // `graduallyMute` lets the store mute before a new configuration is set.
    void UpdateIOConfig(CAPOPresetFileBase* store, bool graduallyMute);
    void UpdateUserProfile(CAPOPresetFileBase* store);
    void UpdateContentType(CAPOPresetFileBase* store);
    void UpdateDetectedContentType(CAPOPresetFileBase* store);

    // Records the time of the store's own write of a parameter, so that the
    // write is not taken for another process's change; false (and nothing
    // recorded) for ids outside the table.
    bool RecordOwnParamWrite(int32_t componentID, int32_t paramID, uint64_t time);
    // The time recorded for a parameter; 0 outside the table.
    uint64_t GetParamWriteTime(int32_t componentID, int32_t paramID) const;

    void AddPendingValue(ParamRecord record);
    // For the client while the receiver hands it the values (it holds the
    // receiver lock then).
    const PendingValues& GetPendingValues() const { return pendingValues; }
    // For the change exports, before they take the store's lock.
    PendingValues CopyPendingValues();
    // The configuration values with their change flags; the flags are
    // cleared. For the change exports, before they take the store's lock.
    void TakeConfigChanges(ConfigValues& values, ConfigChanges& changes);
    // What the last successful ReceiveDataChange serialised: per block its
    // 8-byte key, its u32 size and its bytes.
    void GetDataChange(const uint8_t** data, uint32_t* size, uint32_t* count);

private:
    // Set while the store runs an engine that another endpoint forced;
    // under the store's lock, like the getter that sets it.
    bool followsForcedEngine = false;

    // Lets tests fill the data-change queue, which nothing of the library fills.
    friend struct UpdateParamsFromRegistryTestAccess;

    // Writes come in bursts: a notification is read this long after it fired.
    static constexpr DWORD kSettleMs = 20;
    // A notification that could not be armed is tried again after this long.
    static constexpr DWORD kArmRetryMs = 500;

    struct DataBlock {
        uint32_t size = 0;
        std::shared_ptr<const uint8_t[]> bytes;
    };
    struct GuidLess {
        bool operator()(const GUID& a, const GUID& b) const;
    };
    // A running client's own write times: component -> parameter -> time.
    using ClientTimes = std::map<int32_t, std::map<int32_t, uint64_t>>;
    using ClientSet = std::set<GUID, GuidLess>;

    static bool InTable(int32_t componentID, int32_t paramID);
    DBG_TRACE* Trace() const { return TraceOf(trace.get()); }
    bool Signal(Event event) const;
    bool Unsignal(Event event) const;
    bool IsSignalled(Event event) const;
    std::atomic<uint64_t>& TableEntry(int32_t componentID, int32_t paramID);

    // The start of each pass of a waiting receive: the key names refreshed
    // (without them it waits for `keyNamesChanged`), the keys opened anew
    // when they changed (`opened`) and armed on `notification`.
    enum class WatchStep { Armed, Again, Stop };
    WatchStep PrepareWatch(CReceiverKeyWatch& watch, Event cancel, Event keyNamesChanged, Event notification,
                           uint32_t timeoutMs, bool& opened);

    // The caller took the change the configuration receive reported last:
    // the parameters are read again, all of them.
    void AcknowledgeConfigDelivery();

    // How a parameter check tells a write time read from the one it knows.
    struct TimeComparison {
        bool force = false;
        // A millisecond time names a clock tick of 5 ms or more: a write in
        // the tick of the last check's read may have followed that read
        // under the same time, so from that tick on an equal time proves
        // nothing.
        bool milliseconds = false;
        uint32_t lastCheckTick = 0;

        bool Changed(uint64_t known, uint64_t time) const;
    };
    // One component's "Time" values, as a parameter check walks them.
    struct ComponentPass {
        int32_t component = 0;
        HKEY dataKey = nullptr;
        HKEY timeKey = nullptr;
        HKEY sourceKey = nullptr;
        TimeComparison times;
        // The range of the plain values marked changed.
        int32_t lowest = INT32_MAX;
        int32_t highest = INT32_MIN;
        // Ids with a running client's value, which stands in for the plain one.
        std::bitset<kParamColumns> clientHeld;
    };

    // UpdateParametersFromRegistry's steps.
    ClientSet CheckClients();
    void KeepClients(const ClientSet& running);
    void CheckComponent(HKEY paramKey, const wchar_t* componentName, const TimeComparison& times);
    // Compares one "Time" value with what the receiver knows of it: a
    // running client's value is read at once, a plain one marked. False when
    // the value was deleted (a gone client's), which moves the next one to
    // its index.
    bool TakeValueTime(ComponentPass& pass, const wchar_t* name, uint64_t time);
    // Reads the plain values the pass marked, in id order, but for those a
    // client's value stands in for.
    void ReadMarkedValues(ComponentPass& pass);

    CSharedCSPtr lock;
    volatile LONG refCount = 1;
    IUpdateParamsFromRegistryClient* client;
    CRefPtr<ITraceFuncCallTarget> trace;

    ConfigValues config;
    ConfigChanges changes;
    std::atomic<bool> parametersReset{false};
    uint64_t lastConfigWriteTime = 0;
    uint64_t lastParamWriteTime = 0;
    // When the last parameter check began to read (millisecond format).
    uint32_t lastCheckTick = 0;
    uint64_t componentTimes[kComponentRows] = {};
    // The plain values' times; a client-qualified value's time is kept with
    // its client. Written without a lock by the store's own writes, one
    // 64-bit store per entry; the top bit marks a value found changed and
    // not yet read.
    std::atomic<uint64_t> paramTimes[kComponentRows][kParamColumns] = {};
    PendingValues pendingValues;

    std::map<uint64_t, DataBlock> dataChanges;
    uint32_t dataChangeBytes = 0;
    uint32_t dataChangeCount = 0;
    std::shared_ptr<uint8_t[]> dataChangeBuffer;

    std::map<GUID, ClientTimes, GuidLess> clientTimes;

    HKEY root = nullptr;
    std::wstring paramKeyName;
    std::wstring ioConfigKeyName;
    std::wstring userProfileKeyName;
    std::wstring configKeyName;

    UniqueHandleNull events[static_cast<int>(Event::Count)];
};

// Resets an event for as long as it lives and sets it when it goes.
class CEventResetGuard {
public:
    explicit CEventResetGuard(HANDLE event);
    ~CEventResetGuard();
    CEventResetGuard(const CEventResetGuard&) = delete;
    CEventResetGuard& operator=(const CEventResetGuard&) = delete;

private:
    HANDLE event;
};
