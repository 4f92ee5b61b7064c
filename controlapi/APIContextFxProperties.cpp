// The API context's effect (FX) properties: read and written through the
// effect-policy interface, or through an endpoint's system-effects property
// store activated for the one call.
#include "controlapi/APIContext.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/SystemEffectsPropertyStore.h"
#include "controlapi/VariantConversion.h"
#include "zvdsplib/GuidText.h"
#include "zvdsplib/PlatformSeams.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniquePropVariant.h"

#include <propvarutil.h>

namespace {
// The frame of every FX call: its scope, the property it was given, the API
// lock around `work` and the error recorded from the outcome. A missing
// argument fails before the property is named.
template <class Work>
bool RunFxCall(ZVAPOCOMAPI_APIContext& context, const wchar_t* scopeName, const GUID* fmtid, int pid,
               bool argumentsGiven, Work&& work)
{
    // The target is declared before `scope` and so outlives it: `rec` comes from the target and
    // has to stay usable in `work` and while the scope closes.
    const CRefPtr<ITraceFuncCallTarget> target = context.GetTraceTarget();
    DBG_TRACE* rec = TraceOf(target.get());
    CTraceFuncCall scope(rec, scopeName);
    bool done = false;
    if (fmtid && argumentsGiven) {
        // With no trace present the line is skipped, and the GUID's text is not built.
        if (rec)
            DBG_TRACE_Line(rec, L"Received fx property GUID %s and property ID %i.\n", CGuidText(*fmtid).get(), pid);
        // The lock covers `work` alone: it is taken after the arguments are checked and released
        // at the closing brace, before the outcome is recorded. `work` may dereference the
        // pointers that its caller listed in `argumentsGiven`, because it does not run when one of
        // them is null.
        CCriticalSectionLock lock(context.ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
        // The key holds the id unsigned, so a negative one wraps: -1 is looked up as 4294967295.
        done = work(rec, PROPERTYKEY{*fmtid, static_cast<DWORD>(pid)});
    }
    // A success stores 0 and so wipes the error of an earlier call. A null argument and a failed
    // COM call end in the same code; only the trace tells them apart.
    context.RecordError(done ? 0 : ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED);
    return done;
}

// Traces the value read, then converts it into the caller's VARIANT.
bool DeliverValue(DBG_TRACE* rec, const PROPVARIANT& read, VARIANT* value)
{
    // Traced before the conversion, so that a value whose type has no VARIANT form still shows in
    // the trace. The text serves the trace alone: when PropVariantToString fails, for example
    // because the text does not fit into 1024 characters, the value is converted all the same.
    if (rec) {
        wchar_t text[1024] = {};
        const HRESULT shown = PropVariantToString(read, text, 1024);
        if (SUCCEEDED(shown))
            DBG_TRACE_Line(rec, L"Value = %s\n", text);
        else
            DBG_TRACE_Line(rec, L"PropVariantToString failed with error code = 0x%X (%s)\n",
                           static_cast<unsigned>(shown), GetSystemErrorText(static_cast<DWORD>(shown)).c_str());
    }
    if (FAILED(ConvertPropVariantToVariant(read, value))) {
        DBG_TRACE_Line(rec, L"Failed to convert from PROPVARIANT to VARIANT. vt = %i.\n", static_cast<int>(read.vt));
        return false;
    }
    return true;
}

// Fills `out` from the caller's VARIANT, which stays unchanged. On false `out` holds nothing to
// write, and both setters return at once, before they reach the endpoint.
bool ConvertValue(DBG_TRACE* rec, const VARIANT& value, UniquePropVariant& out)
{
    if (FAILED(ConvertVariantToPropVariant(value, out.put()))) {
        DBG_TRACE_Line(rec, L"Failed to convert from VARIANT to PROPVARIANT. vt = %i.\n", static_cast<int>(value.vt));
        return false;
    }
    return true;
}

// `format` must hold one %X and one %s in that order, as the code and its system text are passed
// to it blindly. The text is looked up only when there is a trace.
void TraceCodeAndText(DBG_TRACE* rec, const wchar_t* format, HRESULT hr)
{
    if (rec)
        DBG_TRACE_Line(rec, format, static_cast<unsigned>(hr), GetSystemErrorText(static_cast<DWORD>(hr)).c_str());
}

// The endpoint's system-effects property store of the effect `clsid`:
// store 0 the default one, 1 the user one, any other the volatile one.
bool OpenSystemEffectsStore(ZVAPOCOMAPI_APIContext& context, DBG_TRACE* rec, const wchar_t* endpointID,
                            const GUID& clsid, int store, DWORD access, CRefPtr<IPropertyStore>& out)
{
    // Initialize never fails, so a live context can be without an enumerator, and Free drops the
    // one it had.
    IMMDeviceEnumerator* enumerator = context.DeviceEnumerator();
    if (!enumerator) {
        DBG_TRACE_Line(rec, L"DeviceEnumerator == NULL.\n");
        return false;
    }
    CRefPtr<IMMDevice> device;
    HRESULT hr = enumerator->GetDevice(endpointID, device.put());
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to get device for endpoint ID = %s. Error code = %i\n", endpointID,
                       static_cast<int>(hr));
        return false;
    }
    UniquePropVariant parameter;
    // The effect is chosen by the activation parameter: the CLSID travels in a PROPVARIANT, and
    // the interface that comes back serves the stores of that effect on this endpoint. `parameter`
    // has to live until the activation below has returned.
    hr = InitPropVariantFromCLSID(clsid, parameter.put());
    if (FAILED(hr)) {
        TraceCodeAndText(rec, L"Failed to initialize FxPropertyStoreActivationParam. Error code = 0x%X (%s)\n", hr);
        return false;
    }
    CRefPtr<IAudioSystemEffectsPropertyStore> effects;
    hr = g_platformSeams.activateDeviceInterface(device.get(), __uuidof(IAudioSystemEffectsPropertyStore), CLSCTX_ALL,
                                                 parameter.in(), effects.put_void());
    if (FAILED(hr)) {
        TraceCodeAndText(rec, L"Failed to activate IAudioSystemEffectsPropertyStore. Error code = 0x%X (%s)\n", hr);
        return false;
    }
    // No number is rejected: 2, 7 and -1 all open the volatile store. `hr` carries the outcome of
    // the chosen open to the return.
    switch (store) {
    case 0:
        hr = effects->OpenDefaultPropertyStore(access, out.put());
        if (FAILED(hr))
            TraceCodeAndText(rec,
                             L"Failed to access Default property store of IAudioSystemEffectsPropertyStore. "
                             L"Error code = 0x%X (%s)\n",
                             hr);
        break;
    case 1:
        hr = effects->OpenUserPropertyStore(access, out.put());
        break;
    default:
        hr = effects->OpenVolatilePropertyStore(access, out.put());
        break;
    }
    // On success `out` holds its own reference to the store. The device and the effects interface
    // are released here, and the caller goes on with the store alone.
    return SUCCEEDED(hr);
}
}

