#include "store/UpdateParamsFromRegistry.h"

#include "ZVDSPAPI.h"
#include "store/APOPresetFileBase.h"
#include "zvdsplib/TraceFuncCall.h"

CUpdateParamsFromRegistry::CUpdateParamsFromRegistry(IUpdateParamsFromRegistryClient* client_)
    : lock(CSharedCriticalSection::Create()), client(client_)
{
    if (client)
        client->GetTraceTarget(trace);
    CTraceFuncCall scope(TraceOf(trace.get()), L"CUpdateParamsFromRegistry::CUpdateParamsFromRegistry");
}

CUpdateParamsFromRegistry::~CUpdateParamsFromRegistry()
{
    CTraceFuncCall scope(TraceOf(trace.get()), L"CUpdateParamsFromRegistry::~CUpdateParamsFromRegistry");
}

uint32_t CUpdateParamsFromRegistry::AddRef()
{
    return static_cast<uint32_t>(InterlockedIncrement(&refCount));
}

uint32_t CUpdateParamsFromRegistry::Release()
{
    const auto count = static_cast<uint32_t>(InterlockedDecrement(&refCount));
    if (count == 0) {
        SetClient(nullptr);
        delete this;
    }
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

bool CUpdateParamsFromRegistry::InTable(int32_t componentID, int32_t paramID)
{
    return componentID >= kMinComponentID && componentID <= kMaxComponentID && paramID >= kMinParamID &&
           paramID <= kMaxParamID;
}

bool CUpdateParamsFromRegistry::RecordOwnParamWrite(int32_t componentID, int32_t paramID, uint64_t time)
{
    if (!InTable(componentID, paramID))
        return false;
    paramTimes[componentID - kMinComponentID][paramID - kMinParamID].store(time, std::memory_order_relaxed);
    return true;
}

uint64_t CUpdateParamsFromRegistry::GetParamWriteTime(int32_t componentID, int32_t paramID) const
{
    if (!InTable(componentID, paramID))
        return 0;
    return paramTimes[componentID - kMinComponentID][paramID - kMinParamID].load(std::memory_order_relaxed);
}

void CUpdateParamsFromRegistry::AddPendingValue(ParamRecord record)
{
    pendingValues[record.priorityKey].push_back(std::move(record));
}

void CUpdateParamsFromRegistry::UpdateIOConfig(CAPOPresetFileBase* store, bool)
{
    DBG_TRACE* record = TraceOf(trace.get());
    CTraceFuncCall scope(record, L"CUpdateParamsFromRegistry::UpdateIOConfig");
    const wchar_t* name =
        ZVDSPAPI_DevicePropsToIOConfig(trace.get(), store->DevicePropertyStore.value.get(), nullptr, nullptr);
    if (!name) {
        DBG_TRACE_Line(record, L"Couldn't retrieve I/O Config\n");
        return;
    }
    store->IOConfigName.set(name);
}

void CUpdateParamsFromRegistry::OnKeyNamesChanged() {}

void CUpdateParamsFromRegistry::SetParametersReset()
{
    CCriticalSectionLock guard(lock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    parametersReset = true;
}
