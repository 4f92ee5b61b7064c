// The switch of an endpoint to another content type, with the endpoint
// volume that each content type remembers: the volume is saved under the
// content type that is left, and restored, never raised, when the preset of
// the new one asks for it.
#include "controlapi/ContentTypeExports.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/EndpointContext.h"
#include "store/RegKeyHolder.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
using Endpoint = ZVAPOCOMAPI_EndpointContext;

constexpr wchar_t kSavedVolumeValue[] = L"SavedEndpointVolume";
// RestoreSystemVolumeOnPresetSwitch, a switch of the preset.
constexpr int32_t kEndpointWide = -1;
constexpr int32_t kRestoreVolumeParam = -39;

// The volume the content type of `key` was left at; only a 4-byte
// REG_DWORD holding a float's bits counts.
LSTATUS ReadSavedVolume(HKEY key, float& volume)
{
    DWORD type = 0;
    DWORD bits = 0;
    DWORD size = sizeof(bits);
    LSTATUS status = RegQueryValueExW(key, kSavedVolumeValue, nullptr, &type, reinterpret_cast<BYTE*>(&bits), &size);
    if (status == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(bits)))
        status = ERROR_INVALID_DATA;
    if (status == ERROR_SUCCESS)
        std::memcpy(&volume, &bits, sizeof(volume));
    return status;
}

bool IsEFX(const Endpoint& endpoint)
{
    return endpoint.APOTypeStr.value == L"EFX";
}

// The parameter key of the current content type, which holds its saved
// volume; the result goes to Status.
bool OpenVolumeKey(Endpoint& endpoint, DBG_TRACE* rec, REGSAM access, RegKeyHolder& key)
{
    const std::wstring& paramKey = endpoint.ParamRegKeyName.value;
    const LSTATUS opened = key.Open(endpoint.RootRegKeyHandle.value, paramKey.c_str(), access);
    endpoint.Status.set(opened);
    if (opened != ERROR_SUCCESS)
        DBG_TRACE_Line(rec, L"Failed to open registry key HKLM\\%s to access saved endpoint volume\n",
                       paramKey.c_str());
    return opened == ERROR_SUCCESS;
}

// The master volume; false when it cannot be had.
bool ReadVolume(Endpoint& endpoint, DBG_TRACE* rec, float& volume)
{
    volume = endpoint.GetEndpointVolume();
    if (std::isnan(volume)) {
        DBG_TRACE_Line(rec, L"GetEndpointVolume() returned NaN.\n");
        return false;
    }
    return true;
}

void SaveVolume(Endpoint& endpoint, DBG_TRACE* rec)
{
    RegKeyHolder key;
    float volume = 0.0f;
    if (!OpenVolumeKey(endpoint, rec, KEY_WRITE, key) || !ReadVolume(endpoint, rec, volume))
        return;
    DBG_TRACE_Line(rec, L"Current endpoint volume = %f (%s), save it ...\n", static_cast<double>(volume),
                   endpoint.ContentTypeName.value.c_str());
    DBG_TRACE_Line(rec, L"Saving endpoint volume ...\n");
    DWORD bits = 0;
    std::memcpy(&bits, &volume, sizeof(bits));
    const LSTATUS written =
        RegSetValueExW(key.get(), kSavedVolumeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bits), sizeof(bits));
    endpoint.Status.set(written);
    if (written != ERROR_SUCCESS)
        DBG_TRACE_Line(rec, L"Failed to write '%s' value to the registry at '%s' with error = 0x%X\n",
                       kSavedVolumeValue, endpoint.ParamRegKeyName.value.c_str(), static_cast<unsigned>(written));
    else
        DBG_TRACE_Line(rec, L"Done\n");
}

bool PresetRestoresVolume(Endpoint& endpoint)
{
    uint8_t restore = 0;
    uint32_t size = sizeof(restore);
    return endpoint.GetParameter(kEndpointWide, kRestoreVolumeParam, -1, &restore, &size, nullptr, nullptr) &&
           size != 0 && restore != 0;
}

void RestoreVolume(Endpoint& endpoint, DBG_TRACE* rec)
{
    DBG_TRACE_Line(rec, L"RestoreSystemVolumeOnPresetSwitch = true\n");
    RegKeyHolder key;
    float current = 0.0f;
    if (!OpenVolumeKey(endpoint, rec, KEY_READ, key) || !ReadVolume(endpoint, rec, current))
        return;
    const wchar_t* contentType = endpoint.ContentTypeName.value.c_str();
    DBG_TRACE_Line(rec, L"Current endpoint volume = %f (%s), save it ...\n", static_cast<double>(current), contentType);
    float saved = 0.0f;
    const LSTATUS read = ReadSavedVolume(key.get(), saved);
    endpoint.Status.set(read);
    if (read != ERROR_SUCCESS)
        return;
    DBG_TRACE_Line(rec, L"Saved endpoint volume = %f (%s)\n", static_cast<double>(saved), contentType);
    if (current <= saved) {
        DBG_TRACE_Line(rec, L"Saved endpoint volume is higner or equal to the current volume, do nothing.\n");
        return;
    }
    DBG_TRACE_Line(rec, L"Reverting endpoint volume from %f back to %f ...\n", static_cast<double>(current),
                   static_cast<double>(saved));
    ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
    // The store's own id marks the change as this library's.
    const HRESULT hr = endpoint.EndpointVolume.value
                           ? endpoint.EndpointVolume.value->SetMasterVolumeLevelScalar(saved, &endpoint.GetSourceID())
                           : S_OK;
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to set endpoint volume with error code: %i\n", static_cast<int>(hr));
        api.RecordWindowsError(static_cast<DWORD>(hr));
    } else {
        api.RecordError(0);
    }
    DBG_TRACE_Line(rec, L"Done.\n");
}
}  // namespace

BOOL _ZVAPOCOMAPI_SetContentType(const void* epHandle, const char* contentType)
{
    CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
    if (!endpoint)
        return FALSE;
    ZVAPOCOMAPI_APIContext& api = endpoint->ErrorContext();
    DBG_TRACE* rec = TraceOf(endpoint->ExportTraceTarget().get());
    if (endpoint->EndpointGUIDStrRegKeyName.value.empty()) {
        DBG_TRACE_Line(rec, L"APO type is not set\n");
        api.RecordError(ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
        return FALSE;
    }
    std::wstring name;
    if (!Utf8ToWideStrict(contentType, name)) {
        api.RecordError(ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
        return FALSE;
    }
    api.RecordError(0);

    if (IsEFX(*endpoint) && !endpoint->ContentTypeName.value.empty())
        SaveVolume(*endpoint, rec);
    const std::wstring left = endpoint->ContentTypeName.value;
    endpoint->ContentTypeName.set(name);
    if (IsEFX(*endpoint) && !left.empty() && !name.empty() && left != name && PresetRestoresVolume(*endpoint))
        RestoreVolume(*endpoint, rec);

    const uint32_t written = endpoint->WriteContentTypeToReg(nullptr);
    endpoint->Status.set(static_cast<long>(written));
    if (written != 0)
        return api.RecordWindowsError(written);
    return TRUE;
}
