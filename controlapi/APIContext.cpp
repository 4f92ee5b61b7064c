/*
 * Sets up and tears down one context of the control API, and records its errors. Construction
 * opens the trace and creates a named mutex; Initialize then acquires the COM interfaces, and Free
 * lets go of the enumerator and the notification client. Both work under the object lock and
 * return true at once when there is nothing to do. Between them, device notifications arrive at
 * the On... methods, several of which move the endpoint list tag. Errors go both to the context
 * and to the process-wide values.
 */
#include "controlapi/APIContext.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/EndpointPropertyKeys.h"
#include "store/ModuleFileVersion.h"
#include "zvdsplib/AsyncActionDispatcherThread.h"
#include "zvdsplib/EveryoneSecurityAttributes.h"
#include "zvdsplib/GuidText.h"
#include "zvdsplib/PlatformSeams.h"
#include "zvdsplib/TraceFuncCall.h"

#include <objbase.h>

ZVAPOCOMAPI_APIContext::ZVAPOCOMAPI_APIContext()
    : CTraceFuncCallTargetAndTypeID(static_cast<uint32_t>(kHandleKind)),
      objectLock(CSharedCriticalSection::Create()),
      apiLock(CSharedCriticalSection::Create())
{
    CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* record = target->GetTraceData();
    // Must be set before DBG_TRACE_IfEnabled picks the record that the rest of the constructor
    // traces to.
    record->enabled = DBG_TRACE_Open(record, L"APO", L"ZVCOMAPI") != 0;
    DBG_TRACE_SetName(record, L"ZVCOMAPI");
    DBG_TRACE* rec = DBG_TRACE_IfEnabled(record);
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_APIContext::ZVAPOCOMAPI_APIContext");
    CreateLivenessMutex(rec);
}

// Free runs in the body, while the lock and the trace target it uses still exist. It returns early
// if Initialize never ran or Free was already called.
ZVAPOCOMAPI_APIContext::~ZVAPOCOMAPI_APIContext()
{
    DBG_TRACE_Line(Trace(), L"~ZVAPOCOMAPI_APIContext\n");
    Free();
}

DBG_TRACE* ZVAPOCOMAPI_APIContext::Trace() const
{
    // The base owns its target for the whole life of the context.
    return TraceOf(GetTraceTarget().get());
}

void ZVAPOCOMAPI_APIContext::CreateLivenessMutex(DBG_TRACE* rec)
{
    // Without a GUID or its text the context comes up without the mutex.
    if (FAILED(CoCreateGuid(&livenessGuid)))
        return;
    const CGuidText text(livenessGuid);
    // An empty text would leave the bare prefix as the mutex name, with nothing to tell contexts
    // apart.
    if (!*text.get())
        return;
    // The Global prefix puts the name in the namespace shared by all sessions, so a process in
    // another session can open it too.
    livenessMutexName = std::wstring(L"Global\\") + text.get();
    // Owned from the start and never waited on: other processes only test
    // whether the name opens.
    livenessMutex.reset(CreateMutexW(&g_saGlobalMutex.sa, TRUE, livenessMutexName.c_str()));
    if (!livenessMutex)
        DBG_TRACE_Line(rec, L"Failed to create mutex '%s' with error code %i.\n", livenessMutexName.c_str(),
                       static_cast<int>(GetLastError()));
}

// True does not mean that every interface was obtained: a missing enumerator or policy interface
// still ends in true. On a context already initialized the argument has no effect, so a
// notification client can only be added after Free.
bool ZVAPOCOMAPI_APIContext::Initialize(bool needsNotificationClient)
{
    CCriticalSectionLock lock(objectLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* rec = TraceOf(target.get());
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_APIContext::Initialize");
    DBG_TRACE_Line(rec, L"needsNotificationClient = %i.\n", needsNotificationClient ? 1 : 0);
    if (initialized) {
        DBG_TRACE_Line(rec, L"Already initialized.\n");
        return true;
    }

    DBG_TRACE_Line(rec, L"Retrieving module version ...\n");
    apoModuleVersion = GetAPOAndThisModuleVersion(target.get(), nullptr, apoModuleVersionParts);
    DBG_TRACE_Line(rec, L"APO module version = { %i, %i, %i, %i }.\n", int{apoModuleVersionParts[0]},
                   int{apoModuleVersionParts[1]}, int{apoModuleVersionParts[2]}, int{apoModuleVersionParts[3]});
    DBG_TRACE_Line(rec, L"Done.\n");

    // Without an enumerator the context still comes up; the calls that need
    // it fail later.
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                   __uuidof(IMMDeviceEnumerator), deviceEnumerator.put_void()))) {
        DBG_TRACE_Line(rec, L"Received device enumerator.\n");
        if (needsNotificationClient) {
            dispatcher = MakeRef<CAsyncActionDispatcherThread>();
            notificationClient = CRefPtr<CMMNotificationClient>(
                new CMMNotificationClient(deviceEnumerator, dispatcher, target));
            // From here on notifications can reach the On... methods, even before the initialized
            // flag is set below; the handlers themselves do not test it.
            notificationClient->AddReceiver(this);
        }
    }
    DBG_TRACE_Line(rec, L"Done.\n");

    DBG_TRACE_Line(rec, L"Retrieving IPolicyConfig interface ...\n");
    const HRESULT hr = g_platformSeams.createPolicyConfig(policyConfig.put());
    if (FAILED(hr))
        DBG_TRACE_Line(rec, L"Failed to get IPolicyConfig. Error code = 0x%X (%s)\n", static_cast<unsigned>(hr),
                       GetSystemErrorText(static_cast<DWORD>(hr)).c_str());
    else
        DBG_TRACE_Line(rec, L"Done.\n");

    // Set even when an interface is missing, so another attempt needs a Free first.
    initialized = true;
    return true;
}

