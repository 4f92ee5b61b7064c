// The user profile exports: the current profile, the profiles of the
// current I/O configuration (the subkeys of its key), copies and deletes of
// whole profile trees, and the profiles' display aliases.
#include "controlapi/UserProfileExports.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/ConfigurationExportSteps.h"
#include "controlapi/DisplayAlias.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/ExportedNameLists.h"
#include "controlapi/KeyLevelName.h"
#include "controlapi/TextBuffers.h"
#include "store/AllocatedNameList.h"
#include "store/RegKeyHolder.h"
#include "zvdsplib/WideToUTF8.h"

#include <cwchar>
#include <string>

namespace {
using Endpoint = ZVAPOCOMAPI_EndpointContext;

// Characters in a caller's profile buffer, terminator included: 512 wchar_t for the wide getter,
// 512 bytes for the UTF-8 one. The exports take no size, so a smaller buffer would be overrun by a
// long name.
constexpr size_t kNameChars = 512;
// The registry value, in the profile's own key, that holds its display alias.
constexpr wchar_t kProfileAlias[] = L"ProfileAlias";

// The copy itself: the target's tree replaced by the source's.
bool ReplaceProfileTree(DBG_TRACE* rec, HKEY root, const std::wstring& ioConfigKey, HKEY source,
                        const std::wstring& from, const std::wstring& to)
{
    // The name is appended as it is, so ioConfigKey has to end with its separator.
    const std::wstring targetPath = ioConfigKey + to;
    // Deleted before the copy, as values and subkeys that only the old target had would otherwise
    // survive among the copied ones. From here on a failure cannot bring the old target back,
    // which is why the caller opens the source first.
    if (!CAPOPresetFileBase::RegDeleteKeyRecursive(root, targetPath.c_str(), false)) {
        DBG_TRACE_Line(rec, L"Failed to delete reg key %s with error code %i\n", targetPath.c_str(),
                       static_cast<int>(GetLastError()));
        return false;
    }
    RegKeyHolder parent;
    LSTATUS status = parent.Create(root, ioConfigKey.c_str());
    if (status != ERROR_SUCCESS) {
        DBG_TRACE_Line(rec, L"Failed to open reg key: %s with error code %i\n", ioConfigKey.c_str(),
                       static_cast<int>(status));
        return false;
    }
    RegKeyHolder target;
    // Created relative to the parent, with a name the caller has already checked to be a single
    // key level.
    status = target.Create(parent.get(), to.c_str());
    if (status != ERROR_SUCCESS) {
        DBG_TRACE_Line(rec, L"Failed to create reg key %s at '%s' with error code %i\n", to.c_str(),
                       ioConfigKey.c_str(), static_cast<int>(status));
        return false;
    }
    // With a null subkey the values and subkeys of the source key itself are copied. Registry
    // functions return their status instead of setting the last error, so the trace uses that.
    status = RegCopyTreeW(source, nullptr, target.get());
    if (status != ERROR_SUCCESS) {
        DBG_TRACE_Line(rec, L"Failed to copy reg key '%s' to '%s' at '%s' with error code %i\n", from.c_str(),
                       to.c_str(), ioConfigKey.c_str(), static_cast<int>(status));
        return false;
    }
    return true;
}

BOOL CopyUserProfile(Endpoint& endpoint, DBG_TRACE* rec, const wchar_t* fromProfile, const wchar_t* toProfile)
{
    endpoint.ErrorContext().RecordError(0);
    if (!APOTypeSet(endpoint))
        return FailAPOTypeNotSet(endpoint);
    if (!IsKeyLevelName(fromProfile) || !IsKeyLevelName(toProfile))
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED);
    // Compared as the keys they become, so that names equal in their first
    // 255 characters count as one.
    const std::wstring from = AsKeyName(fromProfile);
    const std::wstring to = AsKeyName(toProfile);
    if (SameKeyName(from, to)) {
        DBG_TRACE_Line(rec, L"Cannot copy profile onto itself\n");
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED);
    }
    const HKEY root = endpoint.RootRegKeyHandle.value;
    const std::wstring ioConfigKey = IOConfigKeyOf(endpoint);
    // Without an I/O configuration there are no profiles to copy.
    if (ioConfigKey.empty())
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED);
    // The source first: a copy that cannot read it leaves the target alone.
    RegKeyHolder source;
    const std::wstring sourcePath = ioConfigKey + from;
    const LSTATUS opened = source.Open(root, sourcePath.c_str(), KEY_READ);
    if (opened != ERROR_SUCCESS) {
        DBG_TRACE_Line(rec, L"Failed to open reg key: %s with error code %i\n", sourcePath.c_str(),
                       static_cast<int>(opened));
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED);
    }
    const bool copied = ReplaceProfileTree(rec, root, ioConfigKey, source.get(), from, to);
    // A replaced profile lists under the same name: the tag moves anyway.
    endpoint.ProfileListTag.Move();
    return copied ? TRUE : FailWith(endpoint, ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED);
}

