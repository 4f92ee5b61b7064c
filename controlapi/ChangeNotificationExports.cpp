// The change notification exports: a listening thread of the caller waits
// in the endpoint's change receiver for what other processes change, and
// gets it in buffers that the endpoint owns; received configuration values
// are applied to the endpoint so that it follows.
#include "ZVAPOCOMAPI.h"

#include "controlapi/EndpointContext.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/UserParameterExports.h"
#include "store/AppliedFromRegistry.h"

#include <cstring>
#include <new>
#include <string>

namespace {
using Endpoint = ZVAPOCOMAPI_EndpointContext;
using Receiver = CUpdateParamsFromRegistry;

// Goes into the channel field of each record built below.
constexpr int32_t kAllChannels = -1;

// Start and Cancel: one event operation of the receiver, in the export's
// scope and under the endpoint's lock.
int RunEventExport(void* epHandle, const wchar_t* name, bool (Receiver::*operation)())
{
    // `operation` is a Start or Cancel method of the receiver, passed as a member pointer so that
    // six exports share this body. A dead handle, an endpoint without a receiver and a failed
    // operation all give 0.
    return RunExport<Endpoint>(epHandle, 0, name, NoFurtherArgs, [&](Endpoint& endpoint, DBG_TRACE*) {
        CRefPtr<Receiver> receiver;
        endpoint.GetUpdateParamsFromRegistry(receiver);
        return receiver && (receiver.get()->*operation)() ? 1 : 0;
    });
}

// A value of the configuration buffer: its byte count, then its bytes.
void AppendValue(std::vector<uint8_t>& values, const void* bytes, uint32_t size)
{
    const auto* begin = static_cast<const uint8_t*>(bytes);
    // The count is written byte by byte, lowest first: a size of 260 (0x104) becomes 04 01 00 00,
    // and the 260 bytes of the value follow.
    const uint8_t count[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    values.insert(values.end(), count, count + 4);
    values.insert(values.end(), begin, begin + size);
}

// The two buffers grow in step, so a reader pairs the n-th line of the names with the n-th value.
// The byte count includes the terminating null: "SFX" counts (3 + 1) * 2 = 8 bytes, an empty text
// 2.
void AppendText(Endpoint& endpoint, const wchar_t* item, const std::wstring& text)
{
    endpoint.ConfigChangeNames += item;
    endpoint.ConfigChangeNames += L'\n';
    AppendValue(endpoint.ConfigChangeValues, text.c_str(),
                static_cast<uint32_t>((text.size() + 1) * sizeof(wchar_t)));
}

// The changed items in their fixed order, each appended to the buffers and
// set into the endpoint's own property, whose handlers run here. Values
// read from the registry are not written back to it by those handlers, by
// whichever item's handlers they are reached: applying the I/O
// configuration re-registers the engine's handlers, which write the engine.
void ApplyConfigChanges(Endpoint& endpoint, const Receiver::ConfigValues& received,
                        const Receiver::ConfigChanges& changed)
{
    const CAppliedFromRegistry engine(endpoint, CAppliedFromRegistry::Value::Engine, received.engineName);
    const CAppliedFromRegistry ioConfig(endpoint, CAppliedFromRegistry::Value::IOConfig, received.ioConfig);
    endpoint.ConfigChangeNames.clear();
    endpoint.ConfigChangeValues.clear();
    if (changed.engineName) {
        AppendText(endpoint, L"EngineName", received.engineName);
        endpoint.EngineShortName.set(received.engineName);
    }
    if (changed.engineConfig) {
        endpoint.ConfigChangeNames += L"EngineConfig\n";
        AppendValue(endpoint.ConfigChangeValues, &received.engineConfig, sizeof(received.engineConfig));
        endpoint.EngineConfig.set(received.engineConfig);
    }
    if (changed.ioConfig) {
        AppendText(endpoint, L"IOConfig", received.ioConfig);
        endpoint.IOConfigName.set(received.ioConfig);
    }
    if (changed.userProfiles) {
        AppendText(endpoint, L"UserProfiles", received.userProfiles);
        endpoint.UserProfileNames.set(received.userProfiles);
    }
    if (changed.userProfile) {
        AppendText(endpoint, L"UserProfile", received.userProfile);
        endpoint.UserProfileName.set(received.userProfile);
    }
    if (changed.contentTypes) {
        AppendText(endpoint, L"ContentTypes", received.contentTypes);
        endpoint.ContentTypeNames.set(received.contentTypes);
    }
    if (changed.contentType) {
        AppendText(endpoint, L"ContentType", received.contentType);
        endpoint.ContentTypeName.set(received.contentType);
    }
    if (changed.detectedContentType) {
        AppendText(endpoint, L"DetectedContentType", received.detectedContentType);
        endpoint.DetectedContentTypeName.set(received.detectedContentType);
    }
}

// The records of the values the receiver queued, in its order: a header of
// the form given, then the value's bytes.
template <class Header, class FillUser>
bool BuildParamRecords(Endpoint& endpoint, const Receiver::PendingValues& pending, FillUser&& fillUser)
{
    // The first pass only measures. It adds up in 64 bits, so that the sum does not wrap before it
    // is compared with the 32-bit limit. Two records with 8 and 0 bytes of data need 2 *
    // sizeof(Header) + 8 bytes.
    uint64_t total = 0;
    uint32_t count = 0;
    for (const auto& [priority, records] : pending)
        for (const Receiver::ParamRecord& record : records) {
            total += sizeof(Header) + record.size;
            ++count;
        }
    // The size goes out as 32 bits: a larger block is not even allocated.
    if (total > UINT32_MAX)
        return false;
    // With nothing queued the buffer stays null, and the function still succeeds with a size and a
    // count of 0.
    std::shared_ptr<uint8_t[]> buffer;
    if (total > 0) {
        buffer.reset(new (std::nothrow) uint8_t[total]);
        if (!buffer)
            return false;
    }
    // The second pass writes exactly what the first one measured. That holds because `pending` is
    // the caller's own copy and does not change between the two.
    uint8_t* out = buffer.get();
    for (const auto& [priority, records] : pending)
        for (const Receiver::ParamRecord& record : records) {
            // Filled as a local and then copied: the data may have any length, so the next header
            // can start at an address that is not aligned for its type. Whoever reads the block
            // needs the same care. The braces zero the fields that are not set below.
            Header header{};
            std::memcpy(header.sourceId, &record.source, sizeof(header.sourceId));
            header.time = record.time;
            header.componentId = record.componentID;
            header.paramId = record.paramID;
            header.channel = kAllChannels;
            header.dataSize = record.size;
            header.clientValue = record.clientValue;
            // Called after the common fields are set, so the extended form can add its own.
            fillUser(header, record);
            std::memcpy(out, &header, sizeof(header));
            out += sizeof(header);
            // A record without data is a header alone. Its data pointer may be null, which memcpy
            // must not be given even for 0 bytes.
            if (record.size > 0)
                std::memcpy(out, record.data.get(), record.size);
            out += record.size;
        }
    // Stored only once the block is complete: a failure above leaves the endpoint's previous
    // records, size and count as they were.
    endpoint.ParamChangeRecords = std::move(buffer);
    endpoint.ParamChangeRecordsSize = static_cast<uint32_t>(total);
    endpoint.ParamChangeRecordCount = count;
    return true;
}

// The receive of parameter changes in either record form. The plain form
// clears its outputs first and, when asked to poll, does not wait for
// another receive to end.
template <class Header, class FillUser>
int ReceiveParams(void* epHandle, const unsigned char** records, unsigned int* recordsSize, unsigned int* recordCount,
                  unsigned int timeoutMs, int pollNow, bool tryLockOnPoll, FillUser&& fillUser)
{
    return RunCatching<Endpoint>(epHandle, 0, [&] {
        CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
        if (!endpoint || !records || !recordsSize || !recordCount)
            return 0;
        CCriticalSectionLock receiveLock(endpoint->ReceiveLock(Endpoint::kParamReceive), tryLockOnPoll && pollNow,
                                         ZV_CS_FILE, ZV_CS_LINE);
        if (!receiveLock.IsLocked())
            return 0;
        CRefPtr<Receiver> receiver;
        endpoint->GetUpdateParamsFromRegistry(receiver);
        if (!receiver || !receiver->ReceiveParamChange(timeoutMs, pollNow != 0))
            return 0;
        // Taken before the store's lock, which the receiver takes after its own.
        const Receiver::PendingValues pending = receiver->CopyPendingValues();
        CCriticalSectionLock lock(endpoint->ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        if (!BuildParamRecords<Header>(*endpoint, pending,
                                       [&](Header& header, const Receiver::ParamRecord& record) {
                                           fillUser(*endpoint, header, record);
                                       }))
            return 0;
        *records = endpoint->ParamChangeRecords.get();
        *recordsSize = endpoint->ParamChangeRecordsSize;
        *recordCount = endpoint->ParamChangeRecordCount;
        return 1;
    });
}
}  // namespace

extern "C" int ZVAPOCOMAPI_StartReceiveConfigChange(void* epHandle)
{
    return RunEventExport(epHandle, L"ZVAPOCOMAPI_StartReceiveConfigChange", &Receiver::StartReceiveConfigChange);
}

extern "C" int ZVAPOCOMAPI_CancelReceiveConfigChange(void* epHandle)
{
    return RunEventExport(epHandle, L"ZVAPOCOMAPI_CancelReceiveConfigChange", &Receiver::CancelReceiveConfigChange);
}

extern "C" int ZVAPOCOMAPI_StartReceiveParamChange(void* epHandle)
{
    return RunEventExport(epHandle, L"ZVAPOCOMAPI_StartReceiveParamChange", &Receiver::StartReceiveParamChange);
}

extern "C" int ZVAPOCOMAPI_CancelReceiveParamChange(void* epHandle)
{
    return RunEventExport(epHandle, L"ZVAPOCOMAPI_CancelReceiveParamChange", &Receiver::CancelReceiveParamChange);
}

extern "C" int ZVAPOCOMAPI_StartReceiveDataChange(void* epHandle)
{
    return RunEventExport(epHandle, L"ZVAPOCOMAPI_StartReceiveDataChange", &Receiver::StartReceiveDataChange);
}

extern "C" int ZVAPOCOMAPI_CancelReceiveDataChange(void* epHandle)
{
    return RunEventExport(epHandle, L"ZVAPOCOMAPI_CancelReceiveDataChange", &Receiver::CancelReceiveDataChange);
}

extern "C" int ZVAPOCOMAPI_StartReceiveStateChange(void* epHandle)
{
    return RunExport<Endpoint>(epHandle, 0, L"ZVAPOCOMAPI_StartReceiveStateChange", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) {
                                   // Both results are taken before they are combined, so a failed
                                   // config start does not keep the parameter start from running.
                                   // 1 means that at least one started, not that both did. The
                                   // inner exports take the endpoint's lock again, so it must
                                   // allow re-entry by the same thread.
                                   const int config = ZVAPOCOMAPI_StartReceiveConfigChange(epHandle);
                                   const int params = ZVAPOCOMAPI_StartReceiveParamChange(epHandle);
                                   return config || params ? 1 : 0;
                               });
}

extern "C" int ZVAPOCOMAPI_CancelReceiveStateChange(void* epHandle)
{
    return RunExport<Endpoint>(epHandle, 0, L"ZVAPOCOMAPI_CancelReceiveStateChange", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) {
                                   // Both cancels run whatever the first one returns; otherwise a
                                   // listener could be left waiting for parameter changes.
                                   const int config = ZVAPOCOMAPI_CancelReceiveConfigChange(epHandle);
                                   const int params = ZVAPOCOMAPI_CancelReceiveParamChange(epHandle);
                                   return config || params ? 1 : 0;
                               });
}

