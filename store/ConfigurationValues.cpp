// The configuration values of an endpoint: their readers, and the store's
// writers (the first seven slots of its receiver's client interface).
#include "store/ConfigurationValues.h"

#include "store/APOPresetFileBase.h"
#include "store/ParamSourceIDBase.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryPrimitives.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Reads and writes the values that hold an endpoint's configuration under its registry key.
// Readers take an open key and can also fetch a write time. A forced value counts only while the
// source named by its enforcer id is alive, so forced reads check that first. To write, a store's
// method gathers the target and its own property values and calls the underscored counterpart,
// which takes the mutex and writes through one shared routine. Content types also go to the
// endpoint's device property. Callers should test results against 0 only, since Win32 errors and
// HRESULTs are mixed.
constexpr size_t kEngineConfigBytes = sizeof(_ZVAPOCOMAPI_EngineConfig);
// Alias values are read into a buffer of this many bytes.
constexpr DWORD kAliasBytes = 2048;

// Reads the string first and its write time only when the caller asks for one. When it does, the
// result of the time read becomes the result of the call, so an error can come back although `out`
// already holds the value.
DWORD ReadString(HKEY key, const wchar_t* name, const wchar_t* timeName, std::wstring& out, uint64_t* outTime)
{
    // The HRESULT is passed through as a number. It is not ERROR_SUCCESS, which is what the
    // callers compare with.
    if (!key)
        return static_cast<DWORD>(E_INVALIDARG);
    const LSTATUS result = QueryStringValue(key, name, out);
    if (result != ERROR_SUCCESS || !outTime)
        return static_cast<DWORD>(result);
    return static_cast<DWORD>(QueryTimeValue(key, timeName, *outTime));
}

DWORD ReadEngineConfig(HKEY key, const wchar_t* name, _ZVAPOCOMAPI_EngineConfig& out, uint64_t* outTime)
{
    if (!key)
        return static_cast<DWORD>(E_INVALIDARG);
    std::memset(&out, 0, sizeof(out));
    DWORD size = 0;
    LSTATUS result = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return static_cast<DWORD>(result);
    if (size > kEngineConfigBytes)
        return ERROR_SUCCESS;
    result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size);
    if (result != ERROR_SUCCESS) {
        std::memset(&out, 0, sizeof(out));
        return static_cast<DWORD>(result);
    }
    // A count beyond the record's 64 pairs would send its readers past it:
    // such a record reads as none, like one too long to be a record.
    if (out.Count < 0 || out.Count > ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS) {
        std::memset(&out, 0, sizeof(out));
        return ERROR_SUCCESS;
    }
    out.Size = static_cast<int32_t>(size);
    if (!outTime)
        return ERROR_SUCCESS;
    return static_cast<DWORD>(QueryTimeValue(key, L"EngineWriteTime", *outTime));
}

// Reads the enforcer id; 0 with `alive` set while its store still runs.
DWORD ReadEnforcer(HKEY key, const wchar_t* enforcerName, bool& alive)
{
    // Set before the first return, so that each failure also reads as an enforcer that is gone.
    alive = false;
    if (!key)
        return static_cast<DWORD>(E_INVALIDARG);
    std::wstring enforcer;
    const LSTATUS result = QueryStringValue(key, enforcerName, enforcer);
    if (result != ERROR_SUCCESS)
        return static_cast<DWORD>(result);
    alive = CParamSourceIDBase::IsSourceAlive(enforcer);
    return ERROR_SUCCESS;
}