// Before the current profile goes: the first other profile listed becomes
// current, or none when it is the only one. False when the switch failed.
bool SwitchAwayFromProfile(Endpoint& endpoint, const void* epHandle)
{
    int count = 0;
    wchar_t** names = nullptr;
    // A tag of 0 never equals the list's: the whole list.
    uint64_t tag = 0;
    // Hands over an array that this function now owns.
    const BOOL listed = _ZVAPOCOMAPI_GetUserProfiles(epHandle, &count, &names, &tag);
    bool switched = true;
    // A failed listing is treated like an only profile: the current name is emptied and the
    // deletion goes on, with switched still true.
    if (!listed || count < 2) {
        endpoint.UserProfileName.set(std::wstring());
    } else {
        const std::wstring current = endpoint.UserProfileName.value;
        for (int i = 0; i < count; ++i) {
            // Compared as key names, like the test in DeleteUserProfile, so that the current
            // profile under another letter case is not taken for a different one.
            if (!SameKeyName(names[i], current)) {
                // Goes through the full setter, which also writes the choice to the registry. If
                // no listed name differs, nothing is switched and the result stays true.
                switched = _ZVAPOCOMAPI_SetUserProfileW(epHandle, names[i]) != FALSE;
                break;
            }
        }
    }
    // Freed only after the loop, because names[i] is handed to the setter from inside it.
    CAllocatedNameList<wchar_t>::Free(count, names);
    return switched;
}

BOOL DeleteUserProfile(Endpoint& endpoint, const void* epHandle, const wchar_t* profile)
{
    ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
    api.RecordError(0);
    if (!APOTypeSet(endpoint))
        return FailAPOTypeNotSet(endpoint);
    if (!IsKeyLevelName(profile))
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    const std::wstring name = AsKeyName(profile);
    const std::wstring path = UserProfileKeyOf(endpoint, name);
    // Without an I/O configuration the profile has no key of its own.
    if (path.empty())
        return api.RecordWindowsError(ERROR_PATH_NOT_FOUND);
    // The key goes whatever the letter case it was named in.
    const bool switched =
        !SameKeyName(name, endpoint.UserProfileName.value) || SwitchAwayFromProfile(endpoint, epHandle);
    const bool deleted = CAPOPresetFileBase::RegDeleteKeyRecursive(endpoint.RootRegKeyHandle.value, path.c_str(),
                                                                   false);
    const DWORD deleteError = GetLastError();
    endpoint.ProfileListTag.Move();
    if (!deleted)
        return api.RecordWindowsError(deleteError);
    // A failed switch has recorded its own error.
    return switched ? TRUE : FALSE;
}

