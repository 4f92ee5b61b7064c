// The identity of a store: device properties, preset package, root key,
// APO type and endpoint GUID, turned into the identity properties and the
// key names of the APO type and of the configuration key. Each level's
// Changed handler registers the level below; its Changing handler removes it.
#include "store/APOPresetFileBase.h"

#include "ZVDSPAPI.h"
#include "store/AppliedFromRegistry.h"
#include "store/ConfigurationValues.h"
#include "store/EndpointPropertyKeys.h"
#include "store/FindPresetZipPackage.h"
#include "store/HardwareIDAndSSID.h"
#include "store/RegistryKeyNames.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniquePropVariant.h"

#include <vector>

namespace {

// The mutex and the content-type property ids of an APO type; every other
// type shares one mutex and has no content-type properties.
struct APOTypeRow {
    const wchar_t* type;
    const wchar_t* mutexName;
    // The same id is used in both property sets, the content type's and the detected content
    // type's: EFX gives 3 in each.
    DWORD contentTypePid;
};

constexpr APOTypeRow kAPOTypes[] = {
    {L"EFX", L"{CD147EE7-2140-4445-B39A-473D43BE970D}", 3},
    {L"MFX", L"{36B0FFEC-2F71-433D-A3FF-55E149CF7F3A}", 2},
    {L"SFX", L"{651B4609-6CC8-4137-B61B-193FE66D2A1C}", 1},
};
constexpr wchar_t kOtherAPOTypeMutex[] = L"{76957D8F-A424-4E75-9984-8F053A875C95}";

constexpr DWORD kPresetDirChars = 2048;

// The folder with its environment variables expanded, however long.
std::wstring ExpandFolder(const wchar_t* folder)
{
    std::vector<wchar_t> buffer(kPresetDirChars);
    DWORD needed = ExpandEnvironmentStringsW(folder, buffer.data(), kPresetDirChars);
    // The call returns the characters needed, terminator included. If 3000 are needed, the first
    // 2048 hold nothing usable yet: the buffer grows to 3000 and the text is expanded again.
    if (needed > kPresetDirChars) {
        buffer.resize(needed);
        needed = ExpandEnvironmentStringsW(folder, buffer.data(), needed);
    }
    // Zero is a failure; more than the buffer means that the environment grew between the two
    // calls. Either gives an empty folder rather than a cut-off path.
    if (needed == 0 || needed > buffer.size())
        return {};
    return std::wstring(buffer.data());
}

}  // namespace

// Takes the old device's identity down while DevicePropertyStore still holds the old store; with
// none there was nothing to take down. HardwareID, PresetDir, IsSupported, the root key and
// DeviceIDAndEndpointIndex are not cleared here and stay until DevicePropertyStore_Changed sets
// them.
void CAPOPresetFileBase::DevicePropertyStore_Changing(void*, CallbackCallReason)
{
    if (!DevicePropertyStore.value)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::DevicePropertyStore_Changing",
                         HexArgument(reinterpret_cast<uintptr_t>(DevicePropertyStore.value.get())).c_str());
    // The I/O configuration goes first, so that its Changing handler removes
    // the levels below it while the identity they were built on still holds.
    IOConfigName.set(std::wstring());
    EndpointIndex.set(-1);
    PresetZipPath.set(std::wstring());
    DeviceID.set(std::wstring());
    SSID.set(std::wstring());
    EndpointGUIDStr.set(std::wstring());
    EndpointGUID.set(GUID{});
}

