// The store object: construction, destruction, its first handlers and the
// accessors the change receiver and the control API use.
#include "store/APOPresetFileBase.h"

#include "store/AllocatedNameList.h"
#include "store/ModuleFileVersion.h"
#include "store/RegKeyHolder.h"
#include "store/UpdateParamsFromRegistryThread.h"
#include "zvdsplib/GuidText.h"
#include "zvdsplib/TraceFuncCall.h"

namespace {
// The endpoint-wide auto-preset switch, the one delivered value the store
// acts on itself.
constexpr int32_t kEndpointComponent = -1;
// Counts only together with component -1; a record with another component or parameter id is
// passed over.
constexpr int32_t kEnableAutoPresetParam = -35;
}  // namespace

// The trace target is moved into the base, so the mutex asks GetTraceTarget() for it instead of
// using the emptied parameter. The name lists hold one entry per line, each ended by a newline,
// and the selected profile and content type start as the first entry of their lists.
CAPOPresetFileBase::CAPOPresetFileBase(uint32_t disableDevicePropertySync, uint32_t pollingOption, uint32_t typeID,
                                       CRefPtr<ITraceFuncCallTarget> trace)
    : CParamSourceIDBase(typeID, std::move(trace)),
      RegValuesLock(CSharedCriticalSection::Create()),
      StoreLock(CSharedCriticalSection::Create()),
      APOTypeMutex(std::make_unique<GlobalSyncMutex>(GetTraceTarget())),
      Status(nullptr, this, 0),
      ForceBypassAll(nullptr, this, false),
      EngineLocked(nullptr, this, false),
      RootRegKeyHandle(nullptr, this, nullptr),
      MMDevice(nullptr, this),
      AudioClient(nullptr, this),
      DevicePropertyStore(nullptr, this),
      EndpointVolume(nullptr, this),
      EndpointIndex(nullptr, this, -1),
      IOConfigName(nullptr, this),
      OverrideAPOTypeRegKeyName(nullptr, this),
      APOTypeRegKeyName(nullptr, this),
      OverrideEndpointGUIDRegKeyName(nullptr, this),
      EndpointGUIDStrRegKeyName(nullptr, this),
      PresetZipPath(nullptr, this),
      PresetFilePath(nullptr, this),
      PresetZipEntryName(nullptr, this),
      IOConfigRegKeyName(nullptr, this),
      UserProfileRegKeyName(nullptr, this),
      ParamRegKeyName(nullptr, this),
      OverrideParamRegKeyName(nullptr, this),
      PresetSwitchMutingRegKeyName(nullptr, this),
      EndpointGUIDStr(nullptr, this),
      EndpointGUID(nullptr, this, GUID{}),
      APOTypeStr(nullptr, this),
      EngineShortName(nullptr, this),
      EngineConfig(nullptr, this, _ZVAPOCOMAPI_EngineConfig{}),
      UserProfileNames(nullptr, this, L"GlobalProfile\n"),
      UserProfileName(nullptr, this, L"GlobalProfile"),
      ContentTypeNames(nullptr, this, L"AnyContent\nVoice\nMovie\nGame\nOff\n"),
      ContentTypeName(nullptr, this, L"AnyContent"),
      DetectedContentTypeName(nullptr, this),
      EnableAutoPreset(nullptr, this, false),
      IsSupported(nullptr, this, 0),
      PresetDir(nullptr, this),
      HardwareID(nullptr, this),
      DeviceID(nullptr, this),
      SSID(nullptr, this),
      DeviceIDAndEndpointIndex(nullptr, this, L"0"),
      APOModuleVersion(nullptr, this, 0),
      DisableDevicePropertySync(disableDevicePropertySync),
      PollingOption(pollingOption)
{
    // The receiver is given this store as its client and is reference counted, so it can outlive
    // the store; the destructor has to detach it.
    UpdateParams = MakeRef<CUpdateParamsFromRegistry>(this);
    add_changed_callback(Status.changed, HandlerCallback<&CAPOPresetFileBase::Status_Changed>());
    // The handlers are added after the members got their starting values, so they see later
    // changes only. Each pair registered here needs the matching RemoveHandlers call in the
    // destructor.
    RegisterHandlers<&CAPOPresetFileBase::MMDevice_Changing, &CAPOPresetFileBase::MMDevice_Changed>(MMDevice);
    RegisterHandlers<&CAPOPresetFileBase::DevicePropertyStore_Changing,
                     &CAPOPresetFileBase::DevicePropertyStore_Changed>(DevicePropertyStore);
    RegisterHandlers<&CAPOPresetFileBase::APOModuleVersion_Changing, &CAPOPresetFileBase::APOModuleVersion_Changed>(
        APOModuleVersion);
}

