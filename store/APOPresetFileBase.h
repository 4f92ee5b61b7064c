// The preset and parameter store of one audio endpoint: its identity, its
// configuration, the registry key names derived from them and the change
// receiver that brings in what other processes change. Almost all state is
// kept in observable properties; handlers on them rebuild what depends on a
// value when it changes, so setting a few identity properties runs a cascade
// down to the registry tree.
#pragma once

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <propsys.h>

#include "ZVAPOCOMAPI.h"
#include "ZVDSPAPI.h"
#include "store/APOPresetFiles.h"
#include "store/EngineConfig.h"
#include "store/ParamSourceIDBase.h"
#include "store/StringArray.h"
#include "store/UpdateParamsFromRegistry.h"
#include "store/UpdateParamsFromRegistryClient.h"
#include "zvdsplib/GlobalSyncMutex"
#include "zvdsplib/UniqueHandle.h"
#include "zvdsplib/cs"
#include "zvdsplib/observable_property.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAppliedFromRegistry;
class CUpdateParamsFromRegistryThread;
struct ContentTypeVolumeRules;

class CAPOPresetFileBase : public CParamSourceIDBase,
                           public CAPOPresetFiles,
                           public virtual IUpdateParamsFromRegistryClient {
public:
    template <class T>
    using property = observable_property<CAPOPresetFileBase, T>;

    static constexpr int kUserParamCount = 28;

    // disableDevicePropertySync: 0 mirrors the endpoint-wide switch
    // parameters into endpoint properties. pollingOption: kept for a
    // parameter polling thread. typeID: 1 for the endpoint context.
    // trace: the trace target to share (the endpoint context traces to its
    // API context's sinks), else one of its own.
    CAPOPresetFileBase(uint32_t disableDevicePropertySync, uint32_t pollingOption, uint32_t typeID,
                       CRefPtr<ITraceFuncCallTarget> trace = nullptr);
    ~CAPOPresetFileBase() override;

    // Reads the APO module's version into APOModuleVersion (whose cascade
    // runs) and APOModuleVersionParts.
    void InitializeAPOPresetFile();

    // A hook for derived classes; the store's own answer is 0.
    virtual int ReservedHook();
    // Called when a device change asks for gradual muting; the store itself
    // has nothing to mute.
    virtual void GraduallyMute();

    // One preset value that a reset writes.
    struct CParamToReset {
        int32_t componentId;
        int32_t paramId;
        std::shared_ptr<const uint8_t[]> data;
        int32_t size;
    };
    using ParamToResetList = std::vector<std::shared_ptr<CParamToReset>>;
    // Which preset values a reset takes (true) and which it leaves out.
    using ResetFilter =
        std::function<bool(int componentId, int paramId, int channel, const uint8_t* data, int size)>;

    // Writes one parameter into every parameter key of the scope; false at
    // the first key that fails (the keys before stay written). `sourceId`
    // receives the store's source id, `writeTime` the time of the last
    // record written.
    bool SetParameter(int32_t componentId, int32_t paramId, int32_t channel, const uint8_t* data, uint32_t size,
                      _ZVAPOCOMAPI_ParamScope scope, int isTransient, GUID* sourceId, uint64_t* writeTime);
    // Writes the preset's value of one parameter into every key of the
    // scope, each from the preset that key was built from.
    bool ResetParameter(int32_t componentId, int32_t paramId, int32_t scope);
    // Resets the parameter key from the preset (with `deleteKeys`, every
    // value the preset lacks goes), or globally every I/O configuration of
    // the APO type. False when something could not be reset.
    bool ResetParameters(bool globally, bool powerOn, bool deleteKeys, const ResetFilter& filter);
    // The work of ResetParameters under the global mutex. Not global: the
    // preset is read first, and only then is anything deleted; the records
    // of `toWrite` as given, then the preset's, are written, then
    // "LastWriteVersion", and "PresetSHA256" last, so that a tree carries
    // the preset's hash only once it holds the whole preset.
    bool _ResetParameters(bool globally, bool powerOn, bool deleteKeys, const ResetFilter& filter,
                          ParamToResetList& toWrite, bool forceBypassAll, uint32_t* presetHash);
    // The parameter sink of a reset: appends the values the filter (and,
    // with powerOn, the power switch's exclusion) lets through; always true.
    static bool CollectParamToReset(const ResetFilter& filter, bool powerOn, ParamToResetList& toWrite,
                                    int32_t componentId, int32_t paramId, int32_t channel, const uint8_t* data,
                                    int32_t size);
    // Reads a parameter; when it is missing because the preset is not in
    // the registry yet, reconciles and reads again. Virtual, so that a
    // derived store can stand in its own read: the volume steps of a
    // content-type switch read the preset's restore switch through it.
    virtual bool GetParameter(int32_t componentId, int32_t paramId, int32_t channel, uint8_t* buffer,
                              uint32_t* inOutSize, GUID* outSource, uint64_t* outTime);
    // "PresetSHA256" and "LastWriteVersion" of the parameter key; the
    // version as {revision, build, minor, major}.
    bool GetPresetRegistryHash(uint32_t hash[8]);
    bool GetPresetLastWriteVersion(uint16_t version[4]);
    bool SetPresetLastWriteVersion(uint64_t packedVersion);
    // IUpdateParamsFromRegistryClient.
    uint32_t WriteEngineToReg(uint64_t* outTime) override;
    uint32_t WriteForcedEngineToReg(uint64_t* outTime) override;
    uint32_t WriteIOConfigToReg(uint64_t* outTime) override;
    uint32_t WriteForcedIOConfigToReg(uint64_t* outTime) override;
    uint32_t WriteUserProfileToReg(uint64_t* outTime) override;
    uint32_t WriteContentTypeToReg(uint64_t* outTime) override;
    uint32_t WriteDetectedContentTypeToReg(uint64_t* outTime) override;
    bool EnsureParametersAreInRegistry() override;
    void GetCSLock(CSharedCSPtr& out) override;
    GlobalSyncMutex* GetGlobalSyncMutex() override;
    void OnConfigUpdated(CUpdateParamsFromRegistry* receiver, int flag) override;
    void OnAsyncUpdateParamsFromRegistry(CUpdateParamsFromRegistry* receiver) override;
    void OnParamsPolled(CUpdateParamsFromRegistry* receiver, bool configChanged, bool paramsChanged) override;
    void GetTraceTarget(CRefPtr<ITraceFuncCallTarget>& out) override;
    bool GetRegKeyNames(HKEY* root, std::wstring& ioConfigKey, std::wstring& userProfileKey, std::wstring& paramKey,
                        std::wstring& configKey) override;
    using CTraceFuncCallTargetAndTypeID::GetTraceTarget;

    void GetUpdateParamsFromRegistry(CRefPtr<CUpdateParamsFromRegistry>& out);
    // The parameter polling thread, which nothing of the library starts:
    // it hands the preset's values to `engine` (null: they go nowhere) and
    // then follows the registry tree. False when it could not start. The
    // store stops it before it goes; a derived store whose overrides the
    // thread calls stops it in its own destructor. Stopping waits for the
    // thread, which takes the store's lock: never stop it under that lock.
    bool StartParamPollingThread(DspEngineHandle engine);
    void StopParamPollingThread();
    // Free the lists of the listing operations (C allocator); count <= 0
    // frees only the array.
    void FreeContentTypes(int count, wchar_t** names);
    void FreeIOConfigs(int count, wchar_t** names);
    // The braced registry form; empty when the conversion fails.
    static std::wstring GUIDToString(const GUID& guid);
    // Registry values the destructor deletes (values an endpoint forced).
    // An entry keeps a handle of its own to `root`.
    void AddRegValueToRemove(HKEY root, const wchar_t* keyPath, const wchar_t* valueName);

    // Registry primitives. `trace` may be null and serves the messages
    // only; results are Windows error codes. A null value (or data) deletes
    // the value. After a write, "WriteTime" on the key and, when given, the
    // value `timeValueName` hold one performance-counter reading, which
    // `outTime` receives.
    static DWORD RegSetStrValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                const wchar_t* valueName, const wchar_t* value, uint64_t* outTime,
                                const wchar_t* timeValueName);
    static DWORD RegSetBinValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                const wchar_t* valueName, const void* data, uint32_t size, uint64_t* outTime,
                                const wchar_t* timeValueName);
    // Stores the 4 bytes as REG_BINARY.
    static DWORD RegSetDWordValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                  const wchar_t* valueName, const uint32_t* value, uint64_t* outTime,
                                  const wchar_t* timeValueName);
    static DWORD RegGetStrValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                const wchar_t* valueName, std::wstring& out);
    static DWORD RegGetBinValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                const wchar_t* valueName, void* buffer, uint32_t* inOutSize);
    static DWORD RegGetDWordValue(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* keyPath,
                                  const wchar_t* valueName, uint32_t* out);
    // Deletes a key with all its subkeys, or only the subkeys; a missing
    // key counts as deleted. False with the code of the failed call as the
    // thread's last error.
    static bool RegDeleteKeyRecursive(HKEY root, const wchar_t* keyPath, bool subKeysOnly);

    // Writes one parameter record under `keyPath` (in the time format of
    // `apoModuleVersion`); with `recordWriteTime` the receiver learns the
    // time of this store's own write. The channel is not part of a record.
    bool SetParameterAtKey(HKEY root, const wchar_t* keyPath, int32_t componentId, int32_t paramId, int32_t channel,
                           const uint8_t* data, uint32_t size, const GUID* source, const wchar_t* sourceText,
                           bool transient, uint64_t* outTime, uint64_t apoModuleVersion, bool recordWriteTime);
    // Reads the record of `ParamRegKeyName` under the store's global mutex.
    // False with the thread's last error set when the value is missing or
    // does not fit (ERROR_MORE_DATA, with the size needed).
    bool __GetParameter(int32_t componentId, int32_t paramId, int32_t channel, uint8_t* buffer, uint32_t* inOutSize,
                        GUID* outSource, uint64_t* outTime);

    // Device-property mirroring, which does nothing while it is off. A
    // switch (1 byte) or unsigned (4 bytes) parameter of ParamRegKeyName
    // copied into the endpoint property `key` as a VT_UI4, without a commit;
    // a property that already holds the value is left alone. True when the
    // value came from the registry, false when the default was used or
    // nothing could be copied.
    bool BoolParamToDeviceProp(int32_t componentId, int32_t paramId, const PROPERTYKEY* key,
                               const uint32_t* defaultValue);
    bool UIntParamToDeviceProp(int32_t componentId, int32_t paramId, const PROPERTYKEY* key,
                               const uint32_t* defaultValue);
    // The way back: a VT_UI4 endpoint property written into the parameter
    // (in `scope`, unless it holds the value already); a property of another
    // type changes nothing, and one that cannot be read stands for the
    // default. False when the write fails (or mirroring is off).
    bool DevicePropToBoolParam(const PROPERTYKEY* key, int32_t componentId, int32_t paramId,
                               _ZVAPOCOMAPI_ParamScope scope, const uint32_t* defaultValue);
    bool DevicePropToUIntParam(const PROPERTYKEY* key, int32_t componentId, int32_t paramId,
                               _ZVAPOCOMAPI_ParamScope scope, const uint32_t* defaultValue);
    // Refreshes every mirrored property of an "EFX" store from the registry,
    // a missing parameter as 0.
    void UpdateDeviceProperties();
    // Refreshes the one property a mirrored parameter has.
    void UpdateDevicePropertyOfParam(int32_t componentId, int32_t paramId);

    // Sets the endpoint's master volume with this store's source id as the
    // event context: 1 without an endpoint volume, else the interface's result.
    HRESULT SetEndpointVolume(float level);
    // Switches to a detected content type: saves the volume under the
    // content type being left, sets ContentTypeName and lowers a louder
    // volume back to what the new content type saved, when its preset asks
    // for that ("EFX" stores only).
    void SwitchContentTypeWithVolume(const std::wstring& contentType);
    // The same steps under a caller's rules; the control API's content-type
    // export has rules of its own.
    void SwitchContentTypeAroundVolume(const std::wstring& contentType, ContentTypeVolumeRules& rules);

    // The first preset of this endpoint's package (or the plain file) that
    // matches the path, positioned at its data; null when there is none.
    SharedByteSource OpenEndpointPresetFile(const wchar_t* presetFileOrDirPath, char* entryName, uint32_t* size,
                                            int32_t* packageIndex);
    // Reads a preset of this endpoint into the store: its version and hash
    // into the loaded-preset fields, its engine into EngineShortName and
    // EngineConfig (unless the engine is locked), its values to the sink.
    bool LoadPreset(const wchar_t* presetFilePath, int loadFlags, const PresetParameterSink& parameterSink);
    // Takes the engine of the current preset again, or none where there is
    // no preset (unless the engine is locked): the way back from an engine
    // that another endpoint forced.
    void RestorePresetEngine();

    // The content types of the current I/O configuration and the I/O
    // configurations of the APO type that the package has presets for, as
    // C-allocated UTF-8 texts; 1, or 0 when the list cannot be allocated.
    uint32_t GetContentTypes(uint32_t* count, char*** list);
    uint32_t GetIOConfigs(uint32_t* count, char*** list);

    using KeyFilter = std::function<bool(const wchar_t* apoType, const wchar_t* ioConfig, const wchar_t* userProfile,
                                         const wchar_t* contentType)>;
    using PresetFilter =
        std::function<bool(const wchar_t* apoType, const wchar_t* ioConfig, const wchar_t* contentType)>;
    // The parameter keys of every preset of the APO type, for every user
    // profile of the current I/O configuration, and the package entries they
    // come from (without the package level). An empty filter accepts all.
    void GetAllParamRegKeysForAPOType(const wchar_t* apoType, string_array<indexed_wstring>& paramKeys,
                                      string_array<indexed_wstring>& presetEntries, KeyFilter keyFilter,
                                      PresetFilter presetFilter);

    // What the configuration-value writers need of the store, copied out
    // before they take the global mutex.
    struct ConfigKeyTarget {
        CRefPtr<ITraceFuncCallTarget> trace;
        GlobalSyncMutex* mutex;
        HKEY root;
        std::wstring configKey;
    };
    static uint32_t _WriteEngineToReg(const ConfigKeyTarget& target, const std::wstring& engineName,
                                      const _ZVAPOCOMAPI_EngineConfig& config, uint64_t* outTime);
    static uint32_t _WriteForcedEngineToReg(const ConfigKeyTarget& target, const std::wstring& enforcerID,
                                            const std::wstring& engineName, const _ZVAPOCOMAPI_EngineConfig& config,
                                            uint64_t* outTime);
    static uint32_t _WriteIOConfigToReg(const ConfigKeyTarget& target, const std::wstring& ioConfig,
                                        uint64_t* outTime);
    static uint32_t _WriteForcedIOConfigToReg(const ConfigKeyTarget& target, const std::wstring& enforcerID,
                                              const std::wstring& ioConfig, uint64_t* outTime);
    static uint32_t _WriteUserProfileToReg(const ConfigKeyTarget& target, const std::wstring& userProfile,
                                           uint64_t* outTime);
    // The content-type writers also set the endpoint property `key` of
    // `deviceProperties` (when given) to the name.
    static uint32_t _WriteContentTypeToReg(const ConfigKeyTarget& target, const std::wstring& contentType,
                                           IPropertyStore* deviceProperties, const PROPERTYKEY& key,
                                           const std::wstring& endpointID, uint64_t* outTime);
    static uint32_t _WriteDetectedContentTypeToReg(const ConfigKeyTarget& target, const std::wstring& contentType,
                                                   IPropertyStore* deviceProperties, const PROPERTYKEY& key,
                                                   const std::wstring& endpointID, uint64_t* outTime);