// Three outcomes have to be told apart: an error when the enforcer id or the value cannot be read,
// success with `out` filled while the enforcer lives, and success with `out` untouched once it is
// gone. A caller therefore passes an empty string and tests it afterwards, as UpdateEngine and
// UpdateIOConfig do.
DWORD ReadForcedString(HKEY key, const wchar_t* enforcerName, const wchar_t* name, const wchar_t* timeName,
                       std::wstring& out, uint64_t* outTime)
{
    bool alive = false;
    const DWORD result = ReadEnforcer(key, enforcerName, alive);
    if (result != ERROR_SUCCESS)
        return result;
    if (alive) {
        const LSTATUS read = QueryStringValue(key, name, out);
        if (read != ERROR_SUCCESS)
            return static_cast<DWORD>(read);
    }
    // The time is fetched whether or not the enforcer is alive, so success with a time does not
    // prove that a forced value was read.
    return outTime ? static_cast<DWORD>(QueryTimeValue(key, timeName, *outTime)) : ERROR_SUCCESS;
}

// An alias of at most kAliasBytes; false when it cannot be read.
bool ReadAlias(HKEY key, const wchar_t* name, std::wstring& alias)
{
    wchar_t buffer[kAliasBytes / sizeof(wchar_t)];
    // In bytes on the way in and, after the call, the number of bytes stored. An alias longer than
    // the buffer makes the call fail, and the caller then uses its fallback.
    DWORD size = sizeof(buffer);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    // Registry strings may be stored with a terminator, without one or with several, so trailing
    // nulls are trimmed by hand. A four-letter alias with its terminator takes 10 bytes, which
    // gives length 5 and then 4 after the trim. An odd last byte is dropped by the division.
    size_t length = size / sizeof(wchar_t);
    while (length > 0 && buffer[length - 1] == L'\0')
        --length;
    alias.assign(buffer, length);
    return true;
}

// Builds a text of lines in which a subkey's name is followed by its alias. A profile without a
// readable alias repeats its name, so a subkey Default gives Default on two lines. For content
// types, an opened AnyContent without an alias is shown as Music.
DWORD ReadAliases(HKEY key, const wchar_t* aliasName, bool contentTypes, std::wstring& out)
{
    out.clear();
    std::vector<std::wstring> names;
    // The result is kept for the end and does not stop the loop, so names gathered before an
    // enumeration error still appear in `out`.
    const DWORD result = RegEnumSubKeyNames(key, names);
    for (const std::wstring& name : names) {
        out += name + L"\n";
        RegKeyHolder subkey;
        const bool opened = subkey.Open(key, name.c_str(), KEY_READ) == ERROR_SUCCESS;
        if (contentTypes && !opened)
            continue;
        std::wstring alias;
        if (opened && ReadAlias(subkey.get(), aliasName, alias))
            out += alias + L"\n";
        else if (contentTypes && name == L"AnyContent")
            out += L"Music\n";
        else
            out += name + L"\n";
    }
    return result;
}

}  // namespace

// The string readers share this signature so that they can be passed as function pointers, as
// ReadConfigKeyValue and UpdateFromConfigValue expect.
DWORD RegGetContentType(HKEY key, std::wstring& out, uint64_t* outTime)
{
    return ReadString(key, L"ContentType", L"ContentTypeWriteTime", out, outTime);
}

DWORD RegGetDetectedContentType(HKEY key, std::wstring& out, uint64_t* outTime)
{
    return ReadString(key, L"DetectedContentType", L"DetectedContentTypeWriteTime", out, outTime);
}

// Uses the same write time as RegGetEngineConfig, because _WriteEngineToReg stores one time for
// the name and the configuration together.
DWORD RegGetEngineName(HKEY key, std::wstring& out, uint64_t* outTime)
{
    return ReadString(key, L"EngineName", L"EngineWriteTime", out, outTime);
}

DWORD RegGetEngineConfig(HKEY key, _ZVAPOCOMAPI_EngineConfig& out, uint64_t* outTime)
{
    return ReadEngineConfig(key, L"EngineConfig", out, outTime);
}

DWORD RegGetForcedEngineName(HKEY key, std::wstring& out, uint64_t* outTime)
{
    return ReadForcedString(key, L"EngineEnforcerID", L"ForcedEngineName", L"EngineWriteTime", out, outTime);
}

