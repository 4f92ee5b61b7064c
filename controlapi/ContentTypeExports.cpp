// The content type exports: the current and the detected content type, the
// content types the preset has presets for and those the registry holds
// under the current profile, and their display aliases.
#include "controlapi/ContentTypeExports.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/ConfigurationExportSteps.h"
#include "controlapi/DisplayAlias.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/ExportedNameLists.h"
#include "controlapi/KeyLevelName.h"
#include "zvdsplib/Utf8ToWide.h"

#include <cstring>
#include <string>

namespace {
using Endpoint = ZVAPOCOMAPI_EndpointContext;

// The size the getters assume behind the caller's pointer, since these exports take no length. It
// counts UTF-8 bytes, so a name with non-ASCII letters fills it with fewer than 512 characters.
constexpr size_t kNameBytes = 512;

// A content type names a key below the profile's: one without a backslash.
bool IsContentTypeName(const char* contentType)
{
    // A search by bytes is enough: in UTF-8 every byte of a multi-byte character is 0x80 or above,
    // so a backslash byte is always a real backslash. Null passes here.
    return !contentType || !std::strchr(contentType, '\\');
}

BOOL SetDetectedContentType(Endpoint& endpoint, const char* contentType)
{
    if (!APOTypeSet(endpoint))
        return FailAPOTypeNotSet(endpoint);
    std::wstring name;
    if (!TakeUtf8Name(endpoint, contentType, name))
        return FALSE;
    // Checked on the converted text and before the property is set, so a refused name leaves the
    // detected content type as it was.
    if (!HasNoBackslash(name))
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    endpoint.ErrorContext().RecordError(0);
    // Set before the write, and not taken back here when the write fails: the caller then gets the
    // error while the endpoint already holds the new name.
    endpoint.DetectedContentTypeName.set(name);
    return FinishConfigWrite(endpoint, endpoint.WriteDetectedContentTypeToReg(nullptr));
}
}  // namespace

BOOL _ZVAPOCOMAPI_RegGetContentTypes(const void* epHandle, int* count, wchar_t*** contentTypes, uint64_t* tag)
{
    // Resolves the handle itself and holds a reference for the call. A handle that is not live
    // gives FALSE with no error recorded, as there is no context to record it on.
    CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
    if (!endpoint)
        return FALSE;
    // The key is built from the profile current at this moment, so the same handle lists other
    // content types after a profile switch.
    return ListSubKeysUnderTag(
        *endpoint, epHandle, UserProfileKeyOf(*endpoint, endpoint->UserProfileName.value),
        endpoint->ContentTypeListTag, count, contentTypes, tag, nullptr,
        L"Received tag %i doesn't match the current one %i. Return new contentName names list.\n");
}

BOOL _ZVAPOCOMAPI_RegFreeContentTypes(const void* epHandle, int count, wchar_t** contentTypes)
{
    return FreeListedNames(epHandle, count, contentTypes, L"_ZVAPOCOMAPI_RegFreeContentTypes");
}

extern "C" int ZVAPOCOMAPI_GetContentType(void* epHandle, char* contentType)
{
    return RunLocked<Endpoint>(epHandle, FALSE, [&](Endpoint& endpoint) {
        endpoint.ErrorContext().RecordError(0);
        // Must come before the value is read below: the receiver brings ContentTypeName up to
        // date, and without it the caller would get what the store last held.
        ReceiverOf(endpoint)->UpdateContentType(&endpoint);
        return HandOutUtf8Name(endpoint, epHandle, L"ZVAPOCOMAPI_GetContentType", endpoint.ContentTypeName.value,
                               endpoint.LastContentType, true, L"Content Type = %s\n", contentType, kNameBytes);
    });
}

