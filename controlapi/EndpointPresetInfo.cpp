// An endpoint's preset information and ZVAPOCOMAPI_GetEndpointHasPreset.
#include "controlapi/EndpointPresetInfo.h"

#include "ZVAPOCOMAPI.h"
#include "ZVDSPAPI.h"
#include "controlapi/APIContext.h"
#include "controlapi/ExportFrame.h"

// TRUE only says that the check ran; the answer itself is in info->presetFound, which starts out
// false. `info` is written through without a null check, so callers pass a real object.
BOOL _ZVAPOCOMAPI_GetEndpointPresetInfo(ZVAPOCOMAPI_APIContext& context, IPropertyStore* endpointProperties,
                                        EndpointPresetInfo* info)
{
    CRefPtr<ITraceFuncCallTarget> trace = context.ExportTraceTarget();
    CTraceFuncCall scope(TraceOf(trace.get()), L"_ZVAPOCOMAPI_GetEndpointPresetInfo",
                         CExportArgs(L"Context", &context).Text().c_str());
    // Only the preset check counts here, not the configuration's name.
    ZVDSPAPI_DevicePropsToIOConfig(trace.get(), endpointProperties, &info->presetFound, nullptr);
    return TRUE;
}

// The endpoint is looked up by ID and its property store opened for reading, and the preset check
// then runs on that store. Each FALSE return comes before *hasPreset is written, so the caller's
// variable keeps its old value and means something only after TRUE. The device and store
// references are released when the work ends.
extern "C" int ZVAPOCOMAPI_GetEndpointHasPreset(void* apiHandle, const wchar_t* endpointID, int* hasPreset)
{
    return RunExport<ZVAPOCOMAPI_APIContext>(
        apiHandle, FALSE, L"ZVAPOCOMAPI_GetEndpointHasPreset",
        [&](CExportArgs& args) { args(L"endpointID", endpointID)(L"hasPreset", hasPreset); },
        [&](ZVAPOCOMAPI_APIContext& context, DBG_TRACE* rec) {
            IMMDeviceEnumerator* enumerator = context.DeviceEnumerator();
            if (!enumerator || !endpointID)
                return FALSE;
            CRefPtr<IMMDevice> device;
            HRESULT hr = enumerator->GetDevice(endpointID, device.put());
            if (FAILED(hr)) {
                DBG_TRACE_Line(rec, L"Failed to obtain MMDevice for endpoint ID = %s. Error code = %i\n", endpointID,
                               static_cast<int>(hr));
                return FALSE;
            }
            CRefPtr<IPropertyStore> properties;
            hr = device->OpenPropertyStore(STGM_READ, properties.put());
            if (FAILED(hr)) {
                DBG_TRACE_Line(rec,
                               L"Failed to open device's property store with STGM_READ flag. Error code = 0x%X (%s)\n",
                               static_cast<unsigned>(hr), GetSystemErrorText(static_cast<DWORD>(hr)).c_str());
                return FALSE;
            }
            EndpointPresetInfo info;
            const BOOL result = _ZVAPOCOMAPI_GetEndpointPresetInfo(context, properties.get(), &info);
            // A null `hasPreset` is accepted: the check still runs and the return value still
            // tells whether the endpoint's properties could be opened.
            if (hasPreset)
                *hasPreset = info.presetFound ? TRUE : FALSE;
            return result;
        });
}
