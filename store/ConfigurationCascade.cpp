// The configuration of a store: I/O configuration, content type, user
// profile, engine configuration and engine, which choose the preset and the
// parameter keys; the chain ends in the reconciliation of the parameter tree
// with the preset. Each level's Changed handler registers the level below;
// its Changing handler removes it.
#include "store/APOPresetFileBase.h"

#include "store/ConfigurationValues.h"
#include "store/PresetEntryPaths.h"
#include "store/RegKeyHolder.h"
#include "store/ModuleVersions.h"
#include "store/RegistryKeyNames.h"
#include "store/UserParamTable.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

// Fetches one stored value from the store's configuration key through the reader passed in. A
// failed open returns the system's error and leaves `out` as it was, so a missing key and a
// missing value can both come back as ERROR_FILE_NOT_FOUND. The callers here treat any error alike
// and keep the property they have.
DWORD CAPOPresetFileBase::ReadConfigKeyValue(DWORD (*reader)(HKEY, std::wstring&, uint64_t*), std::wstring& out)
{
    RegKeyHolder key;
    const LSTATUS opened = key.Open(RootRegKeyHandle.value, EndpointGUIDStrRegKeyName.value.c_str(), KEY_READ);
    if (opened != ERROR_SUCCESS)
        return static_cast<DWORD>(opened);
    return reader(key.get(), out, nullptr);
}

// Leaves the store without parameter keys while no preset backs the current content type.
// IOConfigRegKeyName stays, since it depends on neither content type nor user profile.
void CAPOPresetFileBase::ClearParamRegKeyNames()
{
    ParamRegKeyName.set(std::wstring());
    OverrideParamRegKeyName.set(std::wstring());
    PresetSwitchMutingRegKeyName.set(std::wstring());
}

// Runs while the property still holds the outgoing name. An empty outgoing name registered nothing
// in the Changed handler, so there is nothing to remove; the other Changing handlers use the same
// test.
void CAPOPresetFileBase::IOConfigName_Changing(void*, CallbackCallReason)
{
    if (IOConfigName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::IOConfigName_Changing",
                         IOConfigName.value.c_str());
    RemoveHandlers<&CAPOPresetFileBase::IOConfigEngineShortName_Changing,
                   &CAPOPresetFileBase::IOConfigEngineShortName_Changed>(EngineShortName);
    RemoveHandlers<&CAPOPresetFileBase::EnableAutoPreset_Changing, &CAPOPresetFileBase::EnableAutoPreset_Changed>(
        EnableAutoPreset);
    RemoveHandlers<&CAPOPresetFileBase::ContentTypeName_Changing, &CAPOPresetFileBase::ContentTypeName_Changed>(
        ContentTypeName);
}

// Starts the levels below a new I/O configuration. Registering a pair also runs its Changed
// handler on the current value, so the order of these calls is the order in which the levels
// start.
void CAPOPresetFileBase::IOConfigName_Changed(void*, CallbackCallReason)
{
    if (IOConfigName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::IOConfigName_Changed",
                         IOConfigName.value.c_str());
    // Skipped when a CAppliedFromRegistry guard holds exactly this text: under a guard for name A,
    // setting A writes nothing, while a switch to B is still written.
    if (!IsFromRegistry(IOConfigFromRegistry, IOConfigName.value))
        WriteIOConfigToReg(nullptr);
    // Has to come before the content-type level, which loads the preset's engine info: the
    // engine's name must meet this pair to be written to the registry and to update
    // IOConfigRegKeyName.
    RegisterHandlers<&CAPOPresetFileBase::IOConfigEngineShortName_Changing,
                     &CAPOPresetFileBase::IOConfigEngineShortName_Changed>(EngineShortName);
    // The content-type level is not registered yet: this only picks the
    // content type that the level starts with.
    std::wstring contentType;
    // A stored content type wins over the one in the property; if the read fails, the property
    // keeps its value. Set after the registration below, a differing value would make the level
    // look up and load a preset twice.
    if (ReadConfigKeyValue(RegGetContentType, contentType) == ERROR_SUCCESS)
        ContentTypeName.set(contentType);
    RegisterHandlers<&CAPOPresetFileBase::EnableAutoPreset_Changing, &CAPOPresetFileBase::EnableAutoPreset_Changed>(
        EnableAutoPreset);
    RegisterHandlers<&CAPOPresetFileBase::ContentTypeName_Changing, &CAPOPresetFileBase::ContentTypeName_Changed>(
        ContentTypeName);
}