extern "C" int ZVAPOCOMAPI_ReceiveConfigChange(void* epHandle, const wchar_t** names, const unsigned char** values,
                                               unsigned int* valuesSize, unsigned int timeoutMs, int pollNow)
{
    return RunCatching<Endpoint>(epHandle, 0, [&] {
        if (names)
            *names = nullptr;
        if (values)
            *values = nullptr;
        if (valuesSize)
            *valuesSize = 0;
        CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
        if (!endpoint || !names || !values || !valuesSize)
            return 0;
        CCriticalSectionLock receiveLock(endpoint->ReceiveLock(Endpoint::kConfigReceive), false, ZV_CS_FILE, ZV_CS_LINE);
        CRefPtr<Receiver> receiver;
        endpoint->GetUpdateParamsFromRegistry(receiver);
        if (!receiver || !receiver->ReceiveConfigChange(timeoutMs, pollNow != 0))
            return 0;
        // Taken before the store's lock, which the receiver takes after its own.
        Receiver::ConfigValues received;
        Receiver::ConfigChanges changed;
        receiver->TakeConfigChanges(received, changed);
        CCriticalSectionLock lock(endpoint->ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        ApplyConfigChanges(*endpoint, received, changed);
        *names = endpoint->ConfigChangeNames.c_str();
        *values = endpoint->ConfigChangeValues.data();
        *valuesSize = static_cast<unsigned int>(endpoint->ConfigChangeValues.size());
        return 1;
    });
}

extern "C" int ZVAPOCOMAPI_ReceiveParamChange(void* epHandle, const unsigned char** records, unsigned int* recordsSize,
                                              unsigned int* recordCount, unsigned int timeoutMs, int pollNow)
{
    if (records)
        *records = nullptr;
    if (recordsSize)
        *recordsSize = 0;
    if (recordCount)
        *recordCount = 0;
    // The plain header has no user fields, hence the empty filler. `true` lets a poll give up when
    // another parameter receive is running.
    return ReceiveParams<_ZVAPOCOMAPI_ParamChangeRecord>(
        epHandle, records, recordsSize, recordCount, timeoutMs, pollNow, true,
        [](Endpoint&, _ZVAPOCOMAPI_ParamChangeRecord&, const Receiver::ParamRecord&) {});
}

extern "C" int ZVAPOCOMAPI_ReceiveParamChangeEx(void* epHandle, const unsigned char** records,
                                                unsigned int* recordsSize, unsigned int* recordCount,
                                                unsigned int timeoutMs, int pollNow)
{
    // With `false` a poll waits for a running parameter receive to end. The outputs are written on
    // success only, so the caller has to check the result before using them.
    return ReceiveParams<_ZVAPOCOMAPI_ParamChangeRecordEx>(
        epHandle, records, recordsSize, recordCount, timeoutMs, pollNow, false,
        [&](Endpoint& endpoint, _ZVAPOCOMAPI_ParamChangeRecordEx& header, const Receiver::ParamRecord& record) {
            // Both fields keep -1 when no user parameter is tied to the record. The index has two
            // levels, component id and then parameter id, and both must match.
            header.userParamId = -1;
            header.userValue = -1.0f;
            const auto component = endpoint.UserParamIdIndex.find(record.componentID);
            if (component == endpoint.UserParamIdIndex.end())
                return;
            const auto param = component->second.find(record.paramID);
            if (param == component->second.end())
                return;
            header.userParamId = param->second;
            // Worked out from the bytes of this very record, which are passed along with their
            // size.
            header.userValue = _ZVAPOCOMAPI_GetUserParameter(epHandle, param->second, record.data.get(), record.size);
        });
}

extern "C" int ZVAPOCOMAPI_ReceiveDataChange(void* epHandle, const unsigned char** data, unsigned int* dataSize,
                                             unsigned int* blockCount, unsigned int, int)
{
    return RunCatching<Endpoint>(epHandle, 0, [&] {
        CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
        if (!endpoint || !data || !dataSize || !blockCount)
            return 0;
        CCriticalSectionLock receiveLock(endpoint->ReceiveLock(Endpoint::kDataReceive), false, ZV_CS_FILE, ZV_CS_LINE);
        CRefPtr<Receiver> receiver;
        endpoint->GetUpdateParamsFromRegistry(receiver);
        if (!receiver || !receiver->ReceiveDataChange())
            return 0;
        const uint8_t* buffer = nullptr;
        uint32_t size = 0;
        uint32_t count = 0;
        receiver->GetDataChange(&buffer, &size, &count);
        *data = buffer;
        *dataSize = size;
        *blockCount = count;
        return 1;
    });
}

extern "C" int ZVAPOCOMAPI_ReceiveStateChange(void* epHandle, const wchar_t** names, const unsigned char** values,
                                              unsigned int* valuesSize, const unsigned char** records,
                                              unsigned int* recordsSize, unsigned int* recordCount,
                                              unsigned int timeoutMs, int pollNow)
{
    // A scope only: the two receives wait outside every lock of the endpoint.
    return RunExportUnlocked<Endpoint>(
        epHandle, 0, L"ZVAPOCOMAPI_ReceiveStateChange", NoFurtherArgs, [&](Endpoint&, DBG_TRACE*) {
            // The receives run one after the other, each with the full timeout: with 500 ms and no
            // change at all the call can take about 1000 ms. A config change does not skip the
            // parameter receive, so one call can deliver both, and the outputs of the part that
            // failed are null and 0.
            const int config = ZVAPOCOMAPI_ReceiveConfigChange(epHandle, names, values, valuesSize, timeoutMs, pollNow);
            const int params =
                ZVAPOCOMAPI_ReceiveParamChange(epHandle, records, recordsSize, recordCount, timeoutMs, pollNow);
            return config || params ? 1 : 0;
        });
}
