// The receiving side of one store: it learns of the changes other processes
// make to the store's registry tree and hands new values to the store.
#pragma once

#include <windows.h>

#include "store/UpdateParamsFromRegistryClient.h"
#include "zvdsplib/cs"
#include "zvdsplib/TraceFuncCallTarget.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CAPOPresetFileBase;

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

    // Takes the client's trace target; the client is not owned.
    explicit CUpdateParamsFromRegistry(IUpdateParamsFromRegistryClient* client);
    virtual ~CUpdateParamsFromRegistry();

    CUpdateParamsFromRegistry(const CUpdateParamsFromRegistry&) = delete;
    CUpdateParamsFromRegistry& operator=(const CUpdateParamsFromRegistry&) = delete;

    uint32_t AddRef();
    // The last release detaches the client before the receiver goes.
    uint32_t Release();

    // Null detaches: a receiver still referenced elsewhere then never calls
    // into a store that is gone.
    void SetClient(IUpdateParamsFromRegistryClient* newClient);
    IUpdateParamsFromRegistryClient* GetClient();

    // Records the time of the store's own write of a parameter, so that the
    // write is not taken for another process's change; false (and nothing
    // recorded) for ids outside the table.
    bool RecordOwnParamWrite(int32_t componentID, int32_t paramID, uint64_t time);
    // The time recorded for a parameter; 0 outside the table.
    uint64_t GetParamWriteTime(int32_t componentID, int32_t paramID) const;

    void AddPendingValue(ParamRecord record);
    const PendingValues& GetPendingValues() const { return pendingValues; }

    // Determines the store's I/O configuration from its endpoint's device
    // properties and sets it.
    void UpdateIOConfig(CAPOPresetFileBase* store, bool graduallyMute);
    // The store's key names changed: blocked receives open their keys anew.
    void OnKeyNamesChanged();
    // The store reset its parameter tree: the next update reads it all anew.
    void SetParametersReset();

private:
    static bool InTable(int32_t componentID, int32_t paramID);

    CSharedCSPtr lock;
    volatile LONG refCount = 1;
    IUpdateParamsFromRegistryClient* client;
    CRefPtr<ITraceFuncCallTarget> trace;
    // Written without a lock, one 64-bit store per entry; the top bit marks
    // a value found changed and not yet read.
    std::atomic<uint64_t> paramTimes[kComponentRows][kParamColumns] = {};
    PendingValues pendingValues;
    bool parametersReset = false;
};