protected:
    // A handler member: (owner of the property's callback list, reason).
    using Handler = void (CAPOPresetFileBase::*)(void* owner, CallbackCallReason reason);

    // The callback entry of a handler: a trampoline per handler that keeps
    // the trace target alive while the handler runs.
    template <Handler H>
    property_callback HandlerCallback()
    {
        return property_callback{this, nullptr, &HandlerTrampoline<H>};
    }
    // Registering a pair: the Changing list first, then the Changed list,
    // which calls the Changed handler at once. Removing: the other way round.
    // A pair still registered there goes first, so a level registered again
    // by the level above runs once per change, however often that happened.
    template <Handler Changing, Handler Changed, class T>
    void RegisterHandlers(property<T>& p)
    {
        RemoveHandlers<Changing, Changed>(p);
        add_changing_callback(p.changing, HandlerCallback<Changing>());
        add_changed_callback(p.changed, HandlerCallback<Changed>());
    }
    template <Handler Changing, Handler Changed, class T>
    void RemoveHandlers(property<T>& p)
    {
        remove_changed_callback(p.changed, HandlerCallback<Changed>());
        remove_changing_callback(p.changing, HandlerCallback<Changing>());
    }
    // The same for a handler on the Changed list only.
    template <Handler Changed, class T>
    void RegisterChangedHandler(property<T>& p)
    {
        remove_changed_callback(p.changed, HandlerCallback<Changed>());
        add_changed_callback(p.changed, HandlerCallback<Changed>());
    }

    void Status_Changed(void* owner, CallbackCallReason reason);
    void MMDevice_Changing(void* owner, CallbackCallReason reason);
    void MMDevice_Changed(void* owner, CallbackCallReason reason);
    void DevicePropertyStore_Changing(void* owner, CallbackCallReason reason);
    void DevicePropertyStore_Changed(void* owner, CallbackCallReason reason);
    void APOModuleVersion_Changing(void* owner, CallbackCallReason reason);
    void APOModuleVersion_Changed(void* owner, CallbackCallReason reason);
    void ParamRegKeyName_Changing(void* owner, CallbackCallReason reason);
    void ParamRegKeyName_Changed(void* owner, CallbackCallReason reason);
    void DeviceIDAndEndpointIndex_Changing(void* owner, CallbackCallReason reason);
    void DeviceIDAndEndpointIndex_Changed(void* owner, CallbackCallReason reason);
    void APOTypeStr_Changing(void* owner, CallbackCallReason reason);
    void APOTypeStr_Changed(void* owner, CallbackCallReason reason);
    void EndpointGUIDStr_Changing(void* owner, CallbackCallReason reason);
    void EndpointGUIDStr_Changed(void* owner, CallbackCallReason reason);

    void IOConfigName_Changing(void* owner, CallbackCallReason reason);
    void IOConfigName_Changed(void* owner, CallbackCallReason reason);
    // The engine of the I/O configuration: the engine values on the
    // configuration key and the I/O configuration's key name.
    void IOConfigEngineShortName_Changing(void* owner, CallbackCallReason reason);
    void IOConfigEngineShortName_Changed(void* owner, CallbackCallReason reason);
    void EnableAutoPreset_Changing(void* owner, CallbackCallReason reason);
    void EnableAutoPreset_Changed(void* owner, CallbackCallReason reason);
    void DetectedContentTypeName_Changed(void* owner, CallbackCallReason reason);
    void ContentTypeName_Changing(void* owner, CallbackCallReason reason);
    void ContentTypeName_Changed(void* owner, CallbackCallReason reason);
    void UserProfileNames_Changing(void* owner, CallbackCallReason reason);
    void UserProfileNames_Changed(void* owner, CallbackCallReason reason);
    void UserProfileName_Changing(void* owner, CallbackCallReason reason);
    void UserProfileName_Changed(void* owner, CallbackCallReason reason);
    void EngineConfig_Changing(void* owner, CallbackCallReason reason);
    void EngineConfig_Changed(void* owner, CallbackCallReason reason);
    // The end of the cascade: the user parameter table, the parameter key
    // names and the reconciliation with the preset.
    void EngineShortName_Changing(void* owner, CallbackCallReason reason);
    void EngineShortName_Changed(void* owner, CallbackCallReason reason);

    // A point in a reset: once the old key is cleared (0 written) and after
    // each record; tests end the process here to show that the next reader
    // completes a reset cut short.
    virtual void ResetRecordWritten(size_t written, size_t total);

    ConfigKeyTarget CopyConfigKeyTarget();
    // LoadPreset's engine sink: switches the store's engine to the preset's.
    void TakePresetEngine(const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* engineName, bool& loadParameters);
    // A handler scope's argument text for a pointer or integer: "0x" and
    // the value in upper-case hexadecimal.
    static std::wstring HexArgument(uint64_t value);

