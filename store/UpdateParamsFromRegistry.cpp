// The receiver's life, its events and its bookkeeping.
#include "store/UpdateParamsFromRegistry.h"

#include "zvdsplib/ByteCodec.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstring>
#include <new>

CUpdateParamsFromRegistry::CUpdateParamsFromRegistry(IUpdateParamsFromRegistryClient* client_)
    : lock(CSharedCriticalSection::Create()), client(client_)
{
    // Fetched before the trace scope opens, since Trace() reads this member.
    if (client)
        client->GetTraceTarget(trace);
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::CUpdateParamsFromRegistry");
    ResetLastParamTime();
    // The loop index is the enum value that GetEvent uses, so an event added before Count gets its
    // handle here.
    for (int i = 0; i < static_cast<int>(Event::Count); ++i)
        events[i].reset(CreateEventW(nullptr, TRUE, i == static_cast<int>(Event::ParamGate), nullptr));
}

CUpdateParamsFromRegistry::~CUpdateParamsFromRegistry()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::~CUpdateParamsFromRegistry");
}

void CUpdateParamsFromRegistry::Create(IUpdateParamsFromRegistryClient* newClient,
                                       CRefPtr<CUpdateParamsFromRegistry>& out)
{
    out = MakeRef<CUpdateParamsFromRegistry>(newClient);
}

uint32_t CUpdateParamsFromRegistry::AddRef()
{
    return static_cast<uint32_t>(InterlockedIncrement(&refCount));
}

uint32_t CUpdateParamsFromRegistry::Release()
{
    const auto count = static_cast<uint32_t>(InterlockedDecrement(&refCount));
    if (count == 0) {
        // SetClient takes the receiver lock, so the client is not swapped under a thread that is
        // using it with the lock held.
        SetClient(nullptr);
        delete this;
    }
    // `count` is a local copy of the decrement's result; after `delete this` no member may be
    // read.
    return count;
}

void CUpdateParamsFromRegistry::SetClient(IUpdateParamsFromRegistryClient* newClient)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    client = newClient;
}

IUpdateParamsFromRegistryClient* CUpdateParamsFromRegistry::GetClient()
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    return client;
}

bool CUpdateParamsFromRegistry::Signal(Event event) const
{
    return SetEvent(GetEvent(event)) != FALSE;
}

bool CUpdateParamsFromRegistry::Unsignal(Event event) const
{
    return ResetEvent(GetEvent(event)) != FALSE;
}

// Polls with a zero time-out. The events are manual-reset, so the test does not consume the
// signal.
bool CUpdateParamsFromRegistry::IsSignalled(Event event) const
{
    return WaitForSingleObject(GetEvent(event), 0) == WAIT_OBJECT_0;
}

// Resetting a manual-reset event clears it for every waiter, so the change is signalled on four
// events that can be reset separately; RefreshKeyNames, for one, resets only A and C.
void CUpdateParamsFromRegistry::OnKeyNamesChanged()
{
    Signal(Event::KeyNamesChanged);
    Signal(Event::KeyNamesChangedA);
    Signal(Event::KeyNamesChangedB);
    Signal(Event::KeyNamesChangedC);
}

void CUpdateParamsFromRegistry::SetParametersReset()
{
    parametersReset.store(true);
}

// A cancel stays signalled until this call clears it, so it must run before a receive that follows
// a cancel. It does not wait for changes itself.
bool CUpdateParamsFromRegistry::StartReceiveConfigChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::StartReceiveConfigChange");
    return Unsignal(Event::ConfigCancel);
}

bool CUpdateParamsFromRegistry::CancelReceiveConfigChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::CancelReceiveConfigChange");
    return Signal(Event::ConfigCancel);
}

bool CUpdateParamsFromRegistry::StartReceiveParamChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::StartReceiveParamChange");
    return Unsignal(Event::ParamCancel);
}

bool CUpdateParamsFromRegistry::CancelReceiveParamChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::CancelReceiveParamChange");
    return Signal(Event::ParamCancel);
}

bool CUpdateParamsFromRegistry::StartReceiveStateChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::StartReceiveStateChange");
    return Unsignal(Event::StateCancel);
}

bool CUpdateParamsFromRegistry::CancelReceiveStateChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::CancelReceiveStateChange");
    return Signal(Event::StateCancel);
}

// Works the other way round from the three pairs above: DataEnable is set to start and reset to
// cancel, and it is created unsignalled.
bool CUpdateParamsFromRegistry::StartReceiveDataChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::StartReceiveDataChange");
    return Signal(Event::DataEnable);
}

bool CUpdateParamsFromRegistry::CancelReceiveDataChange()
{
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::CancelReceiveDataChange");
    return Unsignal(Event::DataEnable);
}

void CUpdateParamsFromRegistry::ResetLastParamTime()
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::ResetLastParamTime");
    lastParamWriteTime = 0;
    std::memset(componentTimes, 0, sizeof(componentTimes));
    // The entries are cleared one by one because RecordOwnParamWrite stores into them without the
    // lock; a write made meanwhile may land before or after its entry is zeroed.
    for (auto& row : paramTimes) {
        for (auto& entry : row)
            entry.store(0, std::memory_order_relaxed);
    }
    clientTimes.clear();
}

