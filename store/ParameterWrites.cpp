// Writing one parameter, and resetting one from the preset, at every
// parameter key that a scope reaches.
#include "store/APOPresetFileBase.h"

#include "store/PresetEntryPaths.h"
#include "zvdsplib/TraceFuncCall.h"

#include <map>
#include <optional>

namespace {

// The I/O configuration, user profile and content type of a parameter key:
// the three levels before "Parameters", in both layouts.
bool SplitParamKeyTail(const std::wstring& key, std::wstring& ioConfig, std::wstring& userProfile,
                       std::wstring& contentType)
{
    std::wstring* const levels[] = {nullptr, &contentType, &userProfile, &ioConfig};
    size_t end = key.size();
    for (std::wstring* level : levels) {
        const size_t slash = end == 0 ? std::wstring::npos : key.rfind(L'\\', end - 1);
        if (slash == std::wstring::npos)
            return false;
        if (level)
            *level = key.substr(slash + 1, end - slash - 1);
        end = slash;
    }
    return true;
}

}  // namespace

std::vector<CAPOPresetFileBase::ScopeKey> CAPOPresetFileBase::GetScopeKeys(int32_t scope)
{
    const std::wstring userProfile = UserProfileName.value;
    const std::wstring ioConfig = IOConfigName.value;
    const auto inScope = [&](const wchar_t* io, const wchar_t* profile) {
        switch (scope) {
        case ZVAPOCOMAPI_ParamScope_APOType:
            return userProfile == profile;
        case ZVAPOCOMAPI_ParamScope_IOConfig:
            return userProfile == profile && ioConfig == io;
        case ZVAPOCOMAPI_ParamScope_IOConfigAllProfiles:
            return ioConfig == io;
        default:
            return true;
        }
    };
    string_array<indexed_wstring> keys;
    string_array<indexed_wstring> presets;
    // A package's presets are listed each after its keys; where each one's
    // keys end tells which preset a key was built from.
    std::vector<size_t> keysEnd;
    GetAllParamRegKeysForAPOType(
        APOTypeStr.value.c_str(), keys, presets,
        [&](const wchar_t*, const wchar_t* io, const wchar_t* profile, const wchar_t*) { return inScope(io, profile); },
        [&](const wchar_t*, const wchar_t*, const wchar_t*) {
            keysEnd.push_back(keys.size());
            return true;
        });

    std::vector<ScopeKey> reached;
    if (!presets.empty()) {
        size_t key = 0;
        for (size_t preset = 0; preset < presets.size(); ++preset) {
            for (; key < keysEnd[preset]; ++key)
                reached.push_back({keys[key].text, presets[preset].text});
        }
        return reached;
    }
    // The preset folder's keys come unfiltered: the scope is read from the
    // key itself, the preset is the folder's file of its configuration.
    const unsigned endpointIndex = static_cast<unsigned>(EndpointIndex.value < 0 ? 0 : EndpointIndex.value);
    for (const auto& key : keys) {
        std::wstring io, profile, contentType;
        if (SplitParamKeyTail(key.text, io, profile, contentType) && inScope(io.c_str(), profile.c_str()))
            reached.push_back({key.text, GetPresetFilePath(endpointIndex, APOTypeStr.value, io, contentType)});
    }
    return reached;
}