// The frame checks the arguments, takes the lock and records the error, so the lambda holds just
// the read. Each `return false` in it reaches the caller as error -16.
bool ZVAPOCOMAPI_APIContext::GetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* fmtid, int pid,
                                                        VARIANT* value)
{
    return RunFxCall(*this, L"ZVAPOCOMAPI_APIContext::GetEndpointFxPropertyValue", fmtid, pid, endpointID && value,
                     [&](DBG_TRACE* rec, const PROPERTYKEY& key) {
                         if (!policyConfig) {
                             DBG_TRACE_Line(rec, L"PolicyConfig == NULL.\n");
                             return false;
                         }
                         DBG_TRACE_Line(rec, L"Reading fx property via IPolicyConfig ...\n");
                         UniquePropVariant read;
                         // The property id is the interface's selector too.
                         const HRESULT hr = policyConfig->GetPropertyValue(endpointID, pid, key, read.put());
                         if (FAILED(hr)) {
                             DBG_TRACE_Line(rec, L"Failed to read fx property via IPolicyConfig with error code %i.\n",
                                            static_cast<int>(hr));
                             return false;
                         }
                         // A value that was read but cannot be converted still fails the whole
                         // call.
                         return DeliverValue(rec, read.get(), value);
                     });
}

bool ZVAPOCOMAPI_APIContext::SetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* fmtid, int pid,
                                                        const VARIANT* value)
{
    return RunFxCall(*this, L"ZVAPOCOMAPI_APIContext::SetEndpointFxPropertyValue", fmtid, pid, endpointID && value,
                     [&](DBG_TRACE* rec, const PROPERTYKEY& key) {
                         UniquePropVariant written;
                         // Converted first: a VARIANT without a PROPVARIANT form fails the call
                         // before the policy interface is used, so the endpoint keeps the value it
                         // had.
                         if (!ConvertValue(rec, *value, written))
                             return false;
                         if (!policyConfig) {
                             DBG_TRACE_Line(rec, L"PolicyConfig == NULL.\n");
                             return false;
                         }
                         DBG_TRACE_Line(rec, L"Writing fx property via IPolicyConfig ...\n");
                         // As in the read, the id goes in twice: for a `pid` of 5 the selector is
                         // 5 and so is the id inside `key`.
                         const HRESULT hr = policyConfig->SetPropertyValue(endpointID, pid, key, written.in());
                         if (FAILED(hr)) {
                             DBG_TRACE_Line(rec, L"Failed to write fx property via IPolicyConfig with error code %i.\n",
                                            static_cast<int>(hr));
                             return false;
                         }
                         DBG_TRACE_Line(rec, L"Done.\n");
                         return true;
                     });
}