// Both handlers of this pair trace under the engine level's Changing name.
void CAPOPresetFileBase::IOConfigEngineShortName_Changing(void*, CallbackCallReason)
{
    // Tracing is all there is to do, because the Changed half of this pair registers no further
    // level.
    if (EngineShortName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EngineShortName_Changing",
                         EngineShortName.value.c_str());
}

// Handles the part of an engine change that needs no preset, content type or user profile. It is a
// second pair on EngineShortName, separate from the one under EngineConfig, and stays registered
// while that one is removed and added again.
void CAPOPresetFileBase::IOConfigEngineShortName_Changed(void*, CallbackCallReason)
{
    if (EngineShortName.value.empty())
        return;
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::EngineShortName_Changing", EngineShortName.value.c_str());
    if (!IsFromRegistry(EngineFromRegistry, EngineShortName.value))
        WriteEngineToReg(nullptr);
    IOConfigRegKeyName.set(GetIOConfigRegKeyName(DeviceIDAndEndpointIndex.value, APOTypeStr.value,
                                                 EngineShortName.value, IOConfigName.value));
    DBG_TRACE_Line(trace, L"IOConfigRegKeyName = %s\n", IOConfigRegKeyName.value.c_str());
    // Told after IOConfigRegKeyName is set, because the receives compare the keys they watch with
    // the store's current names and reopen them when they differ. The pointer is null while the
    // store has no receiver.
    if (UpdateParams)
        UpdateParams->OnKeyNamesChanged();
}

void CAPOPresetFileBase::EnableAutoPreset_Changing(void*, CallbackCallReason)
{
    if (!EnableAutoPreset.value)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EnableAutoPreset_Changing",
                         HexArgument(1).c_str());
    // Matches the Changed half, which registers a changed callback and no changing one.
    remove_changed_callback(DetectedContentTypeName.changed,
                            HandlerCallback<&CAPOPresetFileBase::DetectedContentTypeName_Changed>());
}

void CAPOPresetFileBase::EnableAutoPreset_Changed(void*, CallbackCallReason)
{
    if (!EnableAutoPreset.value)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EnableAutoPreset_Changed",
                         HexArgument(1).c_str());
    RegisterChangedHandler<&CAPOPresetFileBase::DetectedContentTypeName_Changed>(DetectedContentTypeName);
}

// Follows the detected content type while automatic presets are enabled. An empty detection leaves
// the current content type in place.
void CAPOPresetFileBase::DetectedContentTypeName_Changed(void*, CallbackCallReason)
{
    if (DetectedContentTypeName.value.empty())
        return;
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::DetectedContentTypeName_Changed",
                         DetectedContentTypeName.value.c_str());
    DBG_TRACE_Line(trace, L"DetectedContentTypeName = %s\n", DetectedContentTypeName.value.c_str());
    // With "Music" current, detecting "Music" again does nothing, so the preset isn't reloaded;
    // detecting "Movie" starts a switch.
    if (DetectedContentTypeName.value != ContentTypeName.value)
        SwitchContentTypeWithVolume(DetectedContentTypeName.value);
}

void CAPOPresetFileBase::ContentTypeName_Changing(void*, CallbackCallReason)
{
    if (ContentTypeName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::ContentTypeName_Changing",
                         ContentTypeName.value.c_str());
    RemoveHandlers<&CAPOPresetFileBase::UserProfileNames_Changing, &CAPOPresetFileBase::UserProfileNames_Changed>(
        UserProfileNames);
}

