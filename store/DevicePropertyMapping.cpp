// Endpoint-wide parameters mirrored into the endpoint's properties: the
// copies from the registry into the property store and back, and the
// refreshes.
#include "store/APOPresetFileBase.h"

#include "store/MirroredEndpointParams.h"
#include "store/PropertyKeyTrace.h"
#include "zvdsplib/ByteCodec.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniquePropVariant.h"

#include <optional>

namespace {
// The two forms a mirrored parameter takes: a switch, stored in 1 byte and
// mirrored as 0 or 1, and an unsigned value of 4 bytes mirrored as it is.
struct DeviceValueForm {
    bool isSwitch;
    // Trace scopes of the copies into the property and back, and the line
    // of a default taken for a missing parameter.
    const wchar_t* toPropertyScope;
    const wchar_t* toParameterScope;
    const wchar_t* defaultMessage;

    uint32_t Size() const { return isSwitch ? 1 : 4; }
    // For a switch 7 becomes 1; for an unsigned value it stays 7.
    uint32_t Normalised(uint32_t value) const { return isSwitch ? (value != 0 ? 1 : 0) : value; }
    // Switches compare as on or off, unsigned values as they are.
    bool Same(uint32_t a, uint32_t b) const { return Normalised(a) == Normalised(b); }

    // The parameter's record under ParamRegKeyName (channel -1); false when
    // it is missing or of another size.
    bool ReadParameter(CAPOPresetFileBase& store, int32_t componentId, int32_t paramId, uint32_t& value) const
    {
        // ReadUInt32 takes four bytes even when a switch fills only the first; the other three
        // must be zero, or a stored 0 could read as on.
        uint8_t bytes[4] = {};
        uint32_t size = Size();
        if (!store.__GetParameter(componentId, paramId, -1, bytes, &size, nullptr, nullptr) || size != Size())
            return false;
        uint8_t* cursor = bytes;
        value = ReadUInt32(cursor);
        return true;
    }
};

constexpr DeviceValueForm kSwitchValueForm = {
    true, L"BoolParamToDeviceProp", L"DevicePropToBoolParam",
    L"Failed to retreive value for boolean paramId = %i, use default value %i\n"};
constexpr DeviceValueForm kUIntValueForm = {
    false, L"UIntParamToDeviceProp", L"DevicePropToUIntParam",
    L"Failed to retreive value for uint paramId = %i, use default value %i\n"};

const DeviceValueForm& FormOf(const MirroredEndpointParam& param)
{
    return param.isSwitch ? kSwitchValueForm : kUIntValueForm;
}

// Copies one parameter of ParamRegKeyName into the property `key`.
bool ParamToDeviceProp(CAPOPresetFileBase& store, const DeviceValueForm& form, int32_t componentId, int32_t paramId,
                       const PROPERTYKEY& key, const uint32_t* defaultValue)
{
    const CRefPtr<ITraceFuncCallTarget> target = store.GetTraceTarget();
    DBG_TRACE* rec = TraceOf(target.get());
    // The scope opens with the first line there is to trace.
    std::optional<CTraceFuncCall> scope;
    uint32_t value = 0;
    const bool fromRegistry = form.ReadParameter(store, componentId, paramId, value);
    if (!fromRegistry && !defaultValue)
        return false;
    // The default is normalised too: a switch default of 5 is traced and mirrored as 1.
    value = form.Normalised(fromRegistry ? value : *defaultValue);
    if (!fromRegistry) {
        scope.emplace(rec, form.toPropertyScope);
        DBG_TRACE_Line(rec, form.defaultMessage, static_cast<int>(paramId), static_cast<int>(value));
    }
    IPropertyStore* properties = store.DevicePropertyStore.value.get();
    UniquePropVariant current;
    // An equal property is not written again. Equality follows the form, so a switch property
    // holding 5 already matches a parameter of 1 and keeps its 5. The result tells whether the
    // parameter exists, not whether anything was written: a default that reached the property
    // still gives false.
    if (properties && SUCCEEDED(properties->GetValue(key, current.put())) && current.vt() == VT_UI4 &&
        form.Same(current.get().ulVal, value))
        return fromRegistry;
    PROPVARIANT next;
    PropVariantInit(&next);
    next.vt = VT_UI4;
    next.ulVal = value;
    // No commit: the endpoint's store keeps what is set.
    const HRESULT hr = properties ? properties->SetValue(key, next) : E_POINTER;
    // A property store that is not there arrives here as E_POINTER and is traced like a refused
    // write. The scope may be open already from the default's line; a second emplace would close
    // it and open another.
    if (FAILED(hr)) {
        if (!scope)
            scope.emplace(rec, form.toPropertyScope);
        DBG_TRACE_Line(rec, L"Failed to set device property value with error code %i\n", static_cast<int>(hr));
        TracePropertyKey(rec, key);
        return false;
    }
    return fromRegistry;
}

// Copies the property `key` into one parameter, in `scope`.
bool DevicePropToParam(CAPOPresetFileBase& store, const DeviceValueForm& form, const PROPERTYKEY& key,
                       int32_t componentId, int32_t paramId, _ZVAPOCOMAPI_ParamScope scope,
                       const uint32_t* defaultValue)
{
    IPropertyStore* properties = store.DevicePropertyStore.value.get();
    UniquePropVariant current;
    uint32_t value = 0;
    // A property that cannot be read is replaced by the default. With no default there is nothing
    // to copy, which counts as success.
    if (!properties || FAILED(properties->GetValue(key, current.put()))) {
        if (!defaultValue)
            return true;
        value = *defaultValue;
    } else if (current.vt() != VT_UI4) {
        // Any other type, VT_EMPTY of an absent property included, leaves the parameter as it is,
        // even when there is a default.
        return true;
    } else {
        value = current.get().ulVal;
    }
    uint32_t stored = 0;
    // Only a real difference reaches SetParameter; a switch property of 3 against a stored 1 is
    // none. A parameter that is missing or of the wrong size counts as different and is written.
    if (form.ReadParameter(store, componentId, paramId, stored) && form.Same(stored, value))
        return true;
    uint8_t bytes[4] = {};
    uint8_t* cursor = bytes;
    // For a switch only the first of these four bytes is stored, so the value must be 0 or 1 and
    // WriteUInt32 must put the lowest byte first: 1 becomes 01 00 00 00 and the record is 01.
    WriteUInt32(form.Normalised(value), cursor);
    if (!store.SetParameter(componentId, paramId, -1, bytes, form.Size(), scope, 0, nullptr, nullptr)) {
        DBG_TRACE* rec = TraceOf(store.GetTraceTarget().get());
        CTraceFuncCall failed(rec, form.toParameterScope);
        DBG_TRACE_Line(rec, L"Failed to set property value with compId %i, paramId %i\n", static_cast<int>(componentId),
                       static_cast<int>(paramId));
        return false;
    }
    return true;
}
}