bool ZVAPOCOMAPI_APIContext::GetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* clsid, int store,
                                                        const GUID* fmtid, int pid, VARIANT* value)
{
    return RunFxCall(
        *this, L"ZVAPOCOMAPI_APIContext::GetEndpointFxPropertyValue", fmtid, pid, endpointID && clsid && value,
        [&](DBG_TRACE* rec, const PROPERTYKEY& key) {
            CRefPtr<IPropertyStore> properties;
            // The store is opened anew for each call and released when the lambda ends. Nothing is
            // cached, so one call may name another effect or store than the call before it.
            if (!OpenSystemEffectsStore(*this, rec, endpointID, *clsid, store, STGM_READ, properties))
                return false;
            DBG_TRACE_Line(rec, L"Reading fx property via IAudioSystemEffectsPropertyStore ...\n");
            UniquePropVariant read;
            const HRESULT hr = properties->GetValue(key, read.put());
            if (FAILED(hr)) {
                DBG_TRACE_Line(rec,
                               L"Failed to read fx property via IAudioSystemEffectsPropertyStore with error code %i.\n",
                               static_cast<int>(hr));
                return false;
            }
            return DeliverValue(rec, read.get(), value);
        });
}

bool ZVAPOCOMAPI_APIContext::SetEndpointFxPropertyValue(const wchar_t* endpointID, const GUID* clsid, int store,
                                                        const GUID* fmtid, int pid, const VARIANT* value)
{
    return RunFxCall(
        *this, L"ZVAPOCOMAPI_APIContext::SetEndpointFxPropertyValue", fmtid, pid, endpointID && clsid && value,
        [&](DBG_TRACE* rec, const PROPERTYKEY& key) {
            UniquePropVariant written;
            // The conversion comes before the store is opened, so a VARIANT that cannot be
            // converted costs no device look-up or activation.
            if (!ConvertValue(rec, *value, written))
                return false;
            CRefPtr<IPropertyStore> properties;
            if (!OpenSystemEffectsStore(*this, rec, endpointID, *clsid, store, STGM_WRITE, properties))
                return false;
            DBG_TRACE_Line(rec, L"Writing fx property via IAudioSystemEffectsPropertyStore ...\n");
            // No commit: the store keeps what is set.
            const HRESULT hr = properties->SetValue(key, written.get());
            if (FAILED(hr)) {
                DBG_TRACE_Line(rec,
                               L"Failed to write fx property via IAudioSystemEffectsPropertyStore with error code %i.\n",
                               static_cast<int>(hr));
                return false;
            }
            DBG_TRACE_Line(rec, L"Done.\n");
            return true;
        });
}