// Reads the new device's identity in order of dependence: the hardware id picks the root key and
// the preset package, the package gives the device id, and the device id with the endpoint index
// gives the name that the lower levels' keys are built on. A property that is absent or of the
// wrong type is traced and skipped, without ending the rest.
void CAPOPresetFileBase::DevicePropertyStore_Changed(void*, CallbackCallReason)
{
    // A reference of its own keeps the property store alive through the sets below, whose handlers
    // may run in between.
    const CRefPtr<IPropertyStore> properties = DevicePropertyStore.value;
    if (!properties)
        return;
    const CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* trace = TraceOf(target.get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::DevicePropertyStore_Changed",
                         HexArgument(reinterpret_cast<uintptr_t>(properties.get())).c_str());

    UniquePropVariant value;
    HRESULT result = properties->GetValue(PKEY_ZVAPO_IsSupported, value.put());
    if (SUCCEEDED(result) && value.vt() == VT_UI4) {
        IsSupported.set(static_cast<int>(value.get().ulVal));
        DBG_TRACE_Line(trace, L"IsSupported = %i\n", IsSupported.value);
    } else {
        DBG_TRACE_Line(trace, L"PKEY_ZVAPO_IsSupported property is not present.\n");
    }

    result = properties->GetValue(PKEY_ZVAPO_PresetZipDir, value.put());
    if (SUCCEEDED(result) && value.vt() == VT_LPWSTR) {
        PresetDir.set(ExpandFolder(value.get().pwszVal));
        DBG_TRACE_Line(trace, L"Retrieved APO preset directory = %s\n", PresetDir.value.c_str());
    } else {
        DBG_TRACE_Line(trace, L"PKEY_ZVAPO_PresetZipDir property is not present.\n");
    }

    result = properties->GetValue(PKEY_AudioEndpoint_GUID, value.put());
    if (SUCCEEDED(result) && value.vt() == VT_LPWSTR) {
        const wchar_t* text = value.get().pwszVal;
        // The text is kept even when it is no GUID, because the key names are built from it;
        // EndpointGUID changes only when the text parses.
        EndpointGUIDStr.set(text ? text : L"");
        GUID guid;
        if (text && SUCCEEDED(CLSIDFromString(text, &guid))) {
            EndpointGUID.set(guid);
            DBG_TRACE_Line(trace, L"Retrieved endpoint GUID = %s\n", text);
        }
    } else {
        DBG_TRACE_Line(trace, L"PKEY_AudioEndpoint_GUID property is not present.\n");
    }

    DBG_TRACE_Line(trace, L"Retrieving HardwareID and SSID from PKEY_EndpointHIDKey ...\n");
    std::wstring hardwareID;
    std::wstring ssid;
    if (GetHardwareIDAndSSID(properties.get(), hardwareID, ssid)) {
        HardwareID.set(hardwareID);
        // The old root goes only after the new one is in place, so that the
        // root key's handlers never see a closed key.
        const HKEY oldRoot = RootRegKeyHandle.value;
        RootRegKeyHandle.set(DBG_TRACE_GetAPORootRegKeyHandle(trace, hardwareID.c_str()));
        // The predefined key is not the store's to close, and a handle that came back unchanged is
        // still in use.
        if (oldRoot && oldRoot != HKEY_LOCAL_MACHINE && oldRoot != RootRegKeyHandle.value)
            RegCloseKey(oldRoot);
        SSID.set(ssid);
        DBG_TRACE_Line(trace, L"HardwareID = %s, SSID = %s.\n", HardwareID.value.c_str(), SSID.value.c_str());
    } else {
        hardwareID.clear();
        DBG_TRACE_Line(trace, L"Failed to retrieve PKEY_EndpointHIDKey value with error code %i.\n",
                       static_cast<int>(result));
    }

    DBG_TRACE_Line(trace, L"Searching for preset .zip archive path ...\n");
    // Emptied first, so that finding the same path again still counts as a change.
    PresetZipPath.set(std::wstring());
    std::wstring matchedID;
    PresetZipPath.set(FindPresetZipPackage(PresetDir.value, hardwareID, matchedID, nullptr));
    if (!PresetZipPath.value.empty())
        DBG_TRACE_Line(trace, L"Found matching preset file %s\n", PresetZipPath.value.c_str());
    else
        DBG_TRACE_Line(trace, L"Failed to find preset zip file for HardwareID = %s\n", HardwareID.value.c_str());

    // The leading part of the hardware id that made the package's name, so without a package the
    // device id is empty.
    DeviceID.set(matchedID);
    if (!DeviceID.value.empty())
        DBG_TRACE_Line(trace, L"DeviceID = %s.\n", DeviceID.value.c_str());
    else
        DBG_TRACE_Line(trace, L"Device ID is empty.\n");

    DBG_TRACE_Line(trace, L"Retrieving endpoint index through PKEY_ZVAPO_EndpointIndex ...\n");
    // Becomes -1, no index, in the cast below if the call does not fill it in.
    uint32_t index = 0xFFFFFFFFu;
    ZVDSPAPI_DevicePropsToIOConfig(target.get(), properties.get(), nullptr, &index);
    const int endpointIndex = static_cast<int>(index);
    DBG_TRACE_Line(trace, L"Endpoint index = %i\n", endpointIndex);
    if (endpointIndex == EndpointIndex.value)
        DBG_TRACE_Line(trace, L"Endpoint index hasn't changed.\n");
    else
        EndpointIndex.set(endpointIndex);

    // Set after the GUID text, the root key and the device id, since its handlers bring up the
    // levels that work with these.
    DeviceIDAndEndpointIndex.set(MakeDeviceIDAndEndpointIndex(DeviceID.value, EndpointIndex.value));
    DBG_TRACE_Line(trace, L"DeviceIDAndEndpointIndex = %s\n", DeviceIDAndEndpointIndex.value.c_str());

    // Comes last, when the whole identity is in place; UpdateParams may be null.
    if (UpdateParams)
        UpdateParams->UpdateIOConfig(this, false);
}

