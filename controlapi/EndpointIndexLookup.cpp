/*
 * Translates an endpoint index into an endpoint ID by walking the active and unplugged render
 * devices, working out each one's index from its property store and taking the first that agrees.
 * Failures are traced and returned but not recorded on the API context; that is left to the
 * caller. endpointID is written only on success.
 */
#include "controlapi/EndpointIndexLookup.h"

#include "ZVDSPAPI.h"
#include "controlapi/APIContext.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniqueHandle.h"

HRESULT EndpointIndexToEndpointID(ZVAPOCOMAPI_APIContext& context, uint32_t endpointIndex, std::wstring& endpointID)
{
    CRefPtr<ITraceFuncCallTarget> trace = context.ExportTraceTarget();
    DBG_TRACE* rec = TraceOf(trace.get());
    CTraceFuncCall scope(rec, L"EndpointIndexToEndpointID", (L"EndpointIndex = " + std::to_wstring(endpointIndex)).c_str());
    IMMDeviceEnumerator* enumerator = context.DeviceEnumerator();
    if (!enumerator) {
        DBG_TRACE_Line(rec, L"DeviceEnumerator = NULL.\n");
        return E_FAIL;
    }
    CRefPtr<IMMDeviceCollection> devices;
    HRESULT hr = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED, devices.put());
    UINT count = 0;
    if (SUCCEEDED(hr))
        hr = devices->GetCount(&count);
    if (FAILED(hr))
        return hr;
    for (UINT i = 0; i < count; ++i) {
        CRefPtr<IMMDevice> device;
        CRefPtr<IPropertyStore> properties;
        if (FAILED(devices->Item(i, device.put())) || FAILED(device->OpenPropertyStore(STGM_READ, properties.put())))
            continue;
        // Gives a defined value if the call stores no index, so a search for index 0, say, passes
        // such a device by.
        uint32_t candidate = ~uint32_t{0};
        ZVDSPAPI_DevicePropsToIOConfig(trace.get(), properties.get(), nullptr, &candidate);
        if (candidate != endpointIndex)
            continue;
        UniqueTaskMemString id;
        hr = device->GetId(id.put());
        if (FAILED(hr)) {
            DBG_TRACE_Line(rec, L"IMMDevice::GetId() failed with error = 0x%X.\n", static_cast<unsigned>(hr));
            continue;
        }
        DBG_TRACE_Line(rec, L"Found matching endpoint ID = %s.\n", id.get());
        // Copied into the caller's string, because id frees the system's string when it goes out
        // of scope.
        endpointID = id.get();
        return S_OK;
    }
    DBG_TRACE_Line(rec, L"Failed to find matching endpoint ID.\n");
    return E_FAIL;
}
