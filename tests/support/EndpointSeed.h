// Seeds an audio endpoint's properties as a driver installation would.
//
// Wine rewrites some endpoint properties from the device at the first
// enumeration in every process, so seeding happens in the test process
// itself, after that enumeration and before the code under test opens the
// endpoint; values written so hold for the rest of the process.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <propsys.h>

#include <string>

class EndpointSeed {
public:
    // Enumerates the endpoints (render when `render`, else capture) and
    // opens the first one's property store for writing.
    explicit EndpointSeed(bool render = true);
    ~EndpointSeed();
    EndpointSeed(const EndpointSeed&) = delete;
    EndpointSeed& operator=(const EndpointSeed&) = delete;

    bool Ok() const { return store != nullptr; }
    // The endpoint id, "{0.0.0.00000000}.{guid}" on Wine.
    const std::wstring& Id() const { return id; }
    IMMDevice* Device() const { return device; }

    bool SetString(const PROPERTYKEY& key, const std::wstring& value);
    bool SetUInt32(const PROPERTYKEY& key, ULONG value);
    bool SetBlob(const PROPERTYKEY& key, const void* data, ULONG size);

private:
    bool comInitialized = false;
    IMMDevice* device = nullptr;
    IPropertyStore* store = nullptr;
    std::wstring id;
};