bool CUpdateParamsFromRegistry::RefreshKeyNames(bool withParamKey)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // The client fills the receiver's own members, so the names tested below are those of this
    // call.
    const bool all =
        client && client->GetRegKeyNames(&root, ioConfigKeyName, userProfileKeyName, paramKeyName, configKeyName);
    // The configuration watch needs no parameter key: a content type without
    // a preset has none, and another process may switch it back.
    const bool configNamed = client && !ioConfigKeyName.empty() && !userProfileKeyName.empty() &&
                             !configKeyName.empty();
    // If only the parameter key name is missing, the call fails with `withParamKey` and succeeds
    // without it. On failure the two events are reset, so that a later OnKeyNamesChanged can be
    // told from an earlier one.
    if (!all && (withParamKey || !configNamed)) {
        Unsignal(Event::KeyNamesChangedA);
        Unsignal(Event::KeyNamesChangedC);
        return false;
    }
    return true;
}

bool CUpdateParamsFromRegistry::InTable(int32_t componentID, int32_t paramID)
{
    return componentID >= kMinComponentID && componentID <= kMaxComponentID && paramID >= kMinParamID &&
           paramID <= kMaxParamID;
}

// Does no range check, so InTable must have accepted the ids. The minimum ids shift to zero:
// component -1 with parameter -64 is [0][0], component 0 with parameter 0 is [1][64].
std::atomic<uint64_t>& CUpdateParamsFromRegistry::TableEntry(int32_t componentID, int32_t paramID)
{
    return paramTimes[componentID - kMinComponentID][paramID - kMinParamID];
}

bool CUpdateParamsFromRegistry::RecordOwnParamWrite(int32_t componentID, int32_t paramID, uint64_t time)
{
    if (!InTable(componentID, paramID))
        return false;
    // Relaxed order is enough, as the entry stands alone and no other data is published through
    // it.
    TableEntry(componentID, paramID).store(time, std::memory_order_relaxed);
    return true;
}

uint64_t CUpdateParamsFromRegistry::GetParamWriteTime(int32_t componentID, int32_t paramID) const
{
    if (!InTable(componentID, paramID))
        return 0;
    // Repeats TableEntry's index arithmetic, because that method is not const; change both
    // together.
    return paramTimes[componentID - kMinComponentID][paramID - kMinParamID].load(std::memory_order_relaxed);
}

// Takes no lock itself, though CopyPendingValues reads the same map under it. Priority 10 gives
// key 0x7FFFFFF5, which sorts before priority 5 with 0x7FFFFFFA.
void CUpdateParamsFromRegistry::AddPendingValue(ParamRecord record)
{
    pendingValues[record.priorityKey].push_back(std::move(record));
}

// The copied records share their value bytes through shared_ptr, so they stay valid when the
// receiver's own map changes.
CUpdateParamsFromRegistry::PendingValues CUpdateParamsFromRegistry::CopyPendingValues()
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    return pendingValues;
}

void CUpdateParamsFromRegistry::TakeConfigChanges(ConfigValues& values, ConfigChanges& taken)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // Values and flags are taken and the flags cleared under one hold of the lock, so a change
    // recorded under it is neither lost nor reported twice. The values themselves stay.
    values = config;
    taken = changes;
    changes = ConfigChanges{};
}

// Compares raw bytes, which is not the order of the printed form, but it is consistent, and that
// is what the map and set need.
bool CUpdateParamsFromRegistry::GuidLess::operator()(const GUID& a, const GUID& b) const
{
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

bool CUpdateParamsFromRegistry::ReceiveDataChange()
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    CTraceFuncCall scope(Trace(), L"CUpdateParamsFromRegistry::ReceiveDataChange");
    if (dataChanges.empty())
        return false;
    // Key, size and bytes of each block.
    constexpr uint32_t kHeaderBytes = 12;
    // Blocks of 5 and 10 bytes need 17 + 22 = 39 bytes. The sizes pass and the writing pass see
    // the same queue because the lock is held throughout.
    uint64_t total = 0;
    for (const auto& [key, block] : dataChanges)
        total += kHeaderBytes + block.size;
    std::shared_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[total]);
    // False here too, with the queue and the previous export left as they were.
    if (!buffer)
        return false;
    uint8_t* cursor = buffer.get();
    for (const auto& [key, block] : dataChanges) {
        WriteUInt64(key, cursor);
        WriteUInt32(block.size, cursor);
        WriteBytes(block.bytes.get(), cursor, static_cast<int>(block.size));
    }
    // Replaces the previous export, so a pointer that GetDataChange gave out earlier is no longer
    // valid. The queue is cleared only once its content is held here.
    dataChangeBuffer = std::move(buffer);
    dataChangeBytes = static_cast<uint32_t>(total);
    dataChangeCount = static_cast<uint32_t>(dataChanges.size());
    dataChanges.clear();
    return true;
}

// The pointer leads into the receiver's own buffer and must not be freed. Null arguments are
// skipped; before the first successful ReceiveDataChange the results are null, 0 and 0.
void CUpdateParamsFromRegistry::GetDataChange(const uint8_t** data, uint32_t* size, uint32_t* count)
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    if (data)
        *data = dataChangeBuffer.get();
    if (size)
        *size = dataChangeBytes;
    if (count)
        *count = dataChangeCount;
}

// The handle is borrowed: the guard does not close it, so it must outlive the guard.
CEventResetGuard::CEventResetGuard(HANDLE event_) : event(event_)
{
    ResetEvent(event);
}

// Sets the event on every way out of the scope, whatever its state was before the guard.
CEventResetGuard::~CEventResetGuard()
{
    SetEvent(event);
}