private:
    friend class CAppliedFromRegistry;

    // A parameter key with the preset it was built from (an entry path in
    // the package, or a preset file).
    struct ScopeKey {
        std::wstring paramKey;
        std::wstring presetPath;
    };
    // The parameter keys that a scope of 1 to 4 reaches, in the order of
    // GetAllParamRegKeysForAPOType.
    std::vector<ScopeKey> GetScopeKeys(int32_t scope);
    // The I/O configurations the package has presets for in this endpoint's
    // APO type, each with its content types, ordered by name.
    std::map<std::wstring, std::vector<std::wstring>> GetPresetConfigurations();
    // Reads one value of the configuration key with a reader of the
    // configuration values; the reader's code, or the failure to open.
    DWORD ReadConfigKeyValue(DWORD (*reader)(HKEY, std::wstring&, uint64_t*), std::wstring& out);
    // Empties the parameter key names, so that writes fail instead of
    // landing in the key of another configuration.
    void ClearParamRegKeyNames();
    // The global reset: every I/O configuration's keys deleted and built
    // again from its presets. False when a key could not be deleted.
    bool ResetGlobally();
    // The engine levels below the APO type's key, the current engine first
    // (whether or not it has a key yet).
    std::vector<std::wstring> EngineLevelNames();
    // The reconciliation of a tree whose hash is not the preset's: a reset
    // that keeps the values the user set. False when it did not reset.
    bool ResetKeepingUserParameters();
    // The overrides of the "Overrides" tree, once per override id.
    void ApplyParameterOverrides();
    void ApplyConfigurationOverrides();
    // Whether `value` is what a CAppliedFromRegistry says was just read.
    static bool IsFromRegistry(const std::wstring* applied, const std::wstring& value)
    {
        return applied && *applied == value;
    }

    template <Handler H>
    static void HandlerTrampoline(void* context, void* owner, CallbackCallReason reason)
    {
        auto* store = static_cast<CAPOPresetFileBase*>(context);
        const CRefPtr<ITraceFuncCallTarget> keepTraceAlive = store->GetTraceTarget();
        (store->*H)(owner, reason);
    }

    struct RegValuesRecord {
        // The key the path is under: HKEY_LOCAL_MACHINE, or the entry's own
        // handle to the root it was given, which stays valid however long
        // the caller's handle does (the store closes its root key first).
        HKEY root = nullptr;
        UniqueHKey ownRoot;
        std::vector<std::wstring> valueNames;
    };

    // Deletes what AddRegValueToRemove listed; each failure is traced and
    // the rest still handled.
    void RemoveRegValues();

