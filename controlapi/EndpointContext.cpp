// The endpoint context's life: construction over its API context, the
// opening of the device, the product's APO module, and the unwinding.
#include "controlapi/EndpointContext.h"

#include "controlapi/EndpointPropertyKeys.h"
#include "store/ModuleFileVersion.h"
#include "store/ParameterRecords.h"
#include "zvdsplib/PlatformSeams.h"
#include "zvdsplib/TraceFuncCall.h"

#include <limits>
#include <string>
#include <utility>

namespace {
// Joined as it stands to the folder text, with no separator added between the two.
constexpr wchar_t kApoModuleFileName[] = L"ZVAPO64.dll";
}  // namespace

// The order of the initializers matters: the base reads its trace target through api_ before the
// last initializer moves api_ into the member. From then on api_ is empty, so the body goes
// through api. APOType starts as NotSet, which both of its handlers take as no value.
ZVAPOCOMAPI_EndpointContext::ZVAPOCOMAPI_EndpointContext(CRefPtr<ZVAPOCOMAPI_APIContext> api_)
    // Every trace of the endpoint, its receiver's included, goes to its API
    // context's sinks.
    : CAPOPresetFileBase(0, 0, static_cast<uint32_t>(kHandleKind), api_->ExportTraceTarget()),
      APOType(nullptr, this, ZVAPOCOMAPI_APOType_NotSet),
      api(std::move(api_))
{
    // One lock per receive kind. ReceiveLock hands out the bare pointer without a test, so each
    // must exist before the endpoint can be used.
    for (CSharedCSPtr& lock : receiveLocks)
        lock = CSharedCriticalSection::Create();
    CTraceFuncCall scope(Trace(), L"ZVAPOCOMAPI_EndpointContext::ZVAPOCOMAPI_EndpointContext()");
    watchedPropertyKeys = {PKEY_AudioEndpoint_FormFactor, PKEY_ZDDRV_Headphone_Mode, PKEY_ZDDRV_Internal_Speaker_Mode,
                           PKEY_ZDDRV_RedirectHeadphone_Enable, ContentTypePropertyKey};
    InitializeAPOPresetFile();
    // May come out null; Initialize then returns false before it touches a device.
    deviceEnumerator = CRefPtr<IMMDeviceEnumerator>::AddRefFrom(api->DeviceEnumerator());
    policyConfig = CRefPtr<IPolicyConfig>::AddRefFrom(api->PolicyConfig());
    // Auto-reset and not signalled at first: each signal releases one wait and clears itself.
    audioClientEvent.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

// The handlers have to go here, while this class's members still live: RemovePair calls the
// Changing handlers, and these read api, APOType and the store's values. Callbacks left in place
// would hold a pointer to a destroyed endpoint when the base is torn down. After an Initialize
// that returned false there is nothing to remove.
ZVAPOCOMAPI_EndpointContext::~ZVAPOCOMAPI_EndpointContext()
{
    DBG_TRACE_Line(Trace(), L"~ZVAPOCOMAPI_EndpointContext::ZVAPOCOMAPI_EndpointContext\n");
    if (handlersRegistered) {
        CCriticalSectionLock lock(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        RemovePair<&ZVAPOCOMAPI_EndpointContext::EngineShortName_Changing,
                   &ZVAPOCOMAPI_EndpointContext::EngineShortName_Changed>(EngineShortName);
        // The root key's last Changing call unwinds the rest: the APO type's
        // handlers and the APO module's instance, the notification receiver
        // and the client registration.
        RemovePair<&ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changing,
                   &ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changed>(RootRegKeyHandle);
    }
    policyConfig = nullptr;
    DeactivateEndpoint();
}

// The device, its property store and its volume are set first and the control API's handlers come
// last. A false return can leave some of them set, for instance the id, device and property store
// when the state cannot be read, but no handler is registered then.
bool ZVAPOCOMAPI_EndpointContext::Initialize(const wchar_t* endpointID, BOOL hardwareOnly, BOOL hostAPO)
{
    DBG_TRACE* rec = Trace();
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_EndpointContext::Initialize");
    // Nobody else sees the endpoint yet; the lock keeps the store's rule
    // that whoever sets its properties holds it.
    CCriticalSectionLock lock(StoreLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // Folded to 0 or 1, since a BOOL may hold another non-zero number and APOType_Changed passes
    // this value on to the APO module as an int.
    HardwareOnly = hardwareOnly ? 1 : 0;
    if (HardwareOnly)
        DBG_TRACE_Line(rec, L"Hardware only mode.\n");
    hostsAPO = hostAPO ? 1 : 0;
    if (hostsAPO)
        DBG_TRACE_Line(rec, L"Hosts APO.\n");
    if (!deviceEnumerator || !endpointID)
        return false;

    CRefPtr<IMMDevice> device;
    HRESULT hr = deviceEnumerator->GetDevice(endpointID, device.put());
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to get device for endpoint ID = %s. Error code = %i\n", endpointID,
                       static_cast<int>(hr));
        return false;
    }
    // Kept just as the caller gave it: OnPropertyValueChanged compares the ids of device events
    // with this text exactly.
    EndpointID = endpointID;
    MMDevice.set(device);

    CRefPtr<IPropertyStore> properties;
    // Read-write is tried first because MirrorContentType may write the content type back; a
    // read-only store still serves its reads. Failing both ways is only traced, so Initialize goes
    // on, and users of the store have to test it for null.
    hr = device->OpenPropertyStore(STGM_READWRITE, properties.put());
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to open device property store with STGM_READWRITE flag. Error code = 0x%X (%s)\n",
                       static_cast<unsigned>(hr), GetSystemErrorText(static_cast<DWORD>(hr)).c_str());
        hr = device->OpenPropertyStore(STGM_READ, properties.put());
        if (FAILED(hr))
            DBG_TRACE_Line(rec, L"Failed to open device property store with STGM_READ flag. Error code = 0x%X (%s)\n",
                           static_cast<unsigned>(hr), GetSystemErrorText(static_cast<DWORD>(hr)).c_str());
    }
    DevicePropertyStore.set(properties);

    DWORD state = 0;
    hr = device->GetState(&state);
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to receive device's state for endpoint ID = %s. Error code = %i\n", endpointID,
                       static_cast<int>(hr));
        return false;
    }
    // Only an active endpoint has a volume.
    if (state == DEVICE_STATE_ACTIVE) {
        CRefPtr<IAudioEndpointVolume> volume;
        // A failed activation does not fail Initialize. EndpointVolume stays unset, as it does for
        // an inactive device, and the GetEndpointVolume calls report that.
        hr = g_platformSeams.activateDeviceInterface(device.get(), __uuidof(IAudioEndpointVolume), CLSCTX_ALL,
                                                     nullptr, volume.put_void());
        if (FAILED(hr))
            DBG_TRACE_Line(rec, L"Failed to activate IAudioEndpointVolume interface. Error code = 0x%X (%s)\n",
                           static_cast<unsigned>(hr), GetSystemErrorText(static_cast<DWORD>(hr)).c_str());
        else
            EndpointVolume.set(volume);
    }

    // Has to precede the handlers. Registering the root key's pair below can run down to the
    // preset's load, which puts values into this cache, and defaults set after that would wipe
    // them out.
    UserParamCache.SetDefaults();
    // Also before the handlers, because APOType_Changed may run during their registration and
    // skips the module when apoInitialize is still null.
    if (hostsAPO && HardwareOnly)
        LoadApoModule();
    DBG_TRACE_Line(rec, L"Done.\n");

    // By now the settings above may have given these properties their values. AddPair runs Changed
    // at once, so the engine's table is filled here and the root key's levels are registered
    // below, without waiting for another change.
    AddPair<&ZVAPOCOMAPI_EndpointContext::EngineShortName_Changing,
            &ZVAPOCOMAPI_EndpointContext::EngineShortName_Changed>(EngineShortName);
    AddPair<&ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changing,
            &ZVAPOCOMAPI_EndpointContext::RootRegKeyHandle_Changed>(RootRegKeyHandle);
    // Set after both pairs are in place, so the destructor removes them only if they were added.
    handlersRegistered = true;
    return true;
}

