/*
 * Opens the first audio endpoint of the chosen direction and writes typed values into its property
 * store. A failed step in the constructor leaves the store null, and each setter then returns
 * false.
 */
#include "tests/support/EndpointSeed.h"

#include <propvarutil.h>

EndpointSeed::EndpointSeed(bool render)
{
    // An already initialized thread also counts as success and needs its own CoUninitialize; a
    // failed call must not be paired with one.
    comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&enumerator))))
        return;
    IMMDeviceCollection* devices = nullptr;
    // The mask takes in disabled and unplugged endpoints too, so no active device is needed.
    if (SUCCEEDED(enumerator->EnumAudioEndpoints(render ? eRender : eCapture, DEVICE_STATEMASK_ALL, &devices))) {
        UINT count = 0;
        devices->GetCount(&count);
        if (count > 0 && SUCCEEDED(devices->Item(0, &device))) {
            LPWSTR text = nullptr;
            if (SUCCEEDED(device->GetId(&text))) {
                id = text;
                CoTaskMemFree(text);
            }
            device->OpenPropertyStore(STGM_READWRITE, &store);
        }
        devices->Release();
    }
    enumerator->Release();
}

EndpointSeed::~EndpointSeed()
{
    // The interfaces must be released before COM is shut down for this thread.
    if (store)
        store->Release();
    if (device)
        device->Release();
    if (comInitialized)
        CoUninitialize();
}

bool EndpointSeed::SetString(const PROPERTYKEY& key, const std::wstring& value)
{
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_LPWSTR;
    // The variant only borrows the caller's characters, so it must not be cleared:
    // PropVariantClear would free memory it doesn't own. The blob below is borrowed likewise.
    v.pwszVal = const_cast<LPWSTR>(value.c_str());
    return store && SUCCEEDED(store->SetValue(key, v));
}

bool EndpointSeed::SetUInt32(const PROPERTYKEY& key, ULONG value)
{
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    return store && SUCCEEDED(store->SetValue(key, v));
}

bool EndpointSeed::SetBlob(const PROPERTYKEY& key, const void* data, ULONG size)
{
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_BLOB;
    v.blob.cbSize = size;
    v.blob.pBlobData = static_cast<BYTE*>(const_cast<void*>(data));
    return store && SUCCEEDED(store->SetValue(key, v));
}