// Follows the rules of ReadForcedString for a binary record: once the enforcer is gone, `out` is
// not touched and the call can still succeed. Pass a zeroed record and test its Size.
DWORD RegGetForcedEngineConfig(HKEY key, _ZVAPOCOMAPI_EngineConfig& out, uint64_t* outTime)
{
    bool alive = false;
    const DWORD result = ReadEnforcer(key, L"EngineEnforcerID", alive);
    if (result != ERROR_SUCCESS)
        return result;
    if (alive)
        return ReadEngineConfig(key, L"ForcedEngineConfig", out, outTime);
    return outTime ? static_cast<DWORD>(QueryTimeValue(key, L"EngineWriteTime", *outTime)) : ERROR_SUCCESS;
}

DWORD RegGetIOConfig(HKEY key, std::wstring& out, uint64_t* outTime)
{
    return ReadString(key, L"IOConfig", L"IOConfigWriteTime", out, outTime);
}

DWORD RegGetForcedIOConfig(HKEY key, std::wstring& out, uint64_t* outTime)
{
    return ReadForcedString(key, L"IOConfigEnforcerID", L"ForcedIOConfig", L"IOConfigWriteTime", out, outTime);
}

DWORD RegGetUserProfile(HKEY key, std::wstring& out, uint64_t* outTime)
{
    return ReadString(key, L"UserProfile", L"UserProfileWriteTime", out, outTime);
}

DWORD RegGetProfileAliases(HKEY key, std::wstring& out)
{
    return ReadAliases(key, L"ProfileAlias", false, out);
}

DWORD RegGetContentTypeAliases(HKEY key, std::wstring& out)
{
    return ReadAliases(key, L"ContentTypeAlias", true, out);
}

