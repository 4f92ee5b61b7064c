// The endpoint life-cycle exports: opening through an API context or with
// one of the export's own, freeing, the APO type, the audio client, and
// reading a preset file without a handle.
#include "controlapi/EndpointExports.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/APIContextExports.h"
#include "controlapi/APOTypeNames.h"
#include "controlapi/CaseInsensitiveSearch.h"
#include "controlapi/EndpointContext.h"
#include "controlapi/EndpointIDList.h"
#include "controlapi/EndpointIndexLookup.h"
#include "controlapi/EndpointIndexText.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/OwnAPIContext.h"
#include "zvdsplib/Utf8ToWide.h"

#include <cstring>
#include <new>
#include <string>

namespace {
// Endpoints that are disabled or unplugged can be found by device ID too; those in the state
// DEVICE_STATE_NOTPRESENT are left out.
constexpr DWORD kSearchedStates = DEVICE_STATE_ACTIVE | DEVICE_STATE_DISABLED | DEVICE_STATE_UNPLUGGED;

uint64_t AddressOf(const void* handle)
{
    // Goes through uintptr_t so that a 32-bit address is widened with zeros: 0x80001000 is traced
    // as 0x80001000 and not as 0xFFFFFFFF80001000.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

// The steps of _ZVAPOCOMAPI_FreeEndpoint in the frame of its caller.
BOOL FreeEndpointFramed(const wchar_t* handleArgName, const wchar_t* name, const void* epHandle)
{
    // The internal and the exported free share these steps and differ only in the names they
    // trace.
    return RunFramed<ZVAPOCOMAPI_EndpointContext>(
        handleArgName, epHandle, FALSE, name, NoFurtherArgs, [&](ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE*) {
            ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
            {
                CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
                // Only the free whose erase took the entry out releases the
                // reference it stood for.
                if (!EraseLiveHandle(epHandle))
                    return FALSE;
                // Done under the same lock as the erase above, just as _ZVAPOCOMAPI_GetEndpoint
                // makes both additions under one lock, so the live set and the API context's list
                // agree whenever the lock is free.
                api.EraseEndpointHandle(epHandle);
            }
            // Recorded before the release, because the API context is reached through the
            // endpoint, which holds a reference to it.
            api.RecordError(0);
            // Gives back the reference that _ZVAPOCOMAPI_GetEndpoint detached for the live set's
            // entry. Anyone who still holds a reference of their own keeps the endpoint alive past
            // this point.
            endpoint.Release();
            return TRUE;
        });
}

// Either device ID starts with the other, in any letter case; an empty one
// starts every text.
bool DeviceIDsMatch(const wchar_t* endpointDeviceID, const wchar_t* requested)
{
    // A match that begins at the first character is a prefix. With the endpoint's ID "ABC\12" and
    // the request "abc" the first test holds; with the request "abc\1234" the second does. A
    // search without a match gives null, which equals neither start.
    return wcsistr(endpointDeviceID, requested) == endpointDeviceID ||
           wcsistr(requested, endpointDeviceID) == requested;
}

// The first render endpoint with a preset whose device ID matches; -11 when
// none does, -15 when there is no list.
bool FindEndpointByDeviceID(void* apiHandle, ZVAPOCOMAPI_APIContext& api, DBG_TRACE* rec, const std::wstring& deviceID,
                            std::wstring& endpointID)
{
    // Both start out empty because they are handed to the free below even when the listing failed.
    UINT count = 0;
    wchar_t** ids = nullptr;
    const BOOL listed = _ZVAPOCOMAPI_GetEndpointIDsEx(api, &count, &ids, 0, kSearchedStates, TRUE, nullptr);
    if (!listed || count == 0) {
        DBG_TRACE_Line(rec, listed ? L"The retrieved list of endpoint IDs is empty.\n"
                                   : L"Failed to retrieve list of endpoint IDs.\n");
        _ZVAPOCOMAPI_FreeEndpointIDs(api, static_cast<int>(count), ids);
        // Recorded after the list is freed, so that this error is the one that stays, whatever the
        // free does to it.
        api.RecordError(ZVAPOCOMAPI_ERROR_ENDPOINT_UNAVAILABLE);
        return false;
    }
    DBG_TRACE_Line(rec, L"Search for an endpoint with device ID = %s ...\n", deviceID.c_str());
    // The loop ends at the first match by testing the result itself, so the caller must pass
    // endpointID in empty; with text in it nothing would be searched and the call would succeed.
    for (UINT i = 0; i < count && endpointID.empty(); ++i) {
        // The device ID can be read only from an opened endpoint, so each candidate is opened in
        // turn. One that fails to open gives a null handle, leaves `read` FALSE and is passed
        // over.
        void* endpoint = _ZVAPOCOMAPI_GetEndpoint(apiHandle, ids[i], FALSE, FALSE, nullptr);
        VARIANT value;
        // Initialized on every pass, so that VariantClear at the end of the pass works on a valid
        // value.
        VariantInit(&value);
        BOOL read = FALSE;
        if (CRefPtr<ZVAPOCOMAPI_EndpointContext> context = LockLiveContext<ZVAPOCOMAPI_EndpointContext>(endpoint)) {
            // The property read runs here outside an export frame, so the lock is taken by hand.
            // Lock and reference both end with this block, the lock first, and neither is held
            // when the endpoint is freed below.
            CCriticalSectionLock lock(context->ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
            read = _ZVAPOCOMAPI_GetEndpointPropertyValue(*context, nullptr, ZVAPOCOMAPI_EndpointPropID_DeviceID,
                                                         &value);
        }
        // Freed before the result is judged, so the `continue` below leaves no candidate open. The
        // value read is a copy in `value` and does not need the endpoint.
        _ZVAPOCOMAPI_FreeEndpoint(endpoint);
        if (!read) {
            DBG_TRACE_Line(rec, L"Failed to retrieve property value with error = %i\n",
                           static_cast<int>(api.LastError()));
            continue;
        }
        // Points into the VARIANT, so the trace and the comparison have to come before
        // VariantClear.
        const wchar_t* endpointDeviceID = value.bstrVal ? value.bstrVal : L"";
        DBG_TRACE_Line(rec, L"ZVAPOCOMAPI_EndpointPropID_DeviceID = %s.\n", endpointDeviceID);
        if (DeviceIDsMatch(endpointDeviceID, deviceID.c_str())) {
            DBG_TRACE_Line(rec, L"Found endpoint with ID = %s. Select it.\n", ids[i]);
            // Copied into the caller's string, because the list that owns ids[i] is freed after
            // the loop.
            endpointID = ids[i];
            DBG_TRACE_Line(rec, L"Done.\n");
        }
        VariantClear(&value);
    }
    _ZVAPOCOMAPI_FreeEndpointIDs(api, static_cast<int>(count), ids);
    if (endpointID.empty()) {
        DBG_TRACE_Line(rec, L"Failed to find an endpoint with the requested device ID.\n");
        api.RecordError(ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND);
        return false;
    }
    return true;
}

// The endpoint with the given index; -11 when no render endpoint has it.
void* OpenEndpointByIndex(COwnAPIContext& own, ZVAPOCOMAPI_APIContext& api, uint32_t index, BOOL hardwareOnly)
{
    std::wstring endpointID;
    // Whatever the lookup's failure code was, the caller sees the one error for an endpoint not
    // found.
    if (FAILED(EndpointIndexToEndpointID(api, index, endpointID))) {
        api.RecordError(ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND);
        return nullptr;
    }
    return _ZVAPOCOMAPI_GetEndpoint(own.Handle(), endpointID.c_str(), hardwareOnly, FALSE, nullptr);
}

// The frame of the exports that open an API context of their own for the
// endpoint they hand out: `open(own, api, trace)` opens it, taking the API
// lock itself; the context goes again unless an endpoint went out with it.
template <class Open>
void* RunWithOwnAPIContext(const wchar_t* name, Open&& open)
{
    // Declared first and so destroyed last: the scope closes and the trace and API references go
    // before the context itself is given up.
    COwnAPIContext own;
    CRefPtr<ZVAPOCOMAPI_APIContext> api = LockLiveContext<ZVAPOCOMAPI_APIContext>(own.Handle());
    if (!api)
        return nullptr;
    CRefPtr<ITraceFuncCallTarget> trace = api->ExportTraceTarget();
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, name);
    void* endpoint = open(own, *api, rec);
    // From here the API context belongs to the endpoint's user, and ZVAPOCOMAPI_Free takes down
    // both. Without an endpoint no handle to the context has left this function, so it goes with
    // `own`.
    if (endpoint)
        own.HandOver();
    return endpoint;
}
}  // namespace

void* _ZVAPOCOMAPI_GetEndpoint(const void* apiHandle, const wchar_t* endpointID, BOOL hardwareOnly, BOOL hostAPO,
                               GUID* paramSourceId)
{
    return RunInternal<ZVAPOCOMAPI_APIContext>(
        apiHandle, static_cast<void*>(nullptr), L"_ZVAPOCOMAPI_GetEndpoint",
        [&](CExportArgs& args) { args(L"paramSourceId", paramSourceId); },
        [&](ZVAPOCOMAPI_APIContext& api, DBG_TRACE* rec) -> void* {
            DBG_TRACE_Line(rec, L"endpointID = %s, hardwareOnly = %i, hostAPO = %i\n",
                           endpointID ? endpointID : L"NULL", static_cast<int>(hardwareOnly),
                           static_cast<int>(hostAPO));
            // A failed allocation gives null instead of throwing, and the test below turns it into
            // the same error as a failed Initialize. The pointer takes over the reference that the
            // new endpoint is born with.
            CRefPtr<ZVAPOCOMAPI_EndpointContext> endpoint(
                new (std::nothrow) ZVAPOCOMAPI_EndpointContext(CRefPtr<ZVAPOCOMAPI_APIContext>::AddRefFrom(&api)));
            // Filled in before Initialize, so the caller's GUID is written even when the opening
            // then fails and null is returned.
            if (endpoint && paramSourceId)
                *paramSourceId = endpoint->GetSourceID();
            // On failure the endpoint is destroyed by its pointer. It has not been entered in the
            // live set, so no other call can have resolved its handle.
            if (!endpoint || !endpoint->Initialize(endpointID, hardwareOnly, hostAPO)) {
                api.RecordError(ZVAPOCOMAPI_ERROR_ENDPOINT_UNAVAILABLE);
                return nullptr;
            }
            void* handle = const_cast<void*>(HandleOf(*endpoint));
            {
                // The handle becomes usable only here, after Initialize has succeeded, and enters
                // the live set and the API context's list in one step.
                CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
                AddLiveHandle(*endpoint);
                api.AddEndpointHandle(handle);
            }
            api.RecordError(0);
            DBG_TRACE_Line(rec, L"Endpoint Handle = 0x%llX\n", static_cast<unsigned long long>(AddressOf(handle)));
            // The set's entry owns the reference from here.
            endpoint.detach();
            return handle;
        });
}

void* _ZVAPOCOMAPI_GetEndpointEx(const void* apiHandle, const wchar_t* endpointID, BOOL hardwareOnly,
                                 GUID* instanceId)
{
    return RunInternal<ZVAPOCOMAPI_APIContext>(
        apiHandle, static_cast<void*>(nullptr), L"_ZVAPOCOMAPI_GetEndpointEx", NoFurtherArgs,
        [&](ZVAPOCOMAPI_APIContext&, DBG_TRACE*) {
            // Passes TRUE for hostAPO, so ZVAPOCOMAPI_GetEndpoint and ZVAPOCOMAPI_GetEndpointEx,
            // which both come through here, open endpoints that way; ZVAPOCOMAPI_GetEndpoint2
            // leaves the choice to its caller.
            return _ZVAPOCOMAPI_GetEndpoint(apiHandle, endpointID, hardwareOnly, TRUE, instanceId);
        });
}

BOOL _ZVAPOCOMAPI_FreeEndpoint(const void* epHandle)
{
    return FreeEndpointFramed(L"Context", L"_ZVAPOCOMAPI_FreeEndpoint", epHandle);
}

extern "C" void* ZVAPOCOMAPI_GetEndpoint(void* apiHandle, const wchar_t* endpointID, int hardwareOnly)
{
    return RunExport<ZVAPOCOMAPI_APIContext>(
        apiHandle, static_cast<void*>(nullptr), L"ZVAPOCOMAPI_GetEndpoint", NoFurtherArgs,
        [&](ZVAPOCOMAPI_APIContext&, DBG_TRACE*) {
            return _ZVAPOCOMAPI_GetEndpointEx(apiHandle, endpointID, hardwareOnly, nullptr);
        });
}

extern "C" void* ZVAPOCOMAPI_GetEndpointEx(void* apiHandle, const wchar_t* endpointID, int hardwareOnly,
                                           GUID* instanceId)
{
    return RunExport<ZVAPOCOMAPI_APIContext>(
        apiHandle, static_cast<void*>(nullptr), L"ZVAPOCOMAPI_GetEndpointEx",
        [&](CExportArgs& args) { args(L"instanceId", instanceId); },
        [&](ZVAPOCOMAPI_APIContext&, DBG_TRACE*) {
            return _ZVAPOCOMAPI_GetEndpointEx(apiHandle, endpointID, hardwareOnly, instanceId);
        });
}

extern "C" void* ZVAPOCOMAPI_GetEndpoint2(void* apiHandle, const wchar_t* endpointID, int hardwareOnly, int hostAPO,
                                          GUID* paramSourceId)
{
    return RunFramed<ZVAPOCOMAPI_APIContext>(
        L"Context", apiHandle, static_cast<void*>(nullptr), L"ZVAPOCOMAPI_GetEndpoint2", NoFurtherArgs,
        [&](ZVAPOCOMAPI_APIContext&, DBG_TRACE*) {
            return _ZVAPOCOMAPI_GetEndpoint(apiHandle, endpointID, hardwareOnly, hostAPO, paramSourceId);
        });
}

extern "C" void* ZVAPOCOMAPI_Initialize(int endpointIndex)
{
    return RunWithOwnAPIContext(L"ZVAPOCOMAPI_Initialize",
                                [&](COwnAPIContext& own, ZVAPOCOMAPI_APIContext& api, DBG_TRACE* rec) {
                                    DBG_TRACE_Line(rec, L"endpointIndex = %i\n", endpointIndex);
                                    // RunWithOwnAPIContext does not take the API lock, so it is
                                    // taken here; it is released when the lambda returns, before
                                    // the frame may give up the context.
                                    CCriticalSectionLock lock(api.ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
                                    // A negative index wraps: -1 is looked up as 4294967295. This
                                    // export opens in hardware-only mode, unlike
                                    // ZVAPOCOMAPI_InitializeEx.
                                    return OpenEndpointByIndex(own, api, static_cast<uint32_t>(endpointIndex), TRUE);
                                });
}

extern "C" void* ZVAPOCOMAPI_InitializeEx(const char* endpointId, const char* endpointGuid, int hardwareOnly)
{
    // An id that is no text names no endpoint.
    std::wstring wideId;
    // Refused before an API context is opened, so there is nothing to undo and no context on which
    // an error could be recorded.
    if (!Utf8ToWideStrict(endpointId, wideId))
        return nullptr;
    return RunWithOwnAPIContext(L"ZVAPOCOMAPI_InitializeEx", [&](COwnAPIContext& own, ZVAPOCOMAPI_APIContext& api,
                                                                  DBG_TRACE* rec) -> void* {
        if (endpointGuid)
            DBG_TRACE_Line(rec, L"endpointId = %s, endpointGuid = %s, hardwareOnly = %i\n", wideId.c_str(),
                           Utf8ToWide(endpointGuid).c_str(), hardwareOnly);
        else
            DBG_TRACE_Line(rec, L"endpointId = %s, endpointGuid = NULL, hardwareOnly = %i\n", wideId.c_str(),
                           hardwareOnly);
        // The hardwareOnly argument is only traced. Both ways of opening below pass FALSE, so a
        // caller that gives 1 gets the same mode as one that gives 0.
        DBG_TRACE_Line(rec, L"hardwareOnly = 0 (this mode is obsolete)\n");
        CCriticalSectionLock lock(api.ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        DBG_TRACE_Line(rec, L"Non-hardware-only mode.\n");

        bool isNumber = false;
        uint32_t index = 0;
        const bool indexFits = ParseEndpointIndex(endpointId, isNumber, index);
        // A number that does not fit stops here with an error and is not tried as a device ID:
        // 4294967296, for one, is one more than a uint32_t holds.
        if (isNumber) {
            DBG_TRACE_Line(rec, L"endpointId is a number.\n");
            if (!indexFits) {
                api.RecordError(ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND);
                return nullptr;
            }
            return OpenEndpointByIndex(own, api, index, FALSE);
        }
        DBG_TRACE_Line(rec, L"endpointId is a device ID.\n");
        std::wstring endpointID;
        if (!FindEndpointByDeviceID(own.Handle(), api, rec, wideId, endpointID))
            return nullptr;
        // The search closed each endpoint it looked at, the chosen one included, so it is opened
        // afresh to be handed out.
        return _ZVAPOCOMAPI_GetEndpoint(own.Handle(), endpointID.c_str(), FALSE, FALSE, nullptr);
    });
}

extern "C" int ZVAPOCOMAPI_Free(void* epHandle)
{
    CRefPtr<ZVAPOCOMAPI_EndpointContext> endpoint = LockLiveContext<ZVAPOCOMAPI_EndpointContext>(epHandle);
    if (!endpoint)
        return FALSE;
    // Fetched while the endpoint is still held, because its handle no longer leads to the API
    // context once it is freed.
    const void* apiHandle = HandleOf(endpoint->ErrorContext());
    // Dropped before the free; otherwise this reference would keep the endpoint alive until after
    // the API context has been freed below.
    endpoint = nullptr;
    if (!_ZVAPOCOMAPI_FreeEndpoint(epHandle))
        return FALSE;
    // Reached only by the call that really freed the endpoint, so two concurrent calls do not both
    // free the API context. ZVAPOCOMAPI_FreeEndpoint is the one that leaves the API context open.
    return _ZVAPOCOMAPI_FreeAPI(apiHandle);
}

extern "C" int ZVAPOCOMAPI_FreeEndpoint(void* epHandle)
{
    return FreeEndpointFramed(ZVAPOCOMAPI_EndpointContext::kHandleArgName, L"ZVAPOCOMAPI_FreeEndpoint", epHandle);
}

extern "C" int ZVAPOCOMAPI_SetAPOType(void* epHandle, const char* apoType)
{
    std::wstring text;
    // Converted ahead of the frame because the trace of the arguments needs the text. Malformed
    // UTF-8 is only noted here and refused inside, where there is a context to record the error
    // on.
    const bool wellFormed = Utf8ToWideStrict(apoType, text);
    return RunExport<ZVAPOCOMAPI_EndpointContext>(
        epHandle, FALSE, L"ZVAPOCOMAPI_SetAPOType", [&](CExportArgs& args) { args(L"apoType", text.c_str()); },
        [&](ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE* rec) {
            ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
            // Checked before anything is stored: the text becomes key names.
            const ZVAPOCOMAPI_APOType type = wellFormed ? APOTypeFromText(text.c_str()) : ZVAPOCOMAPI_APOType_NotSet;
            if (type == ZVAPOCOMAPI_APOType_NotSet) {
                api.RecordError(ZVAPOCOMAPI_ERROR_INVALID_APO_TYPE);
                return FALSE;
            }
            // The text goes in before the type, so handlers that run on the change of APOType
            // already find the matching text.
            endpoint.APOTypeStr.set(text);
            DBG_TRACE_Line(rec, L"APO Type: %s\n", endpoint.APOTypeStr.value.c_str());
            endpoint.APOType.set(type);
            api.RecordError(0);
            return TRUE;
        });
}

extern "C" int ZVAPOCOMAPI_ActivateEndpoint(void* epHandle)
{
    return RunExport<ZVAPOCOMAPI_EndpointContext>(
        epHandle, FALSE, L"ZVAPOCOMAPI_ActivateEndpoint", NoFurtherArgs,
        [&](ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE*) {
            // Cleared before the work and not after it, so an error recorded during the activation
            // is still there for the caller.
            endpoint.ErrorContext().RecordError(0);
            return endpoint.ActivateEndpoint() ? TRUE : FALSE;
        });
}

extern "C" int ZVAPOCOMAPI_DeactivateEndpoint(void* epHandle)
{
    return RunExport<ZVAPOCOMAPI_EndpointContext>(
        epHandle, FALSE, L"ZVAPOCOMAPI_DeactivateEndpoint", NoFurtherArgs,
        [&](ZVAPOCOMAPI_EndpointContext& endpoint, DBG_TRACE*) {
            // Cleared first here too, for the same reason as in the activation.
            endpoint.ErrorContext().RecordError(0);
            return endpoint.DeactivateEndpoint() ? TRUE : FALSE;
        });
}

extern "C" int ZVAPOCOMAPI_LoadPreset(unsigned int* version, const wchar_t* zipPath, const wchar_t* presetPath,
                                      const wchar_t* ssid, int loadFlags, void* context,
                                      ZVAPOCOMAPI_LoadPresetEngineCallback engineCallback,
                                      ZVAPOCOMAPI_LoadPresetParamCallback paramCallback, int forceBypassAll,
                                      unsigned int* hash)
{
    // There is no handle and so no context here: failure shows only in the return value.
    if (!presetPath)
        return 0;
    // Both sinks refer to this call's arguments and are meant for the duration of the load only.
    // Without an engine callback loadParameters keeps the value it came with.
    const PresetEngineSink engineSink = [&](const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* engineName,
                                            bool& loadParameters) {
        if (!engineCallback)
            return;
        // The callback sees the choice as an int and may change it; any nonzero value counts as
        // yes, so a 2 written there comes back as true.
        int flag = loadParameters ? 1 : 0;
        engineCallback(context, &config, engineName, &flag);
        loadParameters = flag != 0;
    };
    const PresetParameterSink parameterSink = [&](int32_t componentId, int32_t paramId, int32_t channel,
                                                  const uint8_t* data, int32_t size) {
        // `context` is handed to the callbacks as it came and is not read here. Without a
        // parameter callback the sink answers false for each parameter.
        return paramCallback ? paramCallback(context, componentId, paramId, channel, data, size) : false;
    };
    return CAPOPresetFiles::_LoadPreset(nullptr, version, zipPath, presetPath, ssid, static_cast<uint32_t>(loadFlags),
                                        engineSink, parameterSink, forceBypassAll != 0, hash)
               ? 1
               : 0;
}
