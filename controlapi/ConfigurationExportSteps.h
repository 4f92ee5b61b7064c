// Steps that the user profile, content type, engine and I/O configuration
// exports share. All run under the endpoint's lock.
#pragma once

#include <windows.h>

#include "controlapi/EndpointContext.h"
#include "store/RegistryPrimitives.h"

#include <string>

// The APO type is set once the configuration key has a name.
bool APOTypeSet(const ZVAPOCOMAPI_EndpointContext& endpoint);
// Traces "APO type is not set", records -9 and returns FALSE.
BOOL FailAPOTypeNotSet(ZVAPOCOMAPI_EndpointContext& endpoint);
// Records `code` and returns FALSE.
BOOL FailWith(ZVAPOCOMAPI_EndpointContext& endpoint, int32_t code);

// A getter's report of a value that the change receiver has just reread.
// When it differs from the one last reported on the endpoint: opens the
// scope `scopeName` (with `handleArgName` and the handle), remembers the
// value and, with `checkAPOType`, fails without an APO type; otherwise
// traces `format` with the value (when given). False when it failed.
bool ReportChangedValue(ZVAPOCOMAPI_EndpointContext& endpoint, const wchar_t* handleArgName, const void* handle,
                        const wchar_t* scopeName, const std::wstring& value, std::wstring& lastReported,
                        bool checkAPOType, const wchar_t* format);

// The end of a getter of a name in UTF-8: the report of ReportChangedValue
// (with "epHandle"), then, when `out` is given, the name into its
// `outBytes` bytes.
BOOL HandOutUtf8Name(ZVAPOCOMAPI_EndpointContext& endpoint, const void* epHandle, const wchar_t* scopeName,
                     const std::wstring& value, std::wstring& lastReported, bool checkAPOType, const wchar_t* format,
                     char* out, size_t outBytes);

// A name a caller gives in UTF-8 (null counts as empty) as UTF-16; false,
// with -4 recorded, for malformed UTF-8.
bool TakeUtf8Name(ZVAPOCOMAPI_EndpointContext& endpoint, const char* utf8, std::wstring& name);

// The endpoint's change receiver, whose getters reread the configuration.
CRefPtr<CUpdateParamsFromRegistry> ReceiverOf(ZVAPOCOMAPI_EndpointContext& endpoint);

// The keys of the current I/O configuration (its profiles are its
// subkeys), of one of its profiles and of a content type of the current
// profile, each with a trailing backslash.
std::wstring IOConfigKeyOf(const ZVAPOCOMAPI_EndpointContext& endpoint);
std::wstring UserProfileKeyOf(const ZVAPOCOMAPI_EndpointContext& endpoint, const std::wstring& profile);
std::wstring ContentTypeKeyOf(const ZVAPOCOMAPI_EndpointContext& endpoint, const std::wstring& contentType);

// The end of a setter: the result of the configuration value's write goes
// into the store's Status; a failed write is -256 with its code.
BOOL FinishConfigWrite(ZVAPOCOMAPI_EndpointContext& endpoint, uint32_t written);