// Failure is not reported to the caller: apoInitialize stays null, and APOType_Changed then goes
// on without an instance.
void ZVAPOCOMAPI_EndpointContext::LoadApoModule()
{
    DBG_TRACE* rec = Trace();
    // From the APO module's own folder, never through the search order,
    // which a service's working folder or PATH could redirect.
    const std::wstring folder = GetAPOModuleFolder(rec);
    const std::wstring path = folder + kApoModuleFileName;
    // The test for an empty folder matters: the path would then be the bare file name, and
    // LoadLibraryW would look for it through the search order.
    if (!apoModule && !folder.empty())
        apoModule = LoadLibraryW(path.c_str());
    if (!apoModule) {
        DBG_TRACE_Line(rec, L"Failed to load %s to directly communicate with hardware\n", path.c_str());
        return;
    }
    // GetProcAddress gives null for a name the module does not export, so both pointers are tested
    // before each call.
    apoInitialize = reinterpret_cast<decltype(apoInitialize)>(
        reinterpret_cast<void*>(GetProcAddress(apoModule, "ZVAPOAPI_Initialize")));
    apoFree = reinterpret_cast<decltype(apoFree)>(reinterpret_cast<void*>(GetProcAddress(apoModule, "ZVAPOAPI_Free")));
}

// The scalar level lies between 0.0 and 1.0, so NaN cannot be mistaken for a level. It is unequal
// even to itself, so callers need an isnan test rather than a comparison.
float ZVAPOCOMAPI_EndpointContext::GetEndpointVolume()
{
    IAudioEndpointVolume* volume = EndpointVolume.value.get();
    if (!volume) {
        api->RecordError(ZVAPOCOMAPI_ERROR_NO_ENDPOINT_VOLUME);
        return std::numeric_limits<float>::quiet_NaN();
    }
    float level = 0.0f;
    const HRESULT hr = volume->GetMasterVolumeLevelScalar(&level);
    if (FAILED(hr)) {
        DBG_TRACE_Line(Trace(), L"Failed to retrieve endpoint volume with error code: %i\n", static_cast<int>(hr));
        api->RecordWindowsError(static_cast<DWORD>(hr));
        return std::numeric_limits<float>::quiet_NaN();
    }
    return level;
}

// S_FALSE passes SUCCEEDED, and `level` is not written in that case. A caller has to compare with
// S_OK before it uses the level.
HRESULT ZVAPOCOMAPI_EndpointContext::GetEndpointVolume(float* level)
{
    IAudioEndpointVolume* volume = EndpointVolume.value.get();
    return volume ? volume->GetMasterVolumeLevelScalar(level) : S_FALSE;
}

// Without a parameter key name there is no place to write the request, and the call does nothing.
void ZVAPOCOMAPI_EndpointContext::CleanProcBuffers()
{
    if (ParamRegKeyName.value.empty())
        return;
    const uint8_t clear = 1;
    const GUID noSource{};
    uint64_t time = 0;
    __SetParameter(GetTraceTarget().get(), RootRegKeyHandle.value, ParamRegKeyName.value.c_str(), L"-1", L"-33",
                   &clear, sizeof(clear), &noSource, nullptr, false, &time, APOModuleVersion.value);
    // The pair given as the texts -1 and -33 above is repeated here as numbers. The two must stay
    // the same, or the write is recorded for another parameter.
    UpdateParams->RecordOwnParamWrite(-1, -33, time);
}