// Changing tests the old version and Changed the new one, with 0 for none, so registrations stay
// paired: from 0 to 5 only Changed acts, from 5 to 7 the handlers are removed and registered
// again, from 7 to 0 only Changing acts. The levels below follow the same pattern with an empty
// text in place of 0.
void CAPOPresetFileBase::APOModuleVersion_Changing(void*, CallbackCallReason)
{
    if (APOModuleVersion.value == 0)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::APOModuleVersion_Changing",
                         HexArgument(APOModuleVersion.value).c_str());
    RemoveHandlers<&CAPOPresetFileBase::ParamRegKeyName_Changing, &CAPOPresetFileBase::ParamRegKeyName_Changed>(
        ParamRegKeyName);
    RemoveHandlers<&CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changing,
                   &CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changed>(DeviceIDAndEndpointIndex);
}

// Starts the chain: DeviceIDAndEndpointIndex is registered here, its handler registers APOTypeStr,
// that one EndpointGUIDStr and that one IOConfigName. A level whose value is empty registers
// nothing further, so the chain stops there.
void CAPOPresetFileBase::APOModuleVersion_Changed(void*, CallbackCallReason)
{
    if (APOModuleVersion.value == 0)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::APOModuleVersion_Changed",
                         HexArgument(APOModuleVersion.value).c_str());
    RegisterHandlers<&CAPOPresetFileBase::ParamRegKeyName_Changing, &CAPOPresetFileBase::ParamRegKeyName_Changed>(
        ParamRegKeyName);
    RegisterHandlers<&CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changing,
                     &CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changed>(DeviceIDAndEndpointIndex);
}

// This handler and the next only trace; no level hangs below the parameter key's name here.
void CAPOPresetFileBase::ParamRegKeyName_Changing(void*, CallbackCallReason)
{
    if (ParamRegKeyName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::ParamRegKeyName_Changing",
                         ParamRegKeyName.value.c_str());
}

void CAPOPresetFileBase::ParamRegKeyName_Changed(void*, CallbackCallReason)
{
    if (ParamRegKeyName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::ParamRegKeyName_Changed",
                         ParamRegKeyName.value.c_str());
}

void CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changing(void*, CallbackCallReason)
{
    if (DeviceIDAndEndpointIndex.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changing",
                         DeviceIDAndEndpointIndex.value.c_str());
    RemoveHandlers<&CAPOPresetFileBase::APOTypeStr_Changing, &CAPOPresetFileBase::APOTypeStr_Changed>(APOTypeStr);
}

void CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changed(void*, CallbackCallReason)
{
    if (DeviceIDAndEndpointIndex.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::DeviceIDAndEndpointIndex_Changed",
                         DeviceIDAndEndpointIndex.value.c_str());
    RegisterHandlers<&CAPOPresetFileBase::APOTypeStr_Changing, &CAPOPresetFileBase::APOTypeStr_Changed>(APOTypeStr);
}

void CAPOPresetFileBase::APOTypeStr_Changing(void*, CallbackCallReason)
{
    if (APOTypeStr.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::APOTypeStr_Changing",
                         APOTypeStr.value.c_str());
    // The endpoint level is detached first, while the mutex and the property keys of the old type
    // are still there.
    RemoveHandlers<&CAPOPresetFileBase::EndpointGUIDStr_Changing, &CAPOPresetFileBase::EndpointGUIDStr_Changed>(
        EndpointGUIDStr);
    // The object stays: the next APO type names it again.
    APOTypeMutex->Close();
    // Needed because APOTypeStr_Changed sets the two keys only for a type in the table: after MFX,
    // an unlisted type would otherwise keep id 2.
    ContentTypePropertyKey = PROPERTYKEY{};
    DetectedContentTypePropertyKey = PROPERTYKEY{};
}