// Locates the preset for the new content type, takes the engine from it, then starts the
// user-profile levels. By the time those run, the engine must be settled, either from the preset,
// kept by the lock, or cleared.
void CAPOPresetFileBase::ContentTypeName_Changed(void*, CallbackCallReason)
{
    if (ContentTypeName.value.empty())
        return;
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::ContentTypeName_Changed", ContentTypeName.value.c_str());
    DBG_TRACE_Line(trace, L"Updating binary preset file path ...\n");
    DBG_TRACE_Line(trace, L"PresetZipPath = %s\n", PresetZipPath.value.c_str());
    const unsigned endpointIndex = static_cast<unsigned>(EndpointIndex.value);
    // With an archive set, this is the path of an entry inside it, otherwise that of a file on
    // disk; both come from the same four values.
    const std::wstring path =
        PresetZipPath.value.empty()
            ? GetPresetFilePath(endpointIndex, APOTypeStr.value, IOConfigName.value, ContentTypeName.value)
            : GetPresetZipEntryPath(endpointIndex, APOTypeStr.value, IOConfigName.value, ContentTypeName.value);

    DBG_TRACE_Line(trace, L"Checking if preset file exists for IOConfig = %s\n", IOConfigName.value.c_str());
    // Zeroed so that the name reads as empty text if the open does not fill it in.
    char entryName[kEntryNameBytes] = {};
    // Opened only to learn whether it exists and under which entry; the
    // load below opens it again.
    const bool found = static_cast<bool>(OpenEndpointPresetFile(path.c_str(), entryName, nullptr, nullptr));
    bool presetGone = !found;
    if (found) {
        const std::wstring entry = Utf8ToWide(entryName);
        DBG_TRACE_Line(trace, L"Found preset at '%s', zip archive = '%s', zip entry = '%s'\n", path.c_str(),
                       PresetZipPath.value.c_str(), entry.c_str());
        // Has to be set before the load, which takes its path from this property.
        PresetFilePath.set(path);
        PresetZipEntryName.set(entry);
        DBG_TRACE_Line(trace, L"Done.\n");
        DBG_TRACE_Line(trace, L"Load engine info from the preset file ...\n");
        // Asks for the engine part alone; the parameters are dealt with at the end of the chain,
        // once their keys are known.
        if (LoadPreset(PresetFilePath.value.c_str(), kLoadPresetEngine, nullptr)) {
            DBG_TRACE_Line(trace, L"Done\n");
        } else {
            DBG_TRACE_Line(trace,
                           L"Failed to load engine info from preset file with error code %i. Bypassing processing.\n",
                           static_cast<int>(GetLastError()));
            // A preset that exists but cannot be loaded counts as missing from here on, except
            // that PresetFilePath still names it.
            presetGone = true;
        }
    } else {
        DBG_TRACE_Line(trace, L"Preset doesn't exist at '%s', zip archive = '%s'\n", path.c_str(),
                       PresetZipPath.value.c_str());
        PresetFilePath.set(std::wstring());
    }
    if (presetGone) {
        // A locked engine outlives a missing preset. Otherwise both values are emptied, and the
        // chain started below stops at EngineConfig_Changed, whose Count is then 0, so no
        // parameter keys are built.
        if (!EngineLocked.value) {
            EngineConfig.set(_ZVAPOCOMAPI_EngineConfig{});
            EngineShortName.set(std::wstring());
        }
        // The keys of the previous content type must not take this one's
        // writes; a locked engine builds this content type's keys below.
        ClearParamRegKeyNames();
    }
    // Comes last because it runs the lower levels at once, down to the key names made from
    // EngineShortName. Registered earlier, they would build this content type's keys with the
    // previous engine. It also runs without a preset, for the sake of a locked engine.
    RegisterHandlers<&CAPOPresetFileBase::UserProfileNames_Changing, &CAPOPresetFileBase::UserProfileNames_Changed>(
        UserProfileNames);
}

void CAPOPresetFileBase::UserProfileNames_Changing(void*, CallbackCallReason)
{
    if (UserProfileNames.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::UserProfileNames_Changing",
                         UserProfileNames.value.c_str());
    RemoveHandlers<&CAPOPresetFileBase::UserProfileName_Changing, &CAPOPresetFileBase::UserProfileName_Changed>(
        UserProfileName);
}

// Lets the chain continue only when there are profiles to choose from; an empty list ends it here,
// before any parameter key is built.
void CAPOPresetFileBase::UserProfileNames_Changed(void*, CallbackCallReason)
{
    if (UserProfileNames.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::UserProfileNames_Changed",
                         UserProfileNames.value.c_str());
    std::wstring userProfile;
    // The stored profile is put in place before the handlers exist, so the levels below start
    // once, with the final name. A failed read keeps the current profile.
    if (ReadConfigKeyValue(RegGetUserProfile, userProfile) == ERROR_SUCCESS)
        UserProfileName.set(userProfile);
    RegisterHandlers<&CAPOPresetFileBase::UserProfileName_Changing, &CAPOPresetFileBase::UserProfileName_Changed>(
        UserProfileName);
}

void CAPOPresetFileBase::UserProfileName_Changing(void*, CallbackCallReason)
{
    if (UserProfileName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::UserProfileName_Changing",
                         UserProfileName.value.c_str());
    RemoveHandlers<&CAPOPresetFileBase::EngineConfig_Changing, &CAPOPresetFileBase::EngineConfig_Changed>(
        EngineConfig);
}

// Passes control on without using the name; EngineShortName_Changed reads it when it builds the
// key names.
void CAPOPresetFileBase::UserProfileName_Changed(void*, CallbackCallReason)
{
    if (UserProfileName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::UserProfileName_Changed",
                         UserProfileName.value.c_str());
    RegisterHandlers<&CAPOPresetFileBase::EngineConfig_Changing, &CAPOPresetFileBase::EngineConfig_Changed>(
        EngineConfig);
}