CAPOPresetFileBase::~CAPOPresetFileBase()
{
    ParamPollingThread.reset();
    RemoveHandlers<&CAPOPresetFileBase::MMDevice_Changing, &CAPOPresetFileBase::MMDevice_Changed>(MMDevice);
    RemoveHandlers<&CAPOPresetFileBase::DevicePropertyStore_Changing,
                   &CAPOPresetFileBase::DevicePropertyStore_Changed>(DevicePropertyStore);
    RemoveHandlers<&CAPOPresetFileBase::APOModuleVersion_Changing, &CAPOPresetFileBase::APOModuleVersion_Changed>(
        APOModuleVersion);
    // A receiver still referenced elsewhere must never call into this store.
    UpdateParams->SetClient(nullptr);
    APOTypeMutex.reset();
    const HKEY root = RootRegKeyHandle.value;
    if (root && root != HKEY_LOCAL_MACHINE)
        RegCloseKey(root);
    RemoveRegValues();
    UpdateParams.reset();
}

// Deletes the values gathered by AddRegValueToRemove, key by key. Failures are traced and skipped,
// and the list ends empty either way.
void CAPOPresetFileBase::RemoveRegValues()
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CCriticalSectionLock guard(RegValuesLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // The erase sits in the loop step so that continue passes through it too: a key that cannot be
    // opened is dropped, not tried again.
    for (auto entry = RegValuesToRemove.begin(); entry != RegValuesToRemove.end();
         entry = RegValuesToRemove.erase(entry)) {
        // Refers into the map entry, so it is valid until the erase at the end of the round.
        const std::wstring& path = entry->first;
        RegKeyHolder key;
        const LSTATUS opened = key.Open(entry->second.root, path.c_str(), KEY_ALL_ACCESS);
        if (opened != ERROR_SUCCESS) {
            DBG_TRACE_Line(trace, L"Failed to open 'HKLM\\%s' registry key with error code %i.\n", path.c_str(),
                           static_cast<int>(opened));
            continue;
        }
        // One value that cannot be deleted, for instance because it is already gone, does not keep
        // the others from being tried.
        for (const std::wstring& name : entry->second.valueNames) {
            const LSTATUS deleted = RegDeleteValueW(key.get(), name.c_str());
            if (deleted != ERROR_SUCCESS)
                DBG_TRACE_Line(trace, L"Failed to delete 'HKLM\\%s\\%s' registry value with error code %i.\n",
                               path.c_str(), name.c_str(), static_cast<int>(deleted));
        }
    }
}

void CAPOPresetFileBase::InitializeAPOPresetFile()
{
    // Held in a local reference so that the target outlives the trace scope, which still uses it
    // when the method returns.
    const CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* trace = TraceOf(target.get());
    CTraceFuncCall scope(trace, L"InitializeAPOPresetFile");
    DBG_TRACE_Line(trace, L"Retrieving module version ...\n");
    // The lookup finishes before set is entered, so handlers run by set come after it.
    APOModuleVersion.set(GetAPOAndThisModuleVersion(target.get(), nullptr, APOModuleVersionParts));
    DBG_TRACE_Line(trace, L"APO module version = { %i, %i, %i, %i }.\n", int{APOModuleVersionParts[0]},
                   int{APOModuleVersionParts[1]}, int{APOModuleVersionParts[2]}, int{APOModuleVersionParts[3]});
    DBG_TRACE_Line(trace, L"Done.\n");
}

