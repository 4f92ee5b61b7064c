// The I/O configuration name and the endpoint index of an endpoint, from the
// properties its audio driver's installation wrote, and whether its preset
// package holds a preset for them.
#include "ZVDSPAPI.h"

#include "dsphost/IOConfigNames.h"
#include "dsphost/IOConfigPropertyKeys.h"
#include "store/APOPresetFiles.h"
#include "store/FindPresetZipPackage.h"
#include "store/HardwareIDAndSSID.h"
#include "store/PresetEntryPaths.h"
#include "zvdsplib/ExportGuard.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/TraceFuncCallTarget.h"
#include "zvdsplib/UniquePropVariant.h"

#include <windows.h>
#include <mmdeviceapi.h>

#include <cwchar>
#include <string>

namespace {
// Works out an endpoint's index first, from the index property or else from the type of its jack.
// The form factor then selects a configuration name, which the driver switches may change, and
// index and name together form the path of the preset entry that is tried in the device's package.
// Failures on the way become plain values (an unknown index, a null name, no preset) and the
// reasons go to the trace. No state is kept between calls. An unknown index is 0xFFFFFFFF, which
// the trace's casts to int show as -1.
constexpr uint32_t kNoEndpointIndex = 0xFFFFFFFFu;

// A property read as VT_UI4; `result` is the store's answer.
bool ReadUInt32(IPropertyStore* properties, const PROPERTYKEY& key, uint32_t& value, HRESULT& result)
{
    // A null store is answered here, so callers may pass their pointer on unchecked and still have
    // a code to trace.
    if (!properties) {
        result = E_POINTER;
        return false;
    }
    UniquePropVariant variant;
    result = properties->GetValue(key, variant.put());
    // A property store answers a missing property with success and an empty variant, so the type
    // has to be tested too. In that case false goes with a success code, and `value` keeps what
    // the caller put there.
    if (FAILED(result) || variant.vt() != VT_UI4)
        return false;
    value = variant.get().ulVal;
    return true;
}

// The kernel-streaming node types of the jacks, in endpoint index order.
uint32_t EndpointIndexOfJack(const GUID& jack)
{
    // The first field is enough to tell these GUIDs apart, as they share the tail that the loop
    // adds. The position is the result: 0xDFF21CE2 gives 1 and 0xDFF21DE2 gives 6, so an entry
    // inserted in the middle would shift the indices after it.
    static constexpr unsigned long kJackTypes[] = {
        0xDFF21CE1, // speaker
        0xDFF21CE2, // headphones
        0xDFF21FE3, // line connector
        0xDFF21DE5, // echo-cancelling speakerphone
        0xDFF21CE6, // communication speaker
        0xDFF21DE1, // handset
        0xDFF21DE2, // headset
    };
    for (uint32_t index = 0; index < sizeof(kJackTypes) / sizeof(kJackTypes[0]); ++index) {
        const GUID type = {kJackTypes[index], 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
        if (IsEqualGUID(jack, type))
            return index;
    }
    return kNoEndpointIndex;
}

// A readable index property wins, whatever its value. Only without one is the jack's type mapped
// to an index, and when that fails too the answer is kNoEndpointIndex.
uint32_t ReadEndpointIndex(DBG_TRACE* trace, IPropertyStore* properties)
{
    uint32_t index = kNoEndpointIndex;
    HRESULT result = S_OK;
    if (ReadUInt32(properties, PKEY_ZVAPO_EndpointIndex, index, result))
        return index;
    DBG_TRACE_Line(trace, L"Couldn't access PKEY_ZVAPO_EndpointIndex, error code = %i\n", static_cast<int>(result));
    DBG_TRACE_Line(trace, L"Retrieving endpoint index through PKEY_AudioEndpoint_JackSubType ...\n");
    UniquePropVariant jack;
    result = properties ? properties->GetValue(PKEY_AudioEndpoint_JackSubType, jack.put()) : E_POINTER;
    // The order matters: the string member of the variant has a meaning only once the type is
    // known to be VT_LPWSTR.
    if (FAILED(result) || jack.vt() != VT_LPWSTR || !jack.get().pwszVal) {
        DBG_TRACE_Line(trace, L"Couldn't access PKEY_AudioEndpoint_JackSubType, error code = %i\n",
                       static_cast<int>(result));
        return kNoEndpointIndex;
    }
    CLSID type;
    // Text that does not parse as a GUID and a GUID outside the table end the same way, with no
    // index; `type` is read only after a successful parse.
    return SUCCEEDED(CLSIDFromString(jack.get().pwszVal, &type)) ? EndpointIndexOfJack(type) : kNoEndpointIndex;
}

// The three driver switches; present when any of them reads as VT_UI4.
uint32_t ReadDriverModes(DBG_TRACE* trace, IPropertyStore* properties, bool& present)
{
    struct Switch {
        const PROPERTYKEY* key;
        uint32_t flag;
        const wchar_t* setText;
    };
    static const Switch kSwitches[] = {
        {&PKEY_ZDDRV_RedirectHeadphone_Enable, kDriverRedirectHeadphone, L"PKEY_ZDDRV_RedirectHeadphone_Enable = TRUE\n"},
        {&PKEY_ZDDRV_Headphone_Mode, kDriverHeadphoneMode, L"PKEY_ZDDRV_Headphone_Mode = TRUE\n"},
        {&PKEY_ZDDRV_Internal_Speaker_Mode, kDriverInternalSpeakerMode, L"PKEY_ZDDRV_Internal_Speaker_Mode = TRUE\n"},
    };
    present = false;
    uint32_t flags = 0;
    for (const Switch& s : kSwitches) {
        uint32_t value = 0;
        HRESULT result = S_OK;
        // A switch that cannot be read is skipped rather than taken as off. One switch stored as 0
        // with the others missing therefore gives `present` true and flags 0, which the name
        // lookup receives as a different case from no switches at all.
        if (!ReadUInt32(properties, *s.key, value, result))
            continue;
        present = true;
        if (value != 0) {
            flags |= s.flag;
            DBG_TRACE_Line(trace, s.setText);
        }
    }
    return flags;
}

// Whether the device's package holds an "AnyContent" preset of the EFX or
// the SFX type for the configuration.
bool HasAnyContentPreset(ITraceFuncCallTarget* traceTarget, IPropertyStore* properties, uint32_t endpointIndex,
                         const wchar_t* ioConfigName)
{
    DBG_TRACE* const trace = TraceOf(traceTarget);
    DBG_TRACE_Line(trace, L"Check if a preset exists for this endpoint ...\n");
    DBG_TRACE_Line(trace, L"Retreiving HardwareID, DeviceID, and SSID using PKEY_EndpointHIDKey ...\n");
    std::wstring hardwareId;
    std::wstring ssid;
    // The package is looked up by hardware id and its entry opened with the SSID, so without them
    // the answer is no preset.
    if (!GetHardwareIDAndSSID(properties, hardwareId, ssid)) {
        DBG_TRACE_Line(trace, L"Failed to parse device id.\n");
        return false;
    }
    DBG_TRACE_Line(trace, L"HardwareID = %s, SSID = %s, Endpoint index = %i.\n", hardwareId.c_str(), ssid.c_str(),
                   static_cast<int>(endpointIndex));
    std::wstring matchedId;
    const std::wstring package = FindPresetZipPackage(std::wstring(), hardwareId, matchedId, nullptr);
    bool found = false;
    if (package.empty()) {
        DBG_TRACE_Line(trace, L"Failed to find preset zip file for HardwareID = %s\n", hardwareId.c_str());
    } else {
        DBG_TRACE_Line(trace, L"Found matching preset file %s\n", package.c_str());
        // One type that opens is enough, so SFX is tried only when EFX fails.
        for (const wchar_t* apoType : {L"EFX", L"SFX"}) {
            const std::wstring entry = GetPresetZipEntryPath(endpointIndex, apoType, ioConfigName, L"AnyContent");
            if (CAPOPresetFiles::OpenPresetFile(traceTarget, package.c_str(), entry.c_str(), ssid.c_str(), nullptr,
                                                nullptr, nullptr)) {
                found = true;
                DBG_TRACE_Line(trace, L"Endpoint has 'AnyContent' preset.\n");
                break;
            }
        }
        if (!found)
            DBG_TRACE_Line(trace, L"Endpoint doesn't have a preset.\n");
    }
    // The matched id serves this trace line only; the answer is already settled in `found`.
    if (matchedId.empty())
        DBG_TRACE_Line(trace, L"Device ID is empty.\n");
    return found;
}
}

const wchar_t* ZVDSPAPI_DevicePropsToIOConfig(ITraceFuncCallTarget* traceTarget, IPropertyStore* properties,
                                              bool* presetFound, uint32_t* endpointIndex)
{
    return CatchAllocationFailure(static_cast<const wchar_t*>(nullptr), [&]() -> const wchar_t* {
        DBG_TRACE* const trace = TraceOf(traceTarget);
        CTraceFuncCall scope(trace, L"ZVDSPAPI_DevicePropsToIOConfig");
        const uint32_t index = ReadEndpointIndex(trace, properties);
        DBG_TRACE_Line(trace, L"EndpointIndex = %i\n", static_cast<int>(index));

        const wchar_t* name = nullptr;
        bool found = false;
        uint32_t formFactor = 0;
        HRESULT result = S_OK;
        if (!ReadUInt32(properties, PKEY_AudioEndpoint_FormFactor, formFactor, result)) {
            DBG_TRACE_Line(trace, L"Couldn't retrieve FormFactor\n");
        } else {
            DBG_TRACE_Line(trace, L"FormFactor = %i\n", static_cast<int>(formFactor));
            DBG_TRACE_Line(trace, L"Checking for Zodivid driver properties ...\n");
            bool driverModesPresent = false;
            const uint32_t driverModes = ReadDriverModes(trace, properties, driverModesPresent);
            name = IOConfigNameOfFormFactor(formFactor, driverModesPresent, driverModes);
            if (std::wcscmp(name, IOConfigNameOfFormFactor(formFactor, false, 0)) != 0)
                DBG_TRACE_Line(trace, L"Changed IOConfigName to %s\n", name);
            found = HasAnyContentPreset(traceTarget, properties, index, name);
        }
        DBG_TRACE_Line(trace, L"Resulting IOConfigName = %s\n", name ? name : L"");
        if (presetFound)
            *presetFound = found;
        if (endpointIndex)
            *endpointIndex = index;
        return name;
    }, SetOutOfMemoryLastError);
}