protected:
    CSharedCSPtr RegValuesLock;
    std::map<std::wstring, RegValuesRecord> RegValuesToRemove;
    CSharedCSPtr StoreLock;
    std::unique_ptr<GlobalSyncMutex> APOTypeMutex;
    PROPERTYKEY ContentTypePropertyKey{};
    PROPERTYKEY DetectedContentTypePropertyKey{};
    std::wstring EndpointID;

public:
    property<long> Status;
    property<bool> ForceBypassAll;
    property<bool> EngineLocked;
    property<HKEY> RootRegKeyHandle;
    property<CRefPtr<IMMDevice>> MMDevice;
    property<CRefPtr<IAudioClient>> AudioClient;
    property<CRefPtr<IPropertyStore>> DevicePropertyStore;
    property<CRefPtr<IAudioEndpointVolume>> EndpointVolume;
    property<int> EndpointIndex;
    property<std::wstring> IOConfigName;
    property<std::wstring> OverrideAPOTypeRegKeyName;
    property<std::wstring> APOTypeRegKeyName;
    property<std::wstring> OverrideEndpointGUIDRegKeyName;
    property<std::wstring> EndpointGUIDStrRegKeyName;
    property<std::wstring> PresetZipPath;
    property<std::wstring> PresetFilePath;
    property<std::wstring> PresetZipEntryName;
    property<std::wstring> IOConfigRegKeyName;
    property<std::wstring> UserProfileRegKeyName;
    property<std::wstring> ParamRegKeyName;
    property<std::wstring> OverrideParamRegKeyName;
    property<std::wstring> PresetSwitchMutingRegKeyName;
    property<std::wstring> EndpointGUIDStr;
    property<GUID> EndpointGUID;
    property<std::wstring> APOTypeStr;
    property<std::wstring> EngineShortName;
    property<_ZVAPOCOMAPI_EngineConfig> EngineConfig;
    property<std::wstring> UserProfileNames;
    property<std::wstring> UserProfileName;
    property<std::wstring> ContentTypeNames;
    property<std::wstring> ContentTypeName;
    property<std::wstring> DetectedContentTypeName;
    property<bool> EnableAutoPreset;
    property<int> IsSupported;
    property<std::wstring> PresetDir;
    property<std::wstring> HardwareID;
    property<std::wstring> DeviceID;
    property<std::wstring> SSID;
    property<std::wstring> DeviceIDAndEndpointIndex;
    property<uint64_t> APOModuleVersion;

protected:
    // major, minor, build, revision
    uint16_t APOModuleVersionParts[4] = {};
    std::map<int32_t, std::map<int32_t, _ZVAPOCOMAPI_UserParamInfo>> UserParamIndex;
    _ZVAPOCOMAPI_UserParamInfo UserParamInfos[kUserParamCount] = {};
    uint32_t LoadedPresetVersion = 0;
    uint32_t LoadedPresetHash[8] = {};
    uint32_t DisableDevicePropertySync;
    uint32_t PollingOption;
    uint32_t HardwareOnly = 0;
    CRefPtr<CUpdateParamsFromRegistry> UpdateParams;
    std::unique_ptr<CUpdateParamsFromRegistryThread> ParamPollingThread;

private:
    // Set by a CAppliedFromRegistry while the store applies these values.
    const std::wstring* IOConfigFromRegistry = nullptr;
    const std::wstring* EngineFromRegistry = nullptr;
};