// False has several causes: the synchronisation is off, the parameter is missing (even if its
// default was mirrored) or the property could not be set. The key is dereferenced and must not be
// null.
bool CAPOPresetFileBase::BoolParamToDeviceProp(int32_t componentId, int32_t paramId, const PROPERTYKEY* key,
                                               const uint32_t* defaultValue)
{
    return DisableDevicePropertySync == 0 &&
           ParamToDeviceProp(*this, kSwitchValueForm, componentId, paramId, *key, defaultValue);
}

bool CAPOPresetFileBase::UIntParamToDeviceProp(int32_t componentId, int32_t paramId, const PROPERTYKEY* key,
                                               const uint32_t* defaultValue)
{
    return DisableDevicePropertySync == 0 &&
           ParamToDeviceProp(*this, kUIntValueForm, componentId, paramId, *key, defaultValue);
}

// In this direction false means that the synchronisation is off or that the parameter could not be
// stored; a property with nothing to copy gives true.
bool CAPOPresetFileBase::DevicePropToBoolParam(const PROPERTYKEY* key, int32_t componentId, int32_t paramId,
                                               _ZVAPOCOMAPI_ParamScope scope, const uint32_t* defaultValue)
{
    return DisableDevicePropertySync == 0 &&
           DevicePropToParam(*this, kSwitchValueForm, *key, componentId, paramId, scope, defaultValue);
}

bool CAPOPresetFileBase::DevicePropToUIntParam(const PROPERTYKEY* key, int32_t componentId, int32_t paramId,
                                               _ZVAPOCOMAPI_ParamScope scope, const uint32_t* defaultValue)
{
    return DisableDevicePropertySync == 0 &&
           DevicePropToParam(*this, kUIntValueForm, *key, componentId, paramId, scope, defaultValue);
}

void CAPOPresetFileBase::UpdateDeviceProperties()
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::UpdateDeviceProperties");
    // Only an EFX store refreshes the whole table; UpdateDevicePropertyOfParam has no such test.
    if (DisableDevicePropertySync != 0 || APOTypeStr.value != L"EFX")
        return;
    // Passed as the default, so a parameter without a record is mirrored as 0 instead of leaving
    // an old value in the property.
    const uint32_t missing = 0;
    for (const MirroredEndpointParam& param : kMirroredEndpointParams)
        ParamToDeviceProp(*this, FormOf(param), kMirroredParamComponent, param.paramId, *param.key,
                          &missing);
}

void CAPOPresetFileBase::UpdateDevicePropertyOfParam(int32_t componentId, int32_t paramId)
{
    // Null for a pair that is not mirrored. The null default below leaves the property alone when
    // the parameter has no record.
    const MirroredEndpointParam* param = FindMirroredEndpointParam(componentId, paramId);
    if (DisableDevicePropertySync == 0 && param)
        ParamToDeviceProp(*this, FormOf(*param), componentId, paramId, *param->key, nullptr);
}