BOOL SetUserProfileAlias(Endpoint& endpoint, const wchar_t* profile, const wchar_t* alias)
{
    endpoint.ErrorContext().RecordError(0);
    // A null name or alias is accepted and changes nothing.
    if (!profile || !alias)
        return TRUE;
    // The alias lists pair names and aliases line by line: a line feed in
    // an alias would shift every later pair.
    if (!IsKeyLevelName(profile) || std::wcschr(alias, L'\n'))
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    RegKeyHolder key;
    // Opened, not created: an alias must not bring a profile into being. For a profile without a
    // key nothing is written and the result is still TRUE.
    if (key.Open(endpoint.RootRegKeyHandle.value, UserProfileKeyOf(endpoint, AsKeyName(profile)).c_str(),
                 KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return TRUE;
    // A REG_SZ size is in bytes and includes the terminator: the alias "Night" takes (5 + 1) * 2 =
    // 12.
    const DWORD bytes = static_cast<DWORD>((std::wcslen(alias) + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.get(), kProfileAlias, 0, REG_SZ, reinterpret_cast<const BYTE*>(alias), bytes) !=
        ERROR_SUCCESS)
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_REGISTRY_WRITE_FAILED);
    return TRUE;
}
}  // namespace

BOOL _ZVAPOCOMAPI_GetUserProfileW(const void* epHandle, wchar_t* profile)
{
    CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
    if (!endpoint)
        return FALSE;
    endpoint->ErrorContext().RecordError(0);
    // Brings UserProfileName up to date before it is read below; in the other order the caller
    // would get the previous name.
    ReceiverOf(*endpoint)->UpdateUserProfile(endpoint.get());
    const std::wstring current = endpoint->UserProfileName.value;
    if (!ReportChangedValue(*endpoint, L"Context", epHandle, L"_ZVAPOCOMAPI_GetUserProfileW", current,
                            endpoint->LastUserProfile, true, L"User profile = %s\n"))
        return FALSE;
    // A null buffer gets nothing, but the call has still refreshed the profile and returns TRUE.
    CopyToWideBuffer(current, profile, kNameChars);
    return TRUE;
}

BOOL _ZVAPOCOMAPI_SetUserProfileW(const void* epHandle, const wchar_t* profile)
{
    return RunInternal<Endpoint>(epHandle, FALSE, L"_ZVAPOCOMAPI_SetUserProfileW", NoFurtherArgs,
                                 [&](Endpoint& endpoint, DBG_TRACE*) {
                                     if (!APOTypeSet(endpoint))
                                         return FailAPOTypeNotSet(endpoint);
                                     if (!IsKeyLevelName(profile))
                                         return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
                                     endpoint.ErrorContext().RecordError(0);
                                     // Kept in the form of its key, so a name of 300 characters is
                                     // held as its first 255 and matches the subkey it stands for.
                                     endpoint.UserProfileName.set(AsKeyName(profile));
                                     // The write is given no name, so the member has to be set
                                     // before it runs.
                                     return FinishConfigWrite(endpoint, endpoint.WriteUserProfileToReg(nullptr));
                                 });
}

BOOL _ZVAPOCOMAPI_GetUserProfiles(const void* epHandle, int* count, wchar_t*** profiles, uint64_t* tag)
{
    CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
    if (!endpoint)
        return FALSE;
    // Lists the subkeys of the current I/O configuration's key, so a change of configuration
    // changes which profiles are returned. The tag is moved by copies and deletes, which tells a
    // caller with an older tag that its list is out of date.
    return ListSubKeysUnderTag(*endpoint, epHandle, IOConfigKeyOf(*endpoint), endpoint->ProfileListTag, count,
                               profiles, tag, L"ZVAPOCOMAPI_GetUserProfiles",
                               L"Received tag %i doesn't match the current one %i. Return new profile names list.\n");
}

BOOL _ZVAPOCOMAPI_FreeProfileNames(const void* epHandle, int count, wchar_t** profiles)
{
    // Takes back an array from _ZVAPOCOMAPI_GetUserProfiles, with the count that came with it.
    return FreeListedNames(epHandle, count, profiles, L"_ZVAPOCOMAPI_FreeProfileNames");
}