bool CAPOPresetFileBase::SetParameter(int32_t componentId, int32_t paramId, int32_t channel, const uint8_t* data,
                                      uint32_t size, _ZVAPOCOMAPI_ParamScope scope, int isTransient, GUID* sourceId,
                                      uint64_t* writeTime)
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    if (sourceId)
        *sourceId = GetSourceID();
    int32_t reach = scope;
    // The auto-preset switch and parameter -40 hold for a whole I/O configuration.
    if (componentId == -1 && (paramId == -35 || paramId == -40) && reach == ZVAPOCOMAPI_ParamScope_ContentType)
        reach = ZVAPOCOMAPI_ParamScope_IOConfig;
    const std::wstring& sourceText = GetSourceIDText();
    const auto writeAt = [&](const std::wstring& key) {
        // An empty key name (no preset for the configuration) takes no
        // write: the value would be lost while the caller heard success. A
        // failure leaves its status as the thread's last error.
        if (key.empty())
            SetLastError(ERROR_PATH_NOT_FOUND);
        const bool written =
            !key.empty() &&
            SetParameterAtKey(RootRegKeyHandle.value, key.c_str(), componentId, paramId, channel, data, size,
                              &GetSourceID(), sourceText.empty() ? nullptr : sourceText.c_str(), isTransient != 0,
                              writeTime, APOModuleVersion.value, true);
        if (!written)
            DBG_TRACE_Line(trace, L"Failed to set parameter with path %s\n", key.c_str());
        return written;
    };
    if (reach < ZVAPOCOMAPI_ParamScope_APOType || reach > ZVAPOCOMAPI_ParamScope_IOConfigAllProfiles)
        return writeAt(ParamRegKeyName.value);
    const std::vector<ScopeKey> keys = GetScopeKeys(reach);
    // A scope without a key stored nothing: that is no success.
    if (keys.empty()) {
        DBG_TRACE_Line(trace, L"No parameter registry key in the scope\n");
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    for (const ScopeKey& key : keys) {
        if (!writeAt(key.paramKey))
            return false;
    }
    return true;
}

bool CAPOPresetFileBase::ResetParameter(int32_t componentId, int32_t paramId, int32_t scope)
{
    const CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* trace = TraceOf(target.get());
    CTraceFuncCall traceScope(trace, L"ResetParameter");
    const bool keyList = scope >= ZVAPOCOMAPI_ParamScope_APOType && scope <= ZVAPOCOMAPI_ParamScope_IOConfigAllProfiles;
    if (scope == ZVAPOCOMAPI_ParamScope_IOConfig || scope == ZVAPOCOMAPI_ParamScope_IOConfigAllProfiles)
        DBG_TRACE_Line(trace, L"ZVAPOCOMAPI_ParamScope_IOConfig\n");
    else if (keyList)
        DBG_TRACE_Line(trace, L"ZVAPOCOMAPI_ParamScope_APOType\n");
    else
        DBG_TRACE_Line(trace, L"ZVAPOCOMAPI_ParamScope_ContentType\n");

    std::vector<ScopeKey> keys;
    if (!keyList) {
        if (!ParamRegKeyName.value.empty())
            keys.push_back({ParamRegKeyName.value, PresetFilePath.value});
    } else {
        keys = GetScopeKeys(scope);
    }
    // A failure leaves its status as the thread's last error: a preset that
    // cannot be read, or a write that fails, resets nothing.
    if (keys.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    bool complete = true;
    // Each preset is read once, for all the keys built from it; a preset
    // without the parameter leaves its keys alone.
    std::map<std::wstring, std::optional<std::vector<uint8_t>>> presetValues;
    for (const ScopeKey& key : keys) {
        auto preset = presetValues.find(key.presetPath);
        if (preset == presetValues.end()) {
            std::optional<std::vector<uint8_t>> value;
            const bool loaded = _LoadPreset(
                target.get(), nullptr, PresetZipPath.value.c_str(), key.presetPath.c_str(), SSID.value.c_str(),
                kLoadPresetParameters, nullptr,
                [&](int32_t c, int32_t p, int32_t, const uint8_t* bytes, int32_t size) {
                    if (!value && c == componentId && p == paramId)
                        value.emplace(bytes, bytes + size);
                    return !value;
                },
                false, nullptr);
            if (!loaded) {
                DBG_TRACE_Line(trace, L"Couldn't open preset file '%s'\n", PresetFilePath.value.c_str());
                complete = false;
                SetLastError(ERROR_FILE_NOT_FOUND);
            }
            preset = presetValues.emplace(key.presetPath, std::move(value)).first;
        }
        if (!preset->second)
            continue;
        const std::vector<uint8_t>& value = *preset->second;
        const GUID noSource{};
        if (!SetParameterAtKey(RootRegKeyHandle.value, key.paramKey.c_str(), componentId, paramId, -1, value.data(),
                               static_cast<uint32_t>(value.size()), &noSource, nullptr, false, nullptr,
                               APOModuleVersion.value, false))
            complete = false;
    }
    return complete;
}
