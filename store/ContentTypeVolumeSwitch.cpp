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

// The current parameter key, for a volume step; the result goes to the
// store's Status.
bool OpenVolumeKey(CAPOPresetFileBase& store, REGSAM access, DBG_TRACE* rec, RegKeyHolder& key)
{
    // A content type without a preset has no key: an empty path would open
    // the root key itself.
    if (store.ParamRegKeyName.value.empty())
        return false;
    const LSTATUS opened = key.Open(store.RootRegKeyHandle.value, store.ParamRegKeyName.value.c_str(), access);
    store.Status.set(opened);
    if (opened != ERROR_SUCCESS)
        DBG_TRACE_Line(rec, L"Failed to open registry key HKLM\\%s to access saved endpoint volume\n",
                       store.ParamRegKeyName.value.c_str());
    return opened == ERROR_SUCCESS;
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

// The volume of the content type being left, under its parameter key.
void SaveVolume(CAPOPresetFileBase& store, ContentTypeVolumeRules& rules, DBG_TRACE* rec)
{
    RegKeyHolder key;
    if (!OpenVolumeKey(store, KEY_WRITE, rec, key))
        return;
    const std::optional<float> volume = UsableVolume(rules, rec);
    if (!volume)
        return;
    DBG_TRACE_Line(rec, L"Current endpoint volume = %f (%s), save it ...\n", *volume,
                   store.ContentTypeName.value.c_str());
    DBG_TRACE_Line(rec, L"Saving endpoint volume ...\n");
    const LSTATUS written = WriteSavedVolume(key.get(), *volume);
    store.Status.set(written);
    if (written != ERROR_SUCCESS)
        DBG_TRACE_Line(rec, L"Failed to write '%s' value to the registry at '%s' with error = 0x%X\n", kSavedVolumeValue,
                       store.ParamRegKeyName.value.c_str(), static_cast<unsigned>(written));
    else
        DBG_TRACE_Line(rec, L"Done\n");
}

// The preset's switch "RestoreSystemVolumeOnPresetSwitch" of the content
// type now set.
bool PresetRestoresVolume(CAPOPresetFileBase& store)
{
    uint8_t restore = 0;
    uint32_t size = sizeof(restore);
    return store.GetParameter(kRestoreVolumeComponent, kRestoreVolumeParam, -1, &restore, &size, nullptr, nullptr) &&
           size != 0 && restore != 0;
}

// Lowers a volume louder than the one the content type now set was left at.
void RestoreVolume(CAPOPresetFileBase& store, ContentTypeVolumeRules& rules, DBG_TRACE* rec)
{
    DBG_TRACE_Line(rec, L"RestoreSystemVolumeOnPresetSwitch = true\n");
    RegKeyHolder key;
    if (!OpenVolumeKey(store, KEY_READ, rec, key))
        return;
    const std::optional<float> current = UsableVolume(rules, rec);
    if (!current)
        return;
    const wchar_t* contentType = store.ContentTypeName.value.c_str();
    if (rules.traceCurrentVolumeOnRestore)
        DBG_TRACE_Line(rec, L"Current endpoint volume = %f (%s), save it ...\n", *current, contentType);
    float saved = 0.0f;
    const LSTATUS read = ReadSavedVolume(key.get(), saved);
    store.Status.set(read);
    if (read != ERROR_SUCCESS)
        return;
    DBG_TRACE_Line(rec, L"Saved endpoint volume = %f (%s)\n", saved, contentType);
    if (*current <= saved) {
        DBG_TRACE_Line(rec, L"Saved endpoint volume is higner or equal to the current volume, do nothing.\n");
        return;
    }
    DBG_TRACE_Line(rec, L"Reverting endpoint volume from %f back to %f ...\n", *current, saved);
    rules.EndpointVolumeRestored(store.SetEndpointVolume(saved));
    DBG_TRACE_Line(rec, L"Done.\n");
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
    if (efx && !ContentTypeName.value.empty())
        SaveVolume(*this, rules, rec);
    // The content type's handlers switch the preset and the parameter key.
    const std::wstring left = ContentTypeName.value;
    ContentTypeName.set(contentType);
    const bool named = !rules.restoreNeedsBothNames || (!left.empty() && !contentType.empty());
    if (efx && left != contentType && named && PresetRestoresVolume(*this))
        RestoreVolume(*this, rules, rec);
}
