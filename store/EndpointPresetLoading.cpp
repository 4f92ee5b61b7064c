// The store's own use of the preset reader: its endpoint's preset opened and
// read into the store.
#include "store/APOPresetFileBase.h"

#include <cstring>

SharedByteSource CAPOPresetFileBase::OpenEndpointPresetFile(const wchar_t* presetFileOrDirPath, char* entryName,
                                                            uint32_t* size, int32_t* packageIndex)
{
    const std::wstring zipPath = PresetZipPath.value;
    const std::wstring ssid = SSID.value;
    return OpenPresetFile(GetTraceTarget().get(), zipPath.c_str(), presetFileOrDirPath, ssid.c_str(), entryName, size,
                          packageIndex);
}

bool CAPOPresetFileBase::LoadPreset(const wchar_t* presetFilePath, int loadFlags,
                                    const PresetParameterSink& parameterSink)
{
    // Copied: the engine sink runs the engine's handlers in the middle of the read.
    const std::wstring zipPath = PresetZipPath.value;
    const std::wstring ssid = SSID.value;
    const PresetEngineSink engineSink = [this](const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* engineName,
                                               bool& loadParameters) {
        TakePresetEngine(config, engineName, loadParameters);
    };
    return _LoadPreset(GetTraceTarget().get(), &LoadedPresetVersion, zipPath.c_str(), presetFilePath, ssid.c_str(),
                       static_cast<uint32_t>(loadFlags), engineSink, parameterSink, ForceBypassAll.value,
                       LoadedPresetHash);
}

void CAPOPresetFileBase::TakePresetEngine(const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* engineName,
                                          bool& loadParameters)
{
    const std::wstring name = engineName ? engineName : L"";
    if (name == EngineShortName.value && config == EngineConfig.value)
        return;
    if (EngineLocked.value) {
        DBG_TRACE_Line(TraceOf(GetTraceTarget().get()), L"Couldn't change engine to '%s' because it's locked to '%s'\n",
                       name.c_str(), EngineShortName.value.c_str());
        loadParameters = false;
        return;
    }
    // Both clears make both properties report a change, so the engine's
    // handlers run with the new configuration already in place.
    EngineConfig.set(_ZVAPOCOMAPI_EngineConfig{});
    EngineShortName.set(std::wstring());
    EngineConfig.set(config);
    EngineShortName.set(name);
}

void CAPOPresetFileBase::RestorePresetEngine()
{
    const std::wstring path = PresetFilePath.value;
    if (!path.empty() && LoadPreset(path.c_str(), kLoadPresetEngine, nullptr))
        return;
    if (EngineLocked.value)
        return;
    EngineConfig.set(_ZVAPOCOMAPI_EngineConfig{});
    EngineShortName.set(std::wstring());
}