namespace {

// One value a writer stores: a string, or binary data, with the name of its
// write-time value when it has one.
struct ConfigValue {
    const wchar_t* name;
    // When this is set, WriteValues stores a string; when it is null, it stores the bytes given by
    // `data` and `size`.
    const std::wstring* text;
    // Borrowed like `text`: the caller's object has to live until WriteValues has returned.
    const void* data;
    uint32_t size;
    // Null for a value without a time of its own; such a value never fills the caller's `outTime`.
    const wchar_t* timeName;
};

// Keeps the address of `text`, so the string must outlive the returned value.
ConfigValue TextValue(const wchar_t* name, const std::wstring& text, const wchar_t* timeName = nullptr)
{
    return ConfigValue{name, &text, nullptr, 0, timeName};
}

// The first Size bytes of the record, never more than the record holds.
ConfigValue EngineConfigValue(const wchar_t* name, const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* timeName)
{
    uint32_t size = 0;
    // The sign is tested before the cast. A Size of -1 would otherwise become a huge unsigned
    // number and be cut to the full record, where 0 bytes are meant.
    if (config.Size > 0)
        size = static_cast<uint32_t>(config.Size) < kEngineConfigBytes ? static_cast<uint32_t>(config.Size)
                                                                      : static_cast<uint32_t>(kEngineConfigBytes);
    return ConfigValue{name, nullptr, &config, size, timeName};
}

// Writes the values in order and stops at the first failure, which it
// traces; the write time of the timed value goes to `outTime`.
uint32_t WriteValues(const CAPOPresetFileBase::ConfigKeyTarget& target, std::initializer_list<ConfigValue> values,
                     uint64_t* outTime)
{
    const wchar_t* key = target.configKey.c_str();
    // Nothing is rolled back: values written before a failure stay in the registry. The order in
    // the list therefore matters, and the engine and forced writers put the timed value last.
    for (const ConfigValue& value : values) {
        // The name of the time value is passed on even when the caller wants no time back, so a
        // null here means only that nobody receives it.
        uint64_t* time = value.timeName ? outTime : nullptr;
        const DWORD result =
            value.text ? CAPOPresetFileBase::RegSetStrValue(target.trace.get(), target.root, key, value.name,
                                                            value.text->c_str(), time, value.timeName)
                       : CAPOPresetFileBase::RegSetBinValue(target.trace.get(), target.root, key, value.name,
                                                            value.data, value.size, time, value.timeName);
        if (result != ERROR_SUCCESS) {
            DBG_TRACE_Line(TraceOf(target.trace.get()),
                           L"Failed to write '%s' value to the registry at '%s' with error = 0x%X\n", value.name, key,
                           static_cast<unsigned>(result));
            return result;
        }
    }
    return ERROR_SUCCESS;
}

// The texts that tell the two content-type writers apart.
struct ContentTypeKind {
    const wchar_t* scope;
    const wchar_t* valueName;
    const wchar_t* timeName;
    // A trace format with one %s, which is filled with the content type.
    const wchar_t* written;
    const wchar_t* syncing;
    // Traced as it stands, without arguments, when there is no device property store to update.
    const wchar_t* noPropertyStore;
};

const ContentTypeKind kContentType = {
    L"CAPOPresetFileBase::_WriteContentTypeToReg",
    L"ContentType",
    L"ContentTypeWriteTime",
    L"Content Type = %s\n",
    L"Syncing device property with received ContentType ...\n",
    L"Couldn't sync device property with received ContentType because DevicePropertyStore == NULL \n",
};

const ContentTypeKind kDetectedContentType = {
    L"CAPOPresetFileBase::WriteDetectedContentTypeToReg",
    L"DetectedContentType",
    L"DetectedContentTypeWriteTime",
    L"Detected Content Type = %s\n",
    L"Syncing device property with received DetectedContentType ...\n",
    L"Couldn't sync device property with received DetectedContentType because DevicePropertyStore == NULL \n",
};

// The registry value first, then the endpoint property, which other parts
// of the audio stack read.
uint32_t WriteContentType(const ContentTypeKind& kind, const CAPOPresetFileBase::ConfigKeyTarget& target,
                          const std::wstring& contentType, IPropertyStore* deviceProperties, const PROPERTYKEY& key,
                          const std::wstring& endpointID, uint64_t* outTime)
{
    // Held until the function returns, so it covers the registry write and the property update.
    // Writers that share this mutex cannot leave the two with values from different calls by
    // interleaving.
    GlobalSyncMutexLock lock(nullptr, target.mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    DBG_TRACE* trace = TraceOf(target.trace.get());
    CTraceFuncCall scope(trace, kind.scope);
    // A failed registry write ends the call before the device property is touched, so the property
    // does not get ahead of the registry.
    const uint32_t result = WriteValues(target, {TextValue(kind.valueName, contentType, kind.timeName)}, outTime);
    if (result != ERROR_SUCCESS)
        return result;
    DBG_TRACE_Line(trace, kind.written, contentType.c_str());
    // A missing property store is not an error, because the registry already holds the value.
    if (!deviceProperties) {
        DBG_TRACE_Line(trace, kind.noPropertyStore);
        return ERROR_SUCCESS;
    }
    DBG_TRACE_Line(trace, kind.syncing);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    // SetValue copies the text; the variant is not cleared.
    value.pwszVal = const_cast<wchar_t*>(contentType.c_str());
    // If this fails, the registry keeps the new value and the caller receives the HRESULT. S_OK is
    // 0, so success looks the same as ERROR_SUCCESS.
    const HRESULT set = deviceProperties->SetValue(key, value);
    if (FAILED(set)) {
        const GUID& id = key.fmtid;
        DBG_TRACE_Line(trace,
                       L"Failed to set property {{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}, "
                       L"%i} of endpoint %s with error code %i\n",
                       id.Data1, id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4],
                       id.Data4[5], id.Data4[6], id.Data4[7], static_cast<int>(key.pid), endpointID.c_str(),
                       static_cast<int>(set));
    } else {
        DBG_TRACE_Line(trace, L"Done.\n");
    }
    return static_cast<uint32_t>(set);
}

}  // namespace