void CAPOPresetFileBase::EngineConfig_Changing(void*, CallbackCallReason)
{
    // A Count of 0 is the empty configuration, the counterpart of an empty name at the other
    // levels.
    if (EngineConfig.value.Count == 0)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EngineConfig_Changing",
                         EngineConfigToString(EngineConfig.value).c_str());
    RemoveHandlers<&CAPOPresetFileBase::EngineShortName_Changing, &CAPOPresetFileBase::EngineShortName_Changed>(
        EngineShortName);
}

// Makes the engine level wait for a configuration. When UpdateEngine forces an engine, clearing
// the configuration removes that level, setting the new name then reaches just the I/O
// configuration's pair, and setting the forced configuration registers the level again, which runs
// it once with both values in place.
void CAPOPresetFileBase::EngineConfig_Changed(void*, CallbackCallReason)
{
    if (EngineConfig.value.Count == 0)
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EngineConfig_Changed",
                         EngineConfigToString(EngineConfig.value).c_str());
    RegisterHandlers<&CAPOPresetFileBase::EngineShortName_Changing, &CAPOPresetFileBase::EngineShortName_Changed>(
        EngineShortName);
}

void CAPOPresetFileBase::EngineShortName_Changing(void*, CallbackCallReason)
{
    // The last level of the chain: its Changed handler registers nothing, so nothing is removed
    // here.
    if (EngineShortName.value.empty())
        return;
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"CAPOPresetFileBase::EngineShortName_Changing",
                         EngineShortName.value.c_str());
}

// Ends the chain: rebuilds the parameter lookup for the engine, names the registry keys,
// reconciles the tree with the preset and then informs the receiver. Each step relies on the one
// before it.
void CAPOPresetFileBase::EngineShortName_Changed(void*, CallbackCallReason)
{
    if (EngineShortName.value.empty())
        return;
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::EngineShortName_Changed", EngineShortName.value.c_str());

    DBG_TRACE_Line(trace, L"Building user parameter map ...\n");
    _ZVAPOCOMAPI_GetUserParamInfos(EngineShortName.value.c_str(), UserParamInfos, kUserParamCount);
    // Cleared first, or parameters of the previous engine that the new one lacks would still be
    // found.
    UserParamIndex.clear();
    // Indexes the rows by component id, then parameter id. Row 0 with id 0 is entered, while row 5
    // with id 0 is skipped as absent; if two rows share both ids, the later one replaces the
    // earlier.
    for (int row = 0; row < kUserParamCount; ++row) {
        const _ZVAPOCOMAPI_UserParamInfo& info = UserParamInfos[row];
        // Rows an engine lacks are zero; only row 0 has the id 0 of its own.
        if (row == 0 || info.userParamId != 0)
            UserParamIndex[info.componentId][info.paramId] = info;
    }
    DBG_TRACE_Line(trace, L"Done.\n");

    DBG_TRACE_Line(trace, L"Updating parameter registry keys ...\n");
    // The module version selects the key layout. All names are made together from one set of
    // values before any of them is published.
    const ParamRegKeyNames names =
        MakeParamRegKeyNames(UsesEngineLayout(APOModuleVersion.value), DeviceIDAndEndpointIndex.value,
                             APOTypeStr.value, EngineShortName.value, IOConfigName.value, UserProfileName.value,
                             ContentTypeName.value);
    DBG_TRACE_Line(trace, L"User profile registry key: %s\n", names.userProfileKey.c_str());
    DBG_TRACE_Line(trace, L"Parameter registry key: %s\n", names.paramKey.c_str());
    DBG_TRACE_Line(trace, L"Preset switch muting parameters registry key: %s\n", names.presetSwitchMutingKey.c_str());
    PresetSwitchMutingRegKeyName.set(names.presetSwitchMutingKey);
    OverrideParamRegKeyName.set(names.overrideParamKey);
    UserProfileRegKeyName.set(names.userProfileKey);
    // Set after the other three, so that code reacting to this change finds them already belonging
    // to the same engine, profile and content type.
    ParamRegKeyName.set(names.paramKey);

    // Needs the key names set above, as they say which tree is reconciled. The receiver is told
    // afterwards, so that it turns to the new keys when their parameters have been dealt with.
    EnsureParametersAreInRegistry();
    if (UpdateParams)
        UpdateParams->OnKeyNamesChanged();
    DBG_TRACE_Line(trace, L"Done.\n");
}