bool ZVAPOCOMAPI_APIContext::Free()
{
    CCriticalSectionLock lock(objectLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    DBG_TRACE* rec = Trace();
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_APIContext::Free");
    if (!initialized) {
        DBG_TRACE_Line(rec, L"Already freed.\n");
        return true;
    }
    // The dispatcher and the client are only made once the enumerator is there, so this one test
    // covers all three.
    if (deviceEnumerator) {
        DBG_TRACE_Line(rec, L"Unregistering endpoint notification callback ...\n");
        // The client keeps the dispatcher until its own release has
        // unregistered it, on a worker thread; the dispatcher thread ends then.
        dispatcher = nullptr;
        if (notificationClient) {
            DBG_TRACE_Line(rec, L"Unregistering endpoint notification callback ...\n");
            // Comes before the reference is dropped: the client may outlive it until its
            // unregistering is done, and must not call a context that is gone.
            notificationClient->RemoveReceiver(this);
            notificationClient = nullptr;
            DBG_TRACE_Line(rec, L"Done.\n");
        }
        deviceEnumerator = nullptr;
    }
    DBG_TRACE_Line(rec, L"Done.\n");
    initialized = false;
    return true;
}

// Returns a copy made under the handle lock, so the caller can walk it without holding that lock.
// It may be out of date as soon as the lock is released.
std::set<const void*> ZVAPOCOMAPI_APIContext::EndpointHandles() const
{
    CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    return endpointHandles;
}

// The constant FALSE lets a failing call record its error and return in one statement. Codes are
// stored signed, so 0x80070005 is kept as -2147024891.
BOOL ZVAPOCOMAPI_APIContext::RecordWindowsError(DWORD code)
{
    const auto windowsError = static_cast<int32_t>(code);
    errors.SetLastError(ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    errors.SetWindowsError(windowsError);
    g_processErrors.SetLastError(ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    g_processErrors.SetWindowsError(windowsError);
    if (DBG_TRACE* rec = Trace())
        DBG_TRACE_Line(rec, L"Error: %i. Windows error: (%i) %s\n", int{ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE},
                       static_cast<int>(windowsError), GetSystemErrorText(code).c_str());
    return FALSE;
}

// Takes a null context, in which case only the process-wide values are set. It neither traces nor
// builds a text, as that could need memory again.
void RecordOutOfMemory(APIErrorValues* context) noexcept
{
    for (APIErrorValues* values : {context, &g_processErrors}) {
        if (values) {
            values->SetLastError(ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
            values->SetWindowsError(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
}

// Code 0 resets the last error and is not traced. The Windows error stays as it was, so it belongs
// to the last error only while that is ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE.
void ZVAPOCOMAPI_APIContext::RecordError(int32_t code, bool traced)
{
    errors.SetLastError(code);
    g_processErrors.SetLastError(code);
    if (code != 0 && traced)
        DBG_TRACE_Line(Trace(), L"Error: %i\n", static_cast<int>(code));
}

// Leaves the list tag alone: another default device neither adds an endpoint nor removes one.
void ZVAPOCOMAPI_APIContext::OnDefaultDeviceChanged(EDataFlow, ERole, const std::wstring&)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_APIContext::OnDefaultDeviceChanged");
}

void ZVAPOCOMAPI_APIContext::OnDeviceAdded(const std::wstring&)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_APIContext::OnDeviceAdded");
    MoveEndpointListTag();
}

void ZVAPOCOMAPI_APIContext::OnDeviceRemoved(const std::wstring&)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_APIContext::OnDeviceRemoved");
    MoveEndpointListTag();
}

// Neither the device nor its new state is looked at, so any state change moves the tag.
void ZVAPOCOMAPI_APIContext::OnDeviceStateChanged(const std::wstring&, DWORD)
{
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_APIContext::OnDeviceStateChanged");
    MoveEndpointListTag();
}

void ZVAPOCOMAPI_APIContext::OnPropertyValueChanged(const std::wstring&, PROPERTYKEY key)
{
    DBG_TRACE* rec = Trace();
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_APIContext::OnPropertyValueChanged");
    // Each changed key is traced, but only an I/O configuration key goes on to move the tag.
    TracePropertyKey(rec, key);
    // The list's entries may now stand for other configurations.
    if (IsIOConfigurationKey(key))
        MoveEndpointListTag();
}
