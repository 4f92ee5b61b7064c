// Wine's render endpoint as one of the product's endpoints: the properties
// its driver's installation writes, naming an audio device of the test's
// own whose preset package lies in the test's folder, with presets for
// "EFX" ("ZVPLLS": its own level ranges and one band the preset lacks) and
// "SFX" ("ZVCRV"); "Movie" asks for the volume it was left at.
//
// Wine rewrites the device properties at each process's first enumeration,
// so every process that opens the endpoint seeds it itself (a second
// process seeds the same device by its key, without owning the package or
// the registry trees).
#pragma once

#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"

#include "tests/support/EndpointSeed.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/Waiting.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CProductEndpoint {
public:
    static constexpr ULONG kEndpointIndex = 2;
    // The bass range of the "EFX" presets, in dB.
    static constexpr float kBassMinimum = -30.0f;
    static constexpr float kBassMaximum = 10.0f;
    // The band that the "EFX" presets lack (1 to 10).
    static constexpr int kMissingBand = 10;
    static constexpr float kFirstBandCentre = 100.0f;

    // A device of the test's own, its package placed and its trees cleared.
    CProductEndpoint();
    // The same device seen from another process, or through Wine's capture
    // endpoint: seeded only.
    explicit CProductEndpoint(const std::wstring& key, bool renderEndpoint = true);
    ~CProductEndpoint();
    CProductEndpoint(const CProductEndpoint&) = delete;
    CProductEndpoint& operator=(const CProductEndpoint&) = delete;

    bool Ok() const { return seeded; }
    // What a second process passes to seed the same device.
    const std::wstring& Key() const { return key; }
    const std::wstring& Id() const { return render.Id(); }
    std::filesystem::path Package() const;
    EndpointSeed& Seed() { return render; }

    // The registry key names the store builds for this device.
    std::wstring DeviceID() const;
    std::wstring ConfigKey(const wchar_t* apoType) const;
    // The key of the I/O configuration "AnyOutput" in the engine layout,
    // which holds the profiles.
    std::wstring IOConfigKey(const wchar_t* apoType, const wchar_t* engine) const;
    std::wstring ParamKey(const wchar_t* apoType, const wchar_t* engine, const wchar_t* contentType) const;

private:
    bool SeedProperties();
    std::filesystem::path Folder() const;
    std::wstring APOTypeKey(const wchar_t* apoType) const;
    std::wstring EndpointGUIDText() const;

    std::wstring key;
    EndpointSeed render;
    bool ownsDevice;
    bool seeded = false;
    std::unique_ptr<TempRegistryKey> tree;
};

// The bytes of a record's value under a parameter key, as the store keeps
// it ("<key>\<component>\Data"); nothing when absent.
std::optional<std::vector<uint8_t>> StoredRecord(const std::wstring& paramKey, int componentId,
                                                 const std::wstring& name);

// An endpoint opened through an API context of its own (with notifications
// when asked), APO type "EFX"; freed with the context.
struct COpenEndpoint {
    explicit COpenEndpoint(const std::wstring& id, int notifications = 0)
    {
        api = ZVAPOCOMAPI_InitializeAPIEx(notifications);
        endpoint = api ? ZVAPOCOMAPI_GetEndpointEx(api, id.c_str(), 0, &source) : nullptr;
        ok = endpoint && ZVAPOCOMAPI_SetAPOType(endpoint, "EFX") == 1;
    }
    ~COpenEndpoint() { ZVAPOCOMAPI_FreeAPI(api); }
    COpenEndpoint(const COpenEndpoint&) = delete;
    COpenEndpoint& operator=(const COpenEndpoint&) = delete;

    void* api = nullptr;
    void* endpoint = nullptr;
    GUID source{};
    bool ok = false;
};

// As Windows reports a property change of an endpoint to the notification
// client of API context `api`. A notification that arrives while the client
// fans out another (one of Wine's own) is dropped, as Windows' would be: it
// is sent again until `arrived` holds.
template <class Arrived>
bool NotifyPropertyChange(void* api, const std::wstring& id, const PROPERTYKEY& key, Arrived&& arrived)
{
    CMMNotificationClient* client = static_cast<ZVAPOCOMAPI_APIContext*>(api)->NotificationClient();
    for (int attempt = 0; attempt < 20; ++attempt) {
        client->OnPropertyValueChanged(id.c_str(), key);
        if (WaitUntil(arrived, std::chrono::milliseconds(500)))
            return true;
    }
    return false;
}
