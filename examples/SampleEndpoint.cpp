#include "SampleEndpoint.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <propsys.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

const wchar_t kSampleDeviceInstanceId[] = L"{1}.HDAUDIO\\FUNC_01&VEN_5A56&DEV_0001&SUBSYS_5A560001";

namespace {
// The product's endpoint properties, in the set the driver's installation
// writes them to.
constexpr GUID kProductProperties = {0x6A6414E7, 0x39E4, 0x491F, {0x8B, 0x8C, 0xC9, 0x02, 0x8A, 0xC7, 0xD6, 0x59}};
constexpr PROPERTYKEY kEndpointIndex = {kProductProperties, 0};  // VT_UI4: which preset of the device
constexpr PROPERTYKEY kIsSupported = {kProductProperties, 1};    // VT_UI4: 1, the product's effects
constexpr PROPERTYKEY kPresetZipDir = {kProductProperties, 3};   // VT_LPWSTR: folder of the preset packages
// The Windows properties the library reads beside them: the device
// instance id, with the hardware and subsystem ids, and the form factor,
// which gives the I/O configuration (1, speakers: "AnyOutput").
constexpr PROPERTYKEY kDeviceInstanceId = {
    {0xB3F8FA53, 0x0004, 0x438E, {0x90, 0x03, 0x51, 0xA4, 0x6E, 0x13, 0x9B, 0xFC}}, 2};
constexpr PROPERTYKEY kFormFactor = {{0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 0};
constexpr ULONG kSampleEndpointIndex = 0;
constexpr ULONG kSpeakers = 1;

bool SetUInt32(IPropertyStore& store, const PROPERTYKEY& key, ULONG value)
{
    PROPVARIANT v{};
    v.vt = VT_UI4;
    v.ulVal = value;
    return SUCCEEDED(store.SetValue(key, v));
}

bool SetText(IPropertyStore& store, const PROPERTYKEY& key, const wchar_t* text)
{
    PROPVARIANT v{};
    v.vt = VT_LPWSTR;
    v.pwszVal = const_cast<wchar_t*>(text);
    return SUCCEEDED(store.SetValue(key, v));
}
}

std::wstring SeedSampleEndpoint()
{
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDeviceCollection> endpoints;
    ComPtr<IMMDevice> endpoint;
    UINT count = 0;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator))) ||
        FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &endpoints)) ||
        FAILED(endpoints->GetCount(&count)) || count == 0 || FAILED(endpoints->Item(0, &endpoint)))
        return {};
    ComPtr<IPropertyStore> store;
    wchar_t* id = nullptr;
    if (FAILED(endpoint->OpenPropertyStore(STGM_READWRITE, &store)) || FAILED(endpoint->GetId(&id)))
        return {};
    std::wstring endpointId = id;
    CoTaskMemFree(id);
    // The preset package lies in System32, where the sample's installation
    // put it beside the APO module.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const bool seeded = length > 0 && length < MAX_PATH && SetUInt32(*store.Get(), kIsSupported, 1) &&
                        SetText(*store.Get(), kPresetZipDir, system) &&
                        SetText(*store.Get(), kDeviceInstanceId, kSampleDeviceInstanceId) &&
                        SetUInt32(*store.Get(), kEndpointIndex, kSampleEndpointIndex) &&
                        SetUInt32(*store.Get(), kFormFactor, kSpeakers);
    return seeded ? endpointId : std::wstring();
}