void CAPOPresetFileBase::APOTypeStr_Changed(void*, CallbackCallReason)
{
    if (APOTypeStr.value.empty())
        return;
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::APOTypeStr_Changed", APOTypeStr.value.c_str());
    // Holds for a type the table lacks. The match is exact, so "efx" also ends up here.
    const wchar_t* mutexName = kOtherAPOTypeMutex;
    for (const APOTypeRow& row : kAPOTypes) {
        if (APOTypeStr.value == row.type) {
            ContentTypePropertyKey = PROPERTYKEY{ZVAPO_ContentTypePropertySet, row.contentTypePid};
            DetectedContentTypePropertyKey = PROPERTYKEY{ZVAPO_DetectedContentTypePropertySet, row.contentTypePid};
            mutexName = row.mutexName;
            break;
        }
    }
    DBG_TRACE_Line(trace, L"Global mutex name = %s\n", mutexName);
    APOTypeMutex->Create(mutexName);
    // Both names must be set before the registration below, because EndpointGUIDStr_Changed
    // appends to them. With "X" as DeviceIDAndEndpointIndex and the type EFX, both end in
    // "APO\X\EFX".
    OverrideAPOTypeRegKeyName.set(L"Software\\Kestrava\\Overrides\\APO\\" + DeviceIDAndEndpointIndex.value + L"\\" +
                                  APOTypeStr.value);
    APOTypeRegKeyName.set(L"Software\\Kestrava\\APO\\" + DeviceIDAndEndpointIndex.value + L"\\" + APOTypeStr.value);
    DBG_TRACE_Line(trace, L"APOTypeRegKeyName = %s\n", APOTypeRegKeyName.value.c_str());
    RegisterHandlers<&CAPOPresetFileBase::EndpointGUIDStr_Changing, &CAPOPresetFileBase::EndpointGUIDStr_Changed>(
        EndpointGUIDStr);
}

void CAPOPresetFileBase::EndpointGUIDStr_Changing(void*, CallbackCallReason)
{
    if (EndpointGUIDStr.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EndpointGUIDStr_Changing",
                         EndpointGUIDStr.value.c_str());
    // The key names made from the old GUID text are not cleared; they stay until the next
    // non-empty text replaces them.
    RemoveHandlers<&CAPOPresetFileBase::IOConfigName_Changing, &CAPOPresetFileBase::IOConfigName_Changed>(
        IOConfigName);
}

void CAPOPresetFileBase::EndpointGUIDStr_Changed(void*, CallbackCallReason)
{
    if (EndpointGUIDStr.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EndpointGUIDStr_Changed",
                         EndpointGUIDStr.value.c_str());
    // The override key ends in the literal word EndpointGUID and so does not depend on the
    // endpoint's GUID; the ordinary key below ends in the GUID text itself.
    OverrideEndpointGUIDRegKeyName.set(OverrideAPOTypeRegKeyName.value + L"\\EndpointGUID");
    EndpointGUIDStrRegKeyName.set(APOTypeRegKeyName.value + L"\\" + EndpointGUIDStr.value);
    // Told after both names are set and before the I/O level comes up.
    if (UpdateParams)
        UpdateParams->OnKeyNamesChanged();

    // A forced I/O configuration counts only while its enforcer lives; one
    // that is not there reads as nothing.
    std::wstring forced;
    // The read must succeed and the text must pass IsKeyLevel. Otherwise IOConfigName keeps its
    // value and only its handlers are registered.
    const bool isForced = ReadConfigKeyValue(RegGetForcedIOConfig, forced) == ERROR_SUCCESS && IsKeyLevel(forced);
    if (!isForced) {
        RegisterHandlers<&CAPOPresetFileBase::IOConfigName_Changing, &CAPOPresetFileBase::IOConfigName_Changed>(
            IOConfigName);
        return;
    }
    // The forced name came from the configuration key: the I/O level,
    // registered here with it, does not write it back there.
    CAppliedFromRegistry applied(*this, CAppliedFromRegistry::Value::IOConfig, forced);
    // The name goes in before its handlers, so they start out with the forced one. The guard above
    // lives to the end of the function and so covers both the set and the registration.
    IOConfigName.set(forced);
    RegisterHandlers<&CAPOPresetFileBase::IOConfigName_Changing, &CAPOPresetFileBase::IOConfigName_Changed>(
        IOConfigName);
}