extern "C" int ZVAPOCOMAPI_GetDetectedContentType(void* epHandle, char* contentType)
{
    return RunLocked<Endpoint>(epHandle, FALSE, [&](Endpoint& endpoint) {
        endpoint.ErrorContext().RecordError(0);
        ReceiverOf(endpoint)->UpdateDetectedContentType(&endpoint);
        // The detected name has a last-reported text of its own, so a report of the current
        // content type does not suppress this one.
        return HandOutUtf8Name(endpoint, epHandle, L"ZVAPOCOMAPI_GetDetectedContentType",
                               endpoint.DetectedContentTypeName.value, endpoint.LastDetectedContentType, true,
                               L"Detected Content Type = %s\n", contentType, kNameBytes);
    });
}

extern "C" int ZVAPOCOMAPI_SetContentType(void* epHandle, const char* contentType)
{
    // This conversion serves the trace only; the internal setter converts the original text again,
    // strictly. The null test below makes a null argument show as null and not as empty text.
    const std::wstring traced = Utf8ToWide(contentType);
    return RunExport<Endpoint>(
        epHandle, FALSE, L"ZVAPOCOMAPI_SetContentType",
        [&](CExportArgs& args) { args(L"ContentType", contentType ? traced.c_str() : nullptr); },
        [&](Endpoint& endpoint, DBG_TRACE*) {
            // The internal setter checks the APO type and the encoding but not for backslashes, so
            // that check has to stand here, before the call.
            if (!IsContentTypeName(contentType))
                return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
            return _ZVAPOCOMAPI_SetContentType(epHandle, contentType);
        });
}

extern "C" int ZVAPOCOMAPI_SetDetectedContentType(void* epHandle, const char* contentType)
{
    return RunExport<Endpoint>(
        epHandle, FALSE, L"ZVAPOCOMAPI_SetDetectedContentType", NoFurtherArgs,
        [&](Endpoint& endpoint, DBG_TRACE*) { return SetDetectedContentType(endpoint, contentType); });
}

extern "C" int ZVAPOCOMAPI_GetContentTypes(void* epHandle, unsigned* count, wchar_t*** contentTypes)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_GetContentTypes", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE*) {
                                   // The names come from the store's own list, so they go back
                                   // through FreeContentTypes, the counterpart used by the free
                                   // export below.
                                   return HandOutStoreListing(endpoint, &CAPOPresetFileBase::GetContentTypes, count,
                                                              contentTypes);
                               });
}

extern "C" int ZVAPOCOMAPI_FreeContentTypes(void* epHandle, int count, wchar_t** contentTypes)
{
    // A nonzero result of the framed free ends the expression, so the list is not freed a second
    // time. A zero, as for a handle that is no longer live, passes the list on to the free that
    // needs no endpoint.
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_FreeContentTypes", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE*) {
                                   return FreeStoreListing(endpoint, &CAPOPresetFileBase::FreeContentTypes, count, contentTypes);
                               }) ||
           FreeNameListWithoutContext(count, contentTypes);
}

extern "C" int ZVAPOCOMAPI_RegGetContentTypes(void* epHandle, int* count, wchar_t*** contentTypes, uint64_t* tag)
{
    return RunLocked<Endpoint>(
        epHandle, FALSE, [&](Endpoint&) { return _ZVAPOCOMAPI_RegGetContentTypes(epHandle, count, contentTypes, tag); });
}

extern "C" int ZVAPOCOMAPI_RegFreeContentTypes(void* epHandle, int count, wchar_t** contentTypes)
{
    // Same fallback as for the preset's list, but the framed part is the registry list's own free.
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_RegFreeContentTypes", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) {
                                   return _ZVAPOCOMAPI_RegFreeContentTypes(epHandle, count, contentTypes);
                               }) ||
           FreeNameListWithoutContext(count, contentTypes);
}

extern "C" int ZVAPOCOMAPI_RegGetContentTypeAlias(void* epHandle, const wchar_t* contentType, wchar_t* alias)
{
    return RunLocked<Endpoint>(epHandle, FALSE, [&](Endpoint& endpoint) {
        // The key lies under the current profile, so one content type can show a different alias
        // in each profile.
        return GetDisplayAlias(endpoint, contentType, alias, L"ContentTypeAlias", ContentTypeKeyOf);
    });
}