// Gathers what the underscored writers need, so that they work from their arguments without
// reading the store's properties. The mutex and the root key still come from the store, which has
// to keep them open while the target is in use.
CAPOPresetFileBase::ConfigKeyTarget CAPOPresetFileBase::CopyConfigKeyTarget()
{
    return ConfigKeyTarget{GetTraceTarget(), APOTypeMutex.get(), RootRegKeyHandle.value,
                           EndpointGUIDStrRegKeyName.value};
}

// Only the configuration carries a time, and it is written second. If the name cannot be written,
// the stored configuration and EngineWriteTime stay as they were.
uint32_t CAPOPresetFileBase::_WriteEngineToReg(const ConfigKeyTarget& target, const std::wstring& engineName,
                                               const _ZVAPOCOMAPI_EngineConfig& config, uint64_t* outTime)
{
    GlobalSyncMutexLock lock(nullptr, target.mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    CTraceFuncCall scope(TraceOf(target.trace.get()), L"CAPOPresetFileBase::_WriteEngineToReg");
    return WriteValues(target,
                       {TextValue(L"EngineName", engineName),
                        EngineConfigValue(L"EngineConfig", config, L"EngineWriteTime")},
                       outTime);
}

// Writes the enforcer id with the values because the forced readers look at the id first and
// ignore the values once its source is gone.
uint32_t CAPOPresetFileBase::_WriteForcedEngineToReg(const ConfigKeyTarget& target, const std::wstring& enforcerID,
                                                     const std::wstring& engineName,
                                                     const _ZVAPOCOMAPI_EngineConfig& config, uint64_t* outTime)
{
    GlobalSyncMutexLock lock(nullptr, target.mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    CTraceFuncCall scope(TraceOf(target.trace.get()), L"CAPOPresetFileBase::_WriteForcedEngineToReg");
    return WriteValues(target,
                       {TextValue(L"EngineEnforcerID", enforcerID), TextValue(L"ForcedEngineName", engineName),
                        EngineConfigValue(L"ForcedEngineConfig", config, L"ForcedEngineWriteTime")},
                       outTime);
}

// Traces the new value only on success; WriteValues has already traced a failure.
uint32_t CAPOPresetFileBase::_WriteIOConfigToReg(const ConfigKeyTarget& target, const std::wstring& ioConfig,
                                                 uint64_t* outTime)
{
    GlobalSyncMutexLock lock(nullptr, target.mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    DBG_TRACE* trace = TraceOf(target.trace.get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::_WriteIOConfigToReg");
    const uint32_t result = WriteValues(target, {TextValue(L"IOConfig", ioConfig, L"IOConfigWriteTime")}, outTime);
    if (result == ERROR_SUCCESS)
        DBG_TRACE_Line(trace, L"I/O Config = %s\n", ioConfig.c_str());
    return result;
}

// Same pattern as the forced engine: the id that RegGetForcedIOConfig checks goes first, then the
// value with its time.
uint32_t CAPOPresetFileBase::_WriteForcedIOConfigToReg(const ConfigKeyTarget& target, const std::wstring& enforcerID,
                                                       const std::wstring& ioConfig, uint64_t* outTime)
{
    GlobalSyncMutexLock lock(nullptr, target.mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    DBG_TRACE* trace = TraceOf(target.trace.get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::_WriteForcedIOConfigToReg");
    const uint32_t result =
        WriteValues(target,
                    {TextValue(L"IOConfigEnforcerID", enforcerID),
                     TextValue(L"ForcedIOConfig", ioConfig, L"ForcedIOConfigWriteTime")},
                    outTime);
    if (result == ERROR_SUCCESS)
        DBG_TRACE_Line(trace, L"I/O Config = %s\n", ioConfig.c_str());
    return result;
}

uint32_t CAPOPresetFileBase::_WriteUserProfileToReg(const ConfigKeyTarget& target, const std::wstring& userProfile,
                                                    uint64_t* outTime)
{
    GlobalSyncMutexLock lock(nullptr, target.mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    DBG_TRACE* trace = TraceOf(target.trace.get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::_WriteUserProfileToReg");
    const uint32_t result =
        WriteValues(target, {TextValue(L"UserProfile", userProfile, L"UserProfileWriteTime")}, outTime);
    if (result == ERROR_SUCCESS)
        DBG_TRACE_Line(trace, L"User profile = %s\n", userProfile.c_str());
    return result;
}

uint32_t CAPOPresetFileBase::_WriteContentTypeToReg(const ConfigKeyTarget& target, const std::wstring& contentType,
                                                    IPropertyStore* deviceProperties, const PROPERTYKEY& key,
                                                    const std::wstring& endpointID, uint64_t* outTime)
{
    return WriteContentType(kContentType, target, contentType, deviceProperties, key, endpointID, outTime);
}

uint32_t CAPOPresetFileBase::_WriteDetectedContentTypeToReg(const ConfigKeyTarget& target,
                                                            const std::wstring& contentType,
                                                            IPropertyStore* deviceProperties, const PROPERTYKEY& key,
                                                            const std::wstring& endpointID, uint64_t* outTime)
{
    return WriteContentType(kDetectedContentType, target, contentType, deviceProperties, key, endpointID, outTime);
}

// Saves the engine name and configuration that the properties hold now. The target and both values
// are taken from the store before _WriteEngineToReg waits for the mutex.
uint32_t CAPOPresetFileBase::WriteEngineToReg(uint64_t* outTime)
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::WriteEngineToReg");
    return _WriteEngineToReg(CopyConfigKeyTarget(), EngineShortName.value, EngineConfig.value, outTime);
}

// Names this store as the enforcer, through its own source id. The forced engine thus lapses by
// itself when the store is no longer alive, without anyone deleting the values.
uint32_t CAPOPresetFileBase::WriteForcedEngineToReg(uint64_t* outTime)
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::WriteForcedEngineToReg");
    return _WriteForcedEngineToReg(CopyConfigKeyTarget(), GetSourceIDText(), EngineShortName.value,
                                   EngineConfig.value, outTime);
}

uint32_t CAPOPresetFileBase::WriteIOConfigToReg(uint64_t* outTime)
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::WriteIOConfigToReg");
    return _WriteIOConfigToReg(CopyConfigKeyTarget(), IOConfigName.value, outTime);
}

// Forces the store's current I/O configuration under its own source id, so it lapses together with
// the store, as the forced engine does.
uint32_t CAPOPresetFileBase::WriteForcedIOConfigToReg(uint64_t* outTime)
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::WriteForcedIOConfigToReg");
    return _WriteForcedIOConfigToReg(CopyConfigKeyTarget(), GetSourceIDText(), IOConfigName.value, outTime);
}

uint32_t CAPOPresetFileBase::WriteUserProfileToReg(uint64_t* outTime)
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::WriteUserProfileToReg");
    return _WriteUserProfileToReg(CopyConfigKeyTarget(), UserProfileName.value, outTime);
}

// Works without a device property store as well; WriteContentType then updates the registry alone
// and reports success.
uint32_t CAPOPresetFileBase::WriteContentTypeToReg(uint64_t* outTime)
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::WriteContentTypeToReg");
    return _WriteContentTypeToReg(CopyConfigKeyTarget(), ContentTypeName.value, DevicePropertyStore.value.get(),
                                  ContentTypePropertyKey, EndpointID, outTime);
}

// Differs from WriteContentTypeToReg in the value names and the property key, so a detected type
// is kept beside the chosen one and does not overwrite it.
uint32_t CAPOPresetFileBase::WriteDetectedContentTypeToReg(uint64_t* outTime)
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::WriteDetectedContentTypeToReg");
    return _WriteDetectedContentTypeToReg(CopyConfigKeyTarget(), DetectedContentTypeName.value,
                                          DevicePropertyStore.value.get(), DetectedContentTypePropertyKey, EndpointID,
                                          outTime);
}