// Has no effect; the result is a constant 0.
int CAPOPresetFileBase::ReservedHook()
{
    return 0;
}

// Does nothing, despite its name: no volume or mute state is touched.
void CAPOPresetFileBase::GraduallyMute() {}

void CAPOPresetFileBase::ResetRecordWritten(size_t, size_t) {}

// Builds the hexadecimal text from the low digit up: for 26 the low four bits give A, the shift
// leaves 1, and the result is 0x1A.
std::wstring CAPOPresetFileBase::HexArgument(uint64_t value)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring digits;
    // The test is at the end so that zero still yields one digit, 0x0.
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return L"0x" + digits;
}

void CAPOPresetFileBase::Status_Changed(void*, CallbackCallReason)
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    const long status = Status.value;
    // The cast to 32 bits keeps a negative status short: -1 shows as 0xFFFFFFFF, not as sixteen
    // digits.
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::Status_Changed",
                         HexArgument(static_cast<uint32_t>(status)).c_str());
    if (status != 0)
        DBG_TRACE_Line(trace, L"Error code = %i.\n", static_cast<int>(status));
}

void CAPOPresetFileBase::MMDevice_Changing(void*, CallbackCallReason)
{
    // An empty device pointer leaves no trace, so the first assignment is not reported with a null
    // address.
    if (!MMDevice.value)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::MMDevice_Changing",
                         HexArgument(reinterpret_cast<uintptr_t>(MMDevice.value.get())).c_str());
}

void CAPOPresetFileBase::MMDevice_Changed(void*, CallbackCallReason)
{
    // Clearing the device is silent here for the same reason; otherwise the address of the device
    // now held is traced.
    if (!MMDevice.value)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::MMDevice_Changed",
                         HexArgument(reinterpret_cast<uintptr_t>(MMDevice.value.get())).c_str());
}

// Hands out the lock without entering it. A caller that enters it is kept apart from
// GetRegKeyNames, the Free methods and the auto-preset update.
void CAPOPresetFileBase::GetCSLock(CSharedCSPtr& out)
{
    out = StoreLock;
}

// The mutex stays the store's own; the pointer must not be deleted or used once the store is being
// destroyed.
GlobalSyncMutex* CAPOPresetFileBase::GetGlobalSyncMutex()
{
    return APOTypeMutex.get();
}

void CAPOPresetFileBase::OnConfigUpdated(CUpdateParamsFromRegistry*, int) {}

void CAPOPresetFileBase::OnParamsPolled(CUpdateParamsFromRegistry*, bool, bool) {}

// Goes through the receiver's pending values and picks out the auto-preset switch; other records
// are left untouched.
void CAPOPresetFileBase::OnAsyncUpdateParamsFromRegistry(CUpdateParamsFromRegistry* receiver)
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"OnAsyncUpdateParamsFromRegistry");
    if (!receiver)
        return;
    // The total over all priorities is needed for the trace alone.
    size_t count = 0;
    for (const auto& [priority, records] : receiver->GetPendingValues())
        count += records.size();
    if (count > 0)
        DBG_TRACE_Line(trace, L"ParamInfoToBytes size = %i\n", static_cast<int>(count));
    for (const auto& [priority, records] : receiver->GetPendingValues()) {
        for (const CUpdateParamsFromRegistry::ParamRecord& record : records) {
            if (record.componentID != kEndpointComponent || record.paramID != kEnableAutoPresetParam)
                continue;
            DBG_TRACE_Line(trace, L"compId = %i, paramId = %i\n", record.componentID, record.paramID);
            // StoreLock is taken before the global mutex; code that needs both must keep this
            // order or two threads can block each other. Both are released after each record.
            CCriticalSectionLock storeLock(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
            GlobalSyncMutexLock mutexLock(this, APOTypeMutex.get(), ZV_GSM_FILE, ZV_GSM_LINE);
            // A record without data leaves the switch as it is.
            if (record.size == 0 || !record.data)
                continue;
            // The first byte decides: a little-endian 32-bit 1 is stored as 01 00 00 00 and turns
            // the switch on.
            const bool on = record.data[0] != 0;
            // An unchanged value is not set again, so it causes no change notification. With
            // several matching records the last one visited wins.
            if (on != EnableAutoPreset.value)
                EnableAutoPreset.set(on);
        }
    }
}

