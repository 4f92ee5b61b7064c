// The endpoint volume around a switch of the content type: a content type
// remembers the volume at which it was left ("SavedEndpointVolume" on its
// parameter key), and returning to it lowers a louder volume back to that
// level when its preset asks for it. It never raises the volume.
#include "store/APOPresetFileBase.h"

#include "store/ContentTypeVolumeRules.h"
#include "store/RegKeyHolder.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cmath>
#include <cstring>

namespace {
constexpr wchar_t kSavedVolumeValue[] = L"SavedEndpointVolume";
// The preset's switch "RestoreSystemVolumeOnPresetSwitch".
constexpr int32_t kRestoreVolumeComponent = -1;
constexpr int32_t kRestoreVolumeParam = -39;

// The store's own rules: no volume interface, or a failed read, saves and
// restores nothing; a failed restore is traced only.
struct StoreVolumeRules final : ContentTypeVolumeRules {
    StoreVolumeRules(CAPOPresetFileBase& store, DBG_TRACE* rec) : store(store), rec(rec) {}

    std::optional<float> ReadEndpointVolume() override
    {
        IAudioEndpointVolume* volume = store.EndpointVolume.value.get();
        if (!volume)
            return std::nullopt;
        float level = 0.0f;
        const HRESULT hr = volume->GetMasterVolumeLevelScalar(&level);
        if (FAILED(hr)) {
            DBG_TRACE_Line(rec, L"Failed to retrieve endpoint volume with error code: %i\n", static_cast<int>(hr));
            return std::nullopt;
        }
        return level;
    }
    void EndpointVolumeRestored(HRESULT) override {}

    CAPOPresetFileBase& store;
    DBG_TRACE* rec;
};

// A volume to go on with: NaN is traced and ends the step.
std::optional<float> UsableVolume(ContentTypeVolumeRules& rules, DBG_TRACE* rec)
{
    const std::optional<float> volume = rules.ReadEndpointVolume();
    if (volume && std::isnan(*volume)) {
        DBG_TRACE_Line(rec, L"GetEndpointVolume() returned NaN.\n");
        return std::nullopt;
    }
    return volume;
}

LSTATUS WriteSavedVolume(HKEY key, float volume)
{
    DWORD bits = 0;
    std::memcpy(&bits, &volume, sizeof(bits));
    return RegSetValueExW(key, kSavedVolumeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bits), sizeof(bits));
}

// Only a 4-byte REG_DWORD is a saved volume: the parameter keys are open to
// every local user, and anything else read as a float would be a guess.
LSTATUS ReadSavedVolume(HKEY key, float& volume)
{
    DWORD type = REG_NONE;
    DWORD bits = 0;
    DWORD size = sizeof(bits);
    const LSTATUS result =
        RegQueryValueExW(key, kSavedVolumeValue, nullptr, &type, reinterpret_cast<BYTE*>(&bits), &size);
    if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(bits))))
        return ERROR_DATATYPE_MISMATCH;
    if (result == ERROR_SUCCESS)
        std::memcpy(&volume, &bits, sizeof(volume));
    return result;
}
}

HRESULT CAPOPresetFileBase::SetEndpointVolume(float level)
{
    IAudioEndpointVolume* volume = EndpointVolume.value.get();
    if (!volume)
        return S_FALSE;
    // The event context tells the library's own volume changes apart.
    const HRESULT hr = volume->SetMasterVolumeLevelScalar(level, &GetSourceID());
    if (FAILED(hr))
        DBG_TRACE_Line(TraceOf(GetTraceTarget().get()), L"Failed to set endpoint volume with error code: %i\n",
                       static_cast<int>(hr));
    return hr;
}

void CAPOPresetFileBase::SwitchContentTypeWithVolume(const std::wstring& contentType)
{
    StoreVolumeRules rules(*this, TraceOf(GetTraceTarget().get()));
    SwitchContentTypeAroundVolume(contentType, rules);
}

void CAPOPresetFileBase::SwitchContentTypeAroundVolume(const std::wstring& contentType, ContentTypeVolumeRules& rules)
{
    const CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* rec = TraceOf(target.get());
    const bool efx = APOTypeStr.value == L"EFX";

    if (efx && !ContentTypeName.value.empty()) {
        RegKeyHolder key;
        const LSTATUS opened = key.Open(RootRegKeyHandle.value, ParamRegKeyName.value.c_str(), KEY_WRITE);
        Status.set(opened);
        if (opened != ERROR_SUCCESS) {
            DBG_TRACE_Line(rec, L"Failed to open registry key HKLM\\%s to access saved endpoint volume\n",
                           ParamRegKeyName.value.c_str());
        } else if (const std::optional<float> volume = UsableVolume(rules, rec)) {
            DBG_TRACE_Line(rec, L"Current endpoint volume = %f (%s), save it ...\n", *volume,
                           ContentTypeName.value.c_str());
            DBG_TRACE_Line(rec, L"Saving endpoint volume ...\n");
            const LSTATUS written = WriteSavedVolume(key.get(), *volume);
            Status.set(written);
            if (written != ERROR_SUCCESS)
                DBG_TRACE_Line(rec, L"Failed to write '%s' value to the registry at '%s' with error = 0x%X\n",
                               kSavedVolumeValue, ParamRegKeyName.value.c_str(), static_cast<unsigned>(written));
            else
                DBG_TRACE_Line(rec, L"Done\n");
        }
    }

    // The content type's handlers switch the preset and the parameter key.
    const std::wstring left = ContentTypeName.value;
    ContentTypeName.set(contentType);

    if (!efx || left == contentType || (rules.restoreNeedsBothNames && (left.empty() || contentType.empty())))
        return;
    uint8_t restore = 0;
    uint32_t size = sizeof(restore);
    if (!GetParameter(kRestoreVolumeComponent, kRestoreVolumeParam, -1, &restore, &size, nullptr, nullptr) ||
        size == 0 || restore == 0)
        return;
    DBG_TRACE_Line(rec, L"RestoreSystemVolumeOnPresetSwitch = true\n");
    RegKeyHolder key;
    const LSTATUS opened = key.Open(RootRegKeyHandle.value, ParamRegKeyName.value.c_str(), KEY_READ);
    Status.set(opened);
    if (opened != ERROR_SUCCESS) {
        DBG_TRACE_Line(rec, L"Failed to open registry key HKLM\\%s to access saved endpoint volume\n",
                       ParamRegKeyName.value.c_str());
        return;
    }
    const std::optional<float> current = UsableVolume(rules, rec);
    if (!current)
        return;
    if (rules.traceCurrentVolumeOnRestore)
        DBG_TRACE_Line(rec, L"Current endpoint volume = %f (%s), save it ...\n", *current, contentType.c_str());
    float saved = 0.0f;
    const LSTATUS read = ReadSavedVolume(key.get(), saved);
    Status.set(read);
    if (read != ERROR_SUCCESS)
        return;
    DBG_TRACE_Line(rec, L"Saved endpoint volume = %f (%s)\n", saved, contentType.c_str());
    if (*current > saved) {
        DBG_TRACE_Line(rec, L"Reverting endpoint volume from %f back to %f ...\n", *current, saved);
        rules.EndpointVolumeRestored(SetEndpointVolume(saved));
        DBG_TRACE_Line(rec, L"Done.\n");
    } else {
        DBG_TRACE_Line(rec, L"Saved endpoint volume is higner or equal to the current volume, do nothing.\n");
    }
}
