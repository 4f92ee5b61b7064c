/*
 * Turns the outcome of a configuration getter or setter into the endpoint's recorded error and the
 * BOOL an export returns. A getter's reread value is compared with the text kept from its last
 * report, traced if it differs, and then copied out as UTF-8. A setter's name is converted
 * strictly, and the result of its registry write ends up in Status and in the API context's error.
 * The key builders read the endpoint's current names, so a key fits only until one of those names
 * changes.
 */
#include "controlapi/ConfigurationExportSteps.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/TextBuffers.h"
#include "store/RegistryKeyNames.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"
#include "zvdsplib/WideToUTF8.h"

namespace {
DBG_TRACE* TraceOfEndpoint(const ZVAPOCOMAPI_EndpointContext& endpoint)
{
    return TraceOf(endpoint.ExportTraceTarget().get());
}
}  // namespace

bool APOTypeSet(const ZVAPOCOMAPI_EndpointContext& endpoint)
{
    return !endpoint.EndpointGUIDStrRegKeyName.value.empty();
}

BOOL FailAPOTypeNotSet(ZVAPOCOMAPI_EndpointContext& endpoint)
{
    DBG_TRACE_Line(TraceOfEndpoint(endpoint), L"APO type is not set\n");
    return FailWith(endpoint, ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
}

BOOL FailWith(ZVAPOCOMAPI_EndpointContext& endpoint, int32_t code)
{
    endpoint.ErrorContext().RecordError(code);
    return FALSE;
}

bool ReportChangedValue(ZVAPOCOMAPI_EndpointContext& endpoint, const wchar_t* handleArgName, const void* handle,
                        const wchar_t* scopeName, const std::wstring& value, std::wstring& lastReported,
                        bool checkAPOType, const wchar_t* format)
{
    // An unchanged value leaves before the scope is opened, so a caller that polls a getter does
    // not fill the trace; the APO type is not looked at on this path either.
    if (value == lastReported)
        return true;
    DBG_TRACE* rec = TraceOfEndpoint(endpoint);
    // Formatted only when there is a trace to write to. The string is declared before the scope
    // and so outlives it, which keeps the pointer passed below valid until the scope closes.
    const std::wstring arguments = rec ? CExportArgs(handleArgName, handle).Text() : std::wstring();
    CTraceFuncCall scope(rec, scopeName, arguments.c_str());
    lastReported = value;
    if (checkAPOType && !APOTypeSet(endpoint))
        return FailAPOTypeNotSet(endpoint);
    if (format)
        DBG_TRACE_Line(rec, format, value.c_str());
    return true;
}

BOOL HandOutUtf8Name(ZVAPOCOMAPI_EndpointContext& endpoint, const void* epHandle, const wchar_t* scopeName,
                     const std::wstring& value, std::wstring& lastReported, bool checkAPOType, const wchar_t* format,
                     char* out, size_t outBytes)
{
    if (!ReportChangedValue(endpoint, L"epHandle", epHandle, scopeName, value, lastReported, checkAPOType, format))
        return FALSE;
    // A null buffer is no error: the value has been reported by now and the call still returns
    // TRUE.
    if (out)
        CopyToUtf8Buffer(WideToUTF8String(value.c_str()), out, outBytes);
    return TRUE;
}

bool TakeUtf8Name(ZVAPOCOMAPI_EndpointContext& endpoint, const char* utf8, std::wstring& name)
{
    name.clear();
    // Null skips the conversion and succeeds with the name just cleared, so nothing the caller's
    // string held before comes through.
    if (!utf8 || Utf8ToWideStrict(utf8, name))
        return true;
    return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
}

CRefPtr<CUpdateParamsFromRegistry> ReceiverOf(ZVAPOCOMAPI_EndpointContext& endpoint)
{
    CRefPtr<CUpdateParamsFromRegistry> receiver;
    endpoint.GetUpdateParamsFromRegistry(receiver);
    return receiver;
}

std::wstring IOConfigKeyOf(const ZVAPOCOMAPI_EndpointContext& endpoint)
{
    return GetIOConfigRegKeyName(endpoint.DeviceIDAndEndpointIndex.value, endpoint.APOTypeStr.value,
                                 endpoint.EngineShortName.value, endpoint.IOConfigName.value);
}

std::wstring UserProfileKeyOf(const ZVAPOCOMAPI_EndpointContext& endpoint, const std::wstring& profile)
{
    return GetUserProfileRegKeyName(endpoint.DeviceIDAndEndpointIndex.value, endpoint.APOTypeStr.value,
                                    endpoint.EngineShortName.value, endpoint.IOConfigName.value, profile);
}

std::wstring ContentTypeKeyOf(const ZVAPOCOMAPI_EndpointContext& endpoint, const std::wstring& contentType)
{
    return GetContentTypeRegKeyName(endpoint.DeviceIDAndEndpointIndex.value, endpoint.APOTypeStr.value,
                                    endpoint.EngineShortName.value, endpoint.IOConfigName.value,
                                    endpoint.UserProfileName.value, contentType);
}

BOOL FinishConfigWrite(ZVAPOCOMAPI_EndpointContext& endpoint, uint32_t written)
{
    endpoint.Status.set(static_cast<long>(written));
    // Zero is success. A write that returns 5, access denied, leaves 5 in Status and is recorded
    // as a Windows error; a 0 also clears the error of an earlier call.
    if (written != 0)
        return endpoint.ErrorContext().RecordWindowsError(written);
    endpoint.ErrorContext().RecordError(0);
    return TRUE;
}