void CAPOPresetFileBase::GetTraceTarget(CRefPtr<ITraceFuncCallTarget>& out)
{
    out = GetTraceTarget();
}

// Returns true when all four names are known. The outputs are written even on false, and the root,
// which may be null, does not affect the result. It remains the store's handle, so the caller must
// not close it.
bool CAPOPresetFileBase::GetRegKeyNames(HKEY* root, std::wstring& ioConfigKey, std::wstring& userProfileKey,
                                        std::wstring& paramKey, std::wstring& configKey)
{
    // Held over all the copies so that the names and the root belong to the same state.
    CCriticalSectionLock guard(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    if (root)
        *root = RootRegKeyHandle.value;
    ioConfigKey = IOConfigRegKeyName.value;
    userProfileKey = UserProfileRegKeyName.value;
    paramKey = ParamRegKeyName.value;
    configKey = EndpointGUIDStrRegKeyName.value;
    return !ioConfigKey.empty() && !userProfileKey.empty() && !paramKey.empty() && !configKey.empty();
}

// The caller gets a reference of its own, which is why the destructor detaches the receiver
// instead of relying on its release.
void CAPOPresetFileBase::GetUpdateParamsFromRegistry(CRefPtr<CUpdateParamsFromRegistry>& out)
{
    out = UpdateParams;
}

// Count and array go to the list helper unchecked, so they must be passed back as they were handed
// out.
void CAPOPresetFileBase::FreeContentTypes(int count, wchar_t** names)
{
    CCriticalSectionLock guard(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    CAllocatedNameList<wchar_t>::Free(count, names);
}

void CAPOPresetFileBase::FreeIOConfigs(int count, wchar_t** names)
{
    CCriticalSectionLock guard(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    CAllocatedNameList<wchar_t>::Free(count, names);
}

std::wstring CAPOPresetFileBase::GUIDToString(const GUID& guid)
{
    // The temporary lives until the returned string has been built from its text.
    return CGuidText(guid).get();
}

// Notes a value for deletion when the store is destroyed. Entries are keyed by path alone, so a
// second call with the same path and another root adds its value under the first root.
void CAPOPresetFileBase::AddRegValueToRemove(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    if (!keyPath || !valueName)
        return;
    // The same lock guards RemoveRegValues, so the list cannot change while it is being emptied.
    CCriticalSectionLock guard(RegValuesLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // A new entry takes the root key; later ones for the path keep it.
    auto [entry, added] = RegValuesToRemove.try_emplace(keyPath);
    if (added) {
        // A handle of the entry's own: by the time the values go, the
        // caller's handle is closed and its number may name another key.
        // One that cannot be had leaves the entry without a root, and its
        // removal fails with a trace.
        if (root == HKEY_LOCAL_MACHINE)
            entry->second.root = root;
        else if (RegOpenKeyExW(root, nullptr, 0, KEY_READ | KEY_WOW64_64KEY, entry->second.ownRoot.put()) ==
                 ERROR_SUCCESS)
            entry->second.root = entry->second.ownRoot.get();
    }
    std::vector<std::wstring>& names = entry->second.valueNames;
    // Keeps each name once; a repeated one would fail on its second deletion and leave a
    // misleading error in the trace.
    for (const std::wstring& listed : names) {
        if (listed == valueName)
            return;
    }
    // Stores a copy, so the caller's text may be freed after the call.
    names.emplace_back(valueName);
}