extern "C" int ZVAPOCOMAPI_GetUserProfileW(void* epHandle, wchar_t* profile)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_GetUserProfileW", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) { return _ZVAPOCOMAPI_GetUserProfileW(epHandle, profile); });
}

extern "C" int ZVAPOCOMAPI_GetUserProfile(void* epHandle, char* profile)
{
    return RunLocked<Endpoint>(epHandle, FALSE, [&](Endpoint&) {
        wchar_t wide[kNameChars];
        // The wide buffer is not initialised, so it may be read only after this has succeeded.
        if (!_ZVAPOCOMAPI_GetUserProfileW(epHandle, wide))
            return FALSE;
        // UTF-8 can need more bytes than the name has characters: 200 characters of 3 bytes make
        // 600, of which 170 characters, 510 bytes, fit before the terminator.
        CopyToUtf8Buffer(WideToUTF8String(wide), profile, kNameChars);
        return TRUE;
    });
}

extern "C" int ZVAPOCOMAPI_SetUserProfileW(void* epHandle, const wchar_t* profile)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_SetUserProfileW", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) { return _ZVAPOCOMAPI_SetUserProfileW(epHandle, profile); });
}

extern "C" int ZVAPOCOMAPI_SetUserProfile(void* epHandle, const char* profile)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_SetUserProfile", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE*) {
                                   std::wstring name;
                                   // Only the conversion happens here; whether the name can be a
                                   // key is tested by the wide setter that follows.
                                   if (!TakeUtf8Name(endpoint, profile, name))
                                       return FALSE;
                                   return _ZVAPOCOMAPI_SetUserProfileW(epHandle, name.c_str());
                               });
}

extern "C" int ZVAPOCOMAPI_GetUserProfiles(void* epHandle, int* count, wchar_t*** profiles, uint64_t* tag)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_GetUserProfiles", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) {
                                   // On success with a new list the caller owns the names and
                                   // returns them through ZVAPOCOMAPI_FreeProfileNames.
                                   return _ZVAPOCOMAPI_GetUserProfiles(epHandle, count, profiles, tag);
                               });
}

extern "C" int ZVAPOCOMAPI_FreeProfileNames(void* epHandle, int count, wchar_t** profiles)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_FreeProfileNames", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) {
                                   return _ZVAPOCOMAPI_FreeProfileNames(epHandle, count, profiles);
                               });
}

extern "C" int ZVAPOCOMAPI_CopyUserProfile(void* epHandle, const wchar_t* fromProfile, const wchar_t* toProfile)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_CopyUserProfile", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE* rec) {
                                   return CopyUserProfile(endpoint, rec, fromProfile, toProfile);
                               });
}

extern "C" int ZVAPOCOMAPI_DeleteUserProfile(void* epHandle, const wchar_t* profile)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_DeleteUserProfile", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE*) {
                                   // The handle goes along with the endpoint because deleting the
                                   // current profile calls the list and set functions, which take
                                   // a handle.
                                   return DeleteUserProfile(endpoint, epHandle, profile);
                               });
}

extern "C" int ZVAPOCOMAPI_GetUserProfileAlias(void* epHandle, const wchar_t* profile, wchar_t* alias)
{
    return RunLocked<Endpoint>(epHandle, FALSE, [&](Endpoint& endpoint) {
        // The shared alias reader is told which value to read and how to build the key, so it must
        // get the same value name and key function that SetUserProfileAlias uses.
        return GetDisplayAlias(endpoint, profile, alias, kProfileAlias, UserProfileKeyOf);
    });
}

extern "C" int ZVAPOCOMAPI_SetUserProfileAlias(void* epHandle, const wchar_t* profile, const wchar_t* alias)
{
    return RunLocked<Endpoint>(epHandle, FALSE,
                               [&](Endpoint& endpoint) { return SetUserProfileAlias(endpoint, profile, alias); });
}
