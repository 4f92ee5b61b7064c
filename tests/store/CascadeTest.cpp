// The identity and configuration cascades of a store over an endpoint's
// property store: the inputs an endpoint context sets (module version,
// device, property store, APO type), then each configuration value in turn,
// down to the key names and a tree reconciled with the preset; the order in
// which handlers run, the handler lists across many switches, a content type
// without a preset, values applied from the registry, and the global reset.
//
// Every test has a device of its own (a hardware id with a fresh GUID), so
// its tree below the product's fixed key is its own.
#include "store/APOPresetFileBase.h"
#include "store/AppliedFromRegistry.h"
#include "store/EndpointPropertyKeys.h"
#include "store/HardwareIDAndSSID.h"
#include "store/ModuleVersions.h"
#include "dsphost/IOConfigPropertyKeys.h"
#include "zvdsplib/Utf8ToWide.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/TempFolder.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/support/PropertyStoreDouble.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"

#include <mmdeviceapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// The module version decides the layout of the key names. With kModule the parameter keys have an
// engine level, as ParamKey builds them; with kLegacyModule they have none, as LegacyParamKey
// builds them. Open uses kModule unless it is told otherwise, and the global reset test runs
// through both.
constexpr uint64_t kModule = PackModuleVersion(2, 0, 10, 40);
constexpr uint64_t kLegacyModule = PackModuleVersion(2, 0, 7, 73);

// One row serves both sides of a test: PackageBytes writes it into the archive, and
// ExpectReconciled compares the registry with it. The hash word and the value differ from row to
// row, so a tree filled from the wrong preset fails on both.
struct CascadePreset {
    const char* io;
    const char* contentType;
    // Two engines are in use, so that going from AnyContent to Movie changes the engine, while
    // going from AnyOutput to Headphones under AnyContent keeps it.
    const char* engine;
    // The first of the eight 32-bit words of the preset's hash. It starts at 1, because HashWord
    // returns 0 when there is no hash to read.
    uint32_t hashWord;
    // The one byte of record 5/117, read back by Value from the key "5\Data". It is not 0 in any
    // row, since Value returns 0 for a missing value.
    uint8_t value;
};

// The presets of endpoint 1, EFX; no preset for "Game".
const CascadePreset kPresets[] = {
    {"AnyOutput", "AnyContent", "ZVPLLS", 1, 0x11},
    {"AnyOutput", "Movie", "ZVCRV", 2, 0x12},
    {"AnyOutput", "Voice", "ZVPLLS", 3, 0x13},
    {"Headphones", "AnyContent", "ZVPLLS", 4, 0x14},
    {"Headphones", "Movie", "ZVCRV", 5, 0x15},
};

// Looks for an exact pair and falls back on nothing: Headphones with Voice is a failure here,
// although AnyOutput with Voice has a row.
const CascadePreset& PresetOf(const std::wstring& io, const std::wstring& contentType)
{
    for (const CascadePreset& p : kPresets)
        if (io == Utf8ToWide(p.io) && contentType == Utf8ToWide(p.contentType))
            return p;
    // A fatal assertion would need a void function, so this one records the failure and goes on.
    // The first row is returned because the caller holds a reference and needs an object behind
    // it.
    ADD_FAILURE() << "no preset";
    return kPresets[0];
}

// Puts one Preset.bin for each row into an archive. The leading 3 is the folder that the package's
// table gives to SUBSYS_00000003, and the 1 is the endpoint index, so the fifth row becomes
// "3/1/EFX/Headphones/Movie/Preset.bin".
Bytes PackageBytes()
{
    std::vector<PresetEntry> entries;
    for (const CascadePreset& preset : kPresets) {
        PresetBinary p;
        p.engineName = preset.engine;
        p.hash = {preset.hashWord, 0, 0, 0, 0, 0, 0, 0xCA5CADE};
        // The second record gives the tree a "-1" branch as well, the one that
        // PresetSwitchMutingRegKeyName points into. It is the same in all rows; only the first
        // record tells presets apart.
        p.records = {{5, 117, {{preset.value}}}, {-1, -35, {{1}}}};
        entries.push_back({std::string("3/1/EFX/") + preset.io + "/" + preset.contentType + "/Preset.bin", p.Build()});
    }
    return PresetPackage({{3, "SUBSYS_00000003"}}, entries).Build();
}

// Keeps the hexadecimal digits of a unique name and drops the rest, so that the result fits into a
// hardware id as well as into a file name, where it must read the same for the package to be
// found.
std::wstring FreshHex()
{
    std::wstring hex;
    for (wchar_t c : UniqueName())
        if (std::iswxdigit(c))
            hex += c;
    return hex;
}

// An endpoint of a device of the test's own: its package in a folder that
// its property store names, and its trees, removed before and after.
class Endpoint {
public:
    Endpoint()
    {
        // The archive carries the hardware id with the backslash turned into a dot and each
        // ampersand into a hyphen: "HDAUDIO\FUNC_01&VEN_ZV" becomes "HDAUDIO.FUNC_01-VEN_ZV". It
        // has to be on disk before a store gets the property store, because the device id and the
        // archive's path are worked out at that moment.
        WriteBytes(folder.path / (L"ZVAPODAT.HDAUDIO.FUNC_01-VEN_ZV-DEV_" + hex + L"-SUBSYS_00000003.zip"),
                   PackageBytes());
        // The hardware id is stored behind a "{1}." prefix, which the store takes off again. The
        // endpoint index must agree with the 1 in DevIdx and in the entry names of PackageBytes,
        // or no preset is found.
        properties.SetUInt32(PKEY_ZVAPO_IsSupported, 1)
            .SetString(PKEY_ZVAPO_PresetZipDir, folder.path.wstring())
            .SetString(PKEY_AudioEndpoint_GUID, endpointGUID)
            .SetString(PKEY_EndpointHIDKey, L"{1}." + hardwareID)
            .SetUInt32(PKEY_ZVAPO_EndpointIndex, 1)
            .SetUInt32(PKEY_AudioEndpoint_FormFactor, 1);
    }

    // The store set up as an endpoint context does it: module version,
    // then the device's property store, then the APO type.
    void Open(TestStore& store, uint64_t module = kModule)
    {
        // The type comes last because it completes the key names: until it is set
        // APOTypeRegKeyName is empty, and setting it runs the rest of the chain down to the
        // parameter key. A test that wants to trace a later switch starts its capture after this
        // call.
        store.APOModuleVersion.set(module);
        // The store gets a reference to a member of this object, so an Endpoint has to outlive the
        // stores it opens.
        store.DevicePropertyStore.set(CRefPtr<IPropertyStore>::AddRefFrom(&properties));
        store.APOTypeStr.set(L"EFX");
    }

    // The hardware id and the endpoint index as two key levels, the same text that
    // DeviceIDAndEndpointIndex holds.
    std::wstring DevIdx() const { return hardwareID + L"\\1"; }
    std::wstring APOKey() const { return L"Software\\Kestrava\\APO\\" + DevIdx() + L"\\EFX"; }
    // The key of the configuration values, such as IOConfig, EngineName and their write times. It
    // lies beside the engine keys, so the values are shared by the configurations of this
    // endpoint.
    std::wstring ConfigKey() const { return APOKey() + L"\\" + endpointGUID; }
    // The key of one configuration's parameters in the engine layout, for example
    // "...\EFX\ZVCRV\Headphones\Mine\Movie\Parameters". Two engines under the same content type
    // have separate trees.
    std::wstring ParamKey(const std::wstring& engine, const std::wstring& io, const std::wstring& profile,
                          const std::wstring& contentType) const
    {
        return APOKey() + L"\\" + engine + L"\\" + io + L"\\" + profile + L"\\" + contentType + L"\\Parameters";
    }
    // The same path without the engine level: whichever engine the preset names, the parameters of
    // a content type have one place.
    std::wstring LegacyParamKey(const std::wstring& io, const std::wstring& profile,
                                const std::wstring& contentType) const
    {
        return APOKey() + L"\\" + io + L"\\" + profile + L"\\" + contentType + L"\\Parameters";
    }

    // Members are initialised in the order of their declaration: hardwareID is made from hex, and
    // both registry trees from hardwareID. Moving one above its source would read a string that is
    // not built yet.
    const std::wstring hex = FreshHex();
    const std::wstring hardwareID = L"HDAUDIO\\FUNC_01&VEN_ZV&DEV_" + hex + L"&SUBSYS_00000003";
    // Used as text for the key name and also parsed by CLSIDFromString, so it has to be a GUID in
    // braces.
    const std::wstring endpointGUID = UniqueName();
    TempFolder folder;
    TempRegistryKey tree = TempRegistryKey::Fixed(L"Software\\Kestrava\\APO\\" + hardwareID);
    // Overrides live in a tree of their own outside the APO key, so they need their own cleaning.
    TempRegistryKey overrides = TempRegistryKey::Fixed(L"Software\\Kestrava\\Overrides\\APO\\" + hardwareID);
    CPropertyStoreDouble properties;
};

// The handlers that ran, in order, from the scope lines of a capture.
std::vector<std::wstring> HandlersRun(TraceCapture& capture)
{
    std::vector<std::wstring> run;
    const std::wstring prefix = L"{ CAPOPresetFileBase::";
    for (const std::wstring& message : capture.Messages()) {
        // Searching backwards from position 0 can match at the start only, so this is a test for
        // the prefix. Lines that mention a handler further in are passed over.
        if (message.rfind(prefix, 0) != 0)
            continue;
        // The name ends at the opening bracket: "{ CAPOPresetFileBase::IOConfigName_Changed("
        // gives "IOConfigName_Changed".
        const std::wstring name = message.substr(prefix.size(), message.find(L'(') - prefix.size());
        // Matches both _Changed and _Changing and leaves out other methods of the class that trace
        // a scope, such as WriteIOConfigToReg.
        if (name.find(L"_Chang") != std::wstring::npos)
            run.push_back(name);
    }
    // Emptying the capture makes each call report just what ran since the previous one, so a test
    // can check step after step with one capture.
    capture.Clear();
    return run;
}

// The lengths of every callback list that the cascade uses.
std::vector<size_t> ListLengths(CAPOPresetFileBase& s)
{
    std::vector<size_t> lengths;
    // Adds two lengths per property, after and before a change. The sixteen properties below give
    // 32 numbers in a fixed order, so two results can be compared as a whole.
    const auto add = [&](auto& p) {
        lengths.push_back(p.changed.entries.size());
        lengths.push_back(p.changing.entries.size());
    };
    add(s.Status), add(s.MMDevice), add(s.DevicePropertyStore), add(s.APOModuleVersion), add(s.ParamRegKeyName);
    add(s.DeviceIDAndEndpointIndex), add(s.APOTypeStr), add(s.EndpointGUIDStr), add(s.IOConfigName);
    add(s.ContentTypeName), add(s.DetectedContentTypeName), add(s.EnableAutoPreset), add(s.UserProfileNames);
    add(s.UserProfileName), add(s.EngineConfig), add(s.EngineShortName);
    return lengths;
}

uint8_t Value(const std::wstring& paramKey)
{
    // A missing value and one of another length both give 0, which no preset and no test writes
    // here, so a failed read cannot pass for a match.
    const auto raw = ReadRaw(HKEY_LOCAL_MACHINE, paramKey + L"\\5\\Data", L"117");
    return raw && raw->bytes.size() == 1 ? raw->bytes[0] : 0;
}

uint32_t HashWord(const std::wstring& paramKey)
{
    // The stored hash must be exactly 32 bytes. The cast keeps the lowest 32 bits, which hold the
    // word that differs between the presets.
    const auto raw = ReadRaw(HKEY_LOCAL_MACHINE, paramKey, L"PresetSHA256");
    return raw && raw->bytes.size() == 32 ? static_cast<uint32_t>(raw->AsUInt()) : 0;
}

// The key holds the preset of its configuration, reconciled.
void ExpectReconciled(const std::wstring& paramKey, const CascadePreset& preset)
{
    // The hash says which preset the tree was made from, the value that its data arrived. A tree
    // with the right hash and an edited value is not reconciled, which the reset test relies on.
    EXPECT_EQ(HashWord(paramKey), preset.hashWord) << paramKey;
    EXPECT_EQ(Value(paramKey), preset.value) << paramKey;
}

std::wstring ConfigValue(const Endpoint& endpoint, const wchar_t* name)
{
    // A missing value gets a text of its own, so it can be told from one that holds an empty
    // string.
    const auto raw = ReadRaw(HKEY_LOCAL_MACHINE, endpoint.ConfigKey(), name);
    return raw ? raw->AsText() : L"<none>";
}

class Cascade : public ::testing::Test {
protected:
    // Declared before the store and so destroyed after it, because the store refers to the
    // endpoint's property store and keys.
    Endpoint endpoint;
    CRefPtr<TestStore> store = MakeTestStore();
};

}  // namespace

TEST_F(Cascade, TheIdentityComesFromTheDevicesPropertiesAndPackage)
{
    TraceCapture capture(store->GetTraceTarget());
    // The device handler already runs here, on its initial value. Its _Changing counterpart
    // appears only in the next list, when the property store replaces that value.
    store->APOModuleVersion.set(kModule);
    EXPECT_EQ(HandlersRun(capture),
              (std::vector<std::wstring>{L"APOModuleVersion_Changed", L"DeviceIDAndEndpointIndex_Changed"}));

    IMMDeviceEnumerator* enumerator = nullptr;
    // Only a successful initialisation may be balanced by CoUninitialize. If the thread already
    // has another apartment model this call fails, COM is usable all the same, and the flag stops
    // the test from closing what it did not open.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                           __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))));
    IMMDevice* device = nullptr;
    // Any default render endpoint will do. The identity checked below comes from the property
    // store double, and setting the device runs no handler besides its own.
    ASSERT_TRUE(SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)));
    store->MMDevice.set(CRefPtr<IMMDevice>(device));
    EXPECT_EQ(HandlersRun(capture), std::vector<std::wstring>{L"MMDevice_Changed"});

    // The folder as a driver's installation names it, with a variable.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZV_CASCADE_PRESETS", endpoint.folder.path.c_str()));
    // The variable must be in the environment and the property in place before the store gets the
    // property store, since the folder is expanded when it is read. PresetDir below holds the real
    // path, not the variable.
    endpoint.properties.SetString(PKEY_ZVAPO_PresetZipDir, L"%ZV_CASCADE_PRESETS%");
    store->DevicePropertyStore.set(CRefPtr<IPropertyStore>::AddRefFrom(&endpoint.properties));
    EXPECT_EQ(HandlersRun(capture),
              (std::vector<std::wstring>{L"DevicePropertyStore_Changed", L"DeviceIDAndEndpointIndex_Changing",
                                         L"DeviceIDAndEndpointIndex_Changed"}));
    EXPECT_EQ(store->IsSupported.value, 1);
    EXPECT_EQ(store->PresetDir.value, endpoint.folder.path.wstring());
    EXPECT_EQ(store->EndpointGUIDStr.value, endpoint.endpointGUID);
    GUID guid;
    ASSERT_TRUE(SUCCEEDED(CLSIDFromString(endpoint.endpointGUID.c_str(), &guid)));
    EXPECT_TRUE(IsEqualGUID(store->EndpointGUID.value, guid));
    EXPECT_EQ(store->HardwareID.value, endpoint.hardwareID);
    EXPECT_EQ(store->SSID.value, L"SUBSYS_00000003");
    EXPECT_EQ(store->RootRegKeyHandle.value, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(store->DeviceID.value, endpoint.hardwareID) << "the whole id made the package's name";
    EXPECT_EQ(store->EndpointIndex.value, 1);
    EXPECT_EQ(store->DeviceIDAndEndpointIndex.value, endpoint.DevIdx());
    EXPECT_EQ(store->IOConfigName.value, L"AnyOutput");
    EXPECT_NE(store->PresetZipPath.value.find(L"ZVAPODAT.HDAUDIO.FUNC_01-VEN_ZV-DEV_"), std::wstring::npos);
    EXPECT_TRUE(store->APOTypeRegKeyName.value.empty()) << "no APO type yet";

    // One assignment runs the chain from the endpoint down to the parameter key. The order is part
    // of what is checked: a key name can be built only when the levels above it are known, so
    // ParamRegKeyName comes last.
    store->APOTypeStr.set(L"EFX");
    EXPECT_EQ(HandlersRun(capture),
              (std::vector<std::wstring>{L"APOTypeStr_Changed", L"EndpointGUIDStr_Changed", L"IOConfigName_Changed",
                                         L"ContentTypeName_Changed", L"EngineShortName_Changing",
                                         L"UserProfileNames_Changed", L"UserProfileName_Changed",
                                         L"EngineConfig_Changed", L"EngineShortName_Changed",
                                         L"ParamRegKeyName_Changed"}))
        << "the engine's I/O level traces as EngineShortName_Changing";
    EXPECT_STREQ(store->GetGlobalSyncMutex()->GetName(), L"{CD147EE7-2140-4445-B39A-473D43BE970D}");
    EXPECT_TRUE(IsEqualGUID(store->ContentTypePropertyKey.fmtid,
                            GUID{0xA1784D91, 0x5E58, 0x49C4, {0xA5, 0xFC, 0xA3, 0x3D, 0xC8, 0xB6, 0x6A, 0x19}}));
    EXPECT_EQ(store->ContentTypePropertyKey.pid, 3u);
    EXPECT_EQ(store->DetectedContentTypePropertyKey.pid, 3u);
    EXPECT_EQ(store->APOTypeRegKeyName.value, endpoint.APOKey());
    EXPECT_EQ(store->OverrideAPOTypeRegKeyName.value,
              L"Software\\Kestrava\\Overrides\\APO\\" + endpoint.DevIdx() + L"\\EFX");
    // The override path ends in the literal word "EndpointGUID", where the ordinary path on the
    // next line ends in the GUID of this endpoint.
    EXPECT_EQ(store->OverrideEndpointGUIDRegKeyName.value, store->OverrideAPOTypeRegKeyName.value + L"\\EndpointGUID");
    EXPECT_EQ(store->EndpointGUIDStrRegKeyName.value, endpoint.ConfigKey());

    // Taking the property store away clears what was derived from it, beginning with the _Changing
    // handler. The index goes to -1, because 0 or above would look like an endpoint.
    store->DevicePropertyStore.set(nullptr);
    EXPECT_EQ(HandlersRun(capture).front(), L"DevicePropertyStore_Changing");
    EXPECT_TRUE(store->IOConfigName.value.empty());
    EXPECT_EQ(store->EndpointIndex.value, -1);
    EXPECT_TRUE(store->DeviceID.value.empty());
    EXPECT_TRUE(store->EndpointGUIDStr.value.empty());
    EXPECT_EQ(store->HardwareID.value, endpoint.hardwareID) << "kept until the next property store";
    // COM objects have to be released while COM is still initialised, so the device and the
    // enumerator go before CoUninitialize.
    store->MMDevice.set(nullptr);
    enumerator->Release();
    if (com)
        CoUninitialize();
}

TEST_F(Cascade, EachConfigurationValueEndsInItsKeysAndAReconciledTree)
{
    endpoint.Open(*store);
    EXPECT_EQ(store->ContentTypeName.value, L"AnyContent");
    EXPECT_EQ(store->PresetFilePath.value, L"1/EFX/AnyOutput/AnyContent/Preset.bin");
    // The path inside the archive is the preset's path behind the folder of the subsystem, here
    // "3/".
    EXPECT_EQ(store->PresetZipEntryName.value, L"3/1/EFX/AnyOutput/AnyContent/Preset.bin");
    EXPECT_EQ(store->EngineShortName.value, L"ZVPLLS");
    // The names of the levels in between keep their closing backslash, so the next level can be
    // appended directly.
    EXPECT_EQ(store->IOConfigRegKeyName.value, endpoint.APOKey() + L"\\ZVPLLS\\AnyOutput\\");
    EXPECT_EQ(store->UserProfileRegKeyName.value, endpoint.APOKey() + L"\\ZVPLLS\\AnyOutput\\GlobalProfile\\");
    const std::wstring first = endpoint.ParamKey(L"ZVPLLS", L"AnyOutput", L"GlobalProfile", L"AnyContent");
    EXPECT_EQ(store->ParamRegKeyName.value, first);
    EXPECT_EQ(store->PresetSwitchMutingRegKeyName.value, first + L"\\-1\\Data");
    // The override path has no profile level: "GlobalProfile" stands in the ordinary key above but
    // not here.
    EXPECT_EQ(store->OverrideParamRegKeyName.value,
              L"Software\\Kestrava\\Overrides\\APO\\" + endpoint.DevIdx() +
                  L"\\EFX\\ZVPLLS\\AnyOutput\\AnyContent\\Parameters");
    ExpectReconciled(first, PresetOf(L"AnyOutput", L"AnyContent"));
    EXPECT_EQ(ConfigValue(endpoint, L"IOConfig"), L"AnyOutput");
    EXPECT_EQ(ConfigValue(endpoint, L"EngineName"), L"ZVPLLS");
    EXPECT_EQ(store->UserParamIndex.at(5).at(117).userParamId, 6) << "the table of the preset's engine";

    TraceCapture capture(store->GetTraceTarget());
    store->IOConfigName.set(L"Headphones");
    // The engine is ZVPLLS before and after, yet the parameter key changes with the I/O level, so
    // the old key is left with ParamRegKeyName_Changing before the new one is announced.
    EXPECT_EQ(HandlersRun(capture),
              (std::vector<std::wstring>{L"IOConfigName_Changing", L"IOConfigName_Changed",
                                         L"EngineShortName_Changing", L"ContentTypeName_Changed",
                                         L"UserProfileNames_Changed", L"UserProfileName_Changed",
                                         L"EngineConfig_Changed", L"EngineShortName_Changed",
                                         L"ParamRegKeyName_Changing", L"ParamRegKeyName_Changed"}));
    EXPECT_EQ(store->ParamRegKeyName.value,
              endpoint.ParamKey(L"ZVPLLS", L"Headphones", L"GlobalProfile", L"AnyContent"));
    ExpectReconciled(store->ParamRegKeyName.value, PresetOf(L"Headphones", L"AnyContent"));
    EXPECT_EQ(ConfigValue(endpoint, L"IOConfig"), L"Headphones");

    // Another engine comes with the content type: the engine values are
    // written (I/O level) before the keys are built (engine level).
    store->ContentTypeName.set(L"Movie");
    // ParamRegKeyName changes once, in the middle, when the new engine's name arrives. The profile
    // and engine handlers after it run again as the chain below the content type is finished,
    // without building another key.
    EXPECT_EQ(HandlersRun(capture),
              (std::vector<std::wstring>{L"ContentTypeName_Changing", L"ContentTypeName_Changed",
                                         L"EngineConfig_Changing", L"EngineShortName_Changing",
                                         L"EngineConfig_Changed", L"EngineShortName_Changing",
                                         L"EngineShortName_Changed", L"ParamRegKeyName_Changing",
                                         L"ParamRegKeyName_Changed", L"UserProfileNames_Changed",
                                         L"UserProfileName_Changed", L"EngineConfig_Changed",
                                         L"EngineShortName_Changed"}));
    EXPECT_EQ(store->EngineShortName.value, L"ZVCRV");
    EXPECT_EQ(ConfigValue(endpoint, L"EngineName"), L"ZVCRV");
    EXPECT_EQ(store->ParamRegKeyName.value, endpoint.ParamKey(L"ZVCRV", L"Headphones", L"GlobalProfile", L"Movie"));
    ExpectReconciled(store->ParamRegKeyName.value, PresetOf(L"Headphones", L"Movie"));

    // Presets have no profile level, so a new profile starts from the preset of its I/O
    // configuration and content type, here the fifth row.
    store->UserProfileName.set(L"Mine");
    EXPECT_EQ(store->UserProfileRegKeyName.value, endpoint.APOKey() + L"\\ZVCRV\\Headphones\\Mine\\");
    EXPECT_EQ(store->ParamRegKeyName.value, endpoint.ParamKey(L"ZVCRV", L"Headphones", L"Mine", L"Movie"));
    ExpectReconciled(store->ParamRegKeyName.value, PresetOf(L"Headphones", L"Movie"));

    // An engine set from outside, as a forced engine arrives.
    const _ZVAPOCOMAPI_EngineConfig config = store->EngineConfig.value;
    // The record is taken away before the name changes and put back afterwards, so no handler sees
    // the new name beside the old record. The record put back was read under ZVCRV; the keys below
    // follow the name.
    store->EngineConfig.set(_ZVAPOCOMAPI_EngineConfig{});
    store->EngineShortName.set(L"");
    store->EngineShortName.set(L"ZVPLLS");
    store->EngineConfig.set(config);
    EXPECT_EQ(store->IOConfigRegKeyName.value, endpoint.APOKey() + L"\\ZVPLLS\\Headphones\\");
    EXPECT_EQ(store->ParamRegKeyName.value, endpoint.ParamKey(L"ZVPLLS", L"Headphones", L"Mine", L"Movie"));
    // The tree of ZVPLLS is filled from the Headphones and Movie preset, although that preset
    // names ZVCRV: the content type picks the preset, the engine only the key.
    ExpectReconciled(store->ParamRegKeyName.value, PresetOf(L"Headphones", L"Movie"));
    EXPECT_EQ(store->UserParamIndex.at(5).at(117).userParamId, 6);
}

TEST_F(Cascade, TwentyContentTypeSwitchesLeaveTheHandlerListsAsAfterOne)
{
    endpoint.Open(*store);
    TraceCapture capture(store->GetTraceTarget());
    // One slot more than there are switches, so that the index is the number of the switch. Slot 0
    // stays unused.
    std::vector<std::vector<size_t>> lengths(21);
    std::vector<size_t> reconciles(21);
    for (int i = 1; i <= 20; ++i) {
        capture.Clear();
        // Odd switches go to Movie and even ones to AnyContent. As Open ends at AnyContent, the
        // first is a real change too, and every one of them swaps the engine.
        store->ContentTypeName.set(i % 2 ? L"Movie" : L"AnyContent");
        lengths[i] = ListLengths(*store);
        reconciles[i] = capture.CountStartingWith(L"{ EnsureParametersAreInRegistry(");
    }
    // A handler added on each switch but not removed would make its list nineteen entries longer
    // between these two points. The lengths may be compared across the two content types because
    // they do not depend on the type.
    EXPECT_EQ(lengths[20], lengths[1]);
    // Each switch changes the engine, so the reconciliation runs at the
    // engine and once more at the end of the chain, no more for the
    // twentieth switch than for the first.
    EXPECT_EQ(reconciles[1], 2u);
    // Like is compared with like: switches 19 and 1 both go to Movie, 20 and 2 both to AnyContent.
    EXPECT_EQ(reconciles[19], reconciles[1]);
    EXPECT_EQ(reconciles[20], reconciles[2]);
    EXPECT_EQ(store->EngineShortName.changed.entries.size(), 2u) << "the I/O level and the engine level";
    ExpectReconciled(store->ParamRegKeyName.value, PresetOf(L"AnyOutput", L"AnyContent"));
}

TEST_F(Cascade, AContentTypeWithoutAPresetTakesNoWrites)
{
    endpoint.Open(*store);
    // Copied now, because the switch to "Game" empties the store's own name for it.
    const std::wstring anyContent = store->ParamRegKeyName.value;
    TraceCapture capture(store->GetTraceTarget());
    store->ContentTypeName.set(L"Game");
    EXPECT_TRUE(capture.Saw(L"Preset doesn't exist at '1/EFX/AnyOutput/Game/Preset.bin', zip archive = '" +
                            store->PresetZipPath.value + L"'\n"));
    EXPECT_TRUE(store->PresetFilePath.value.empty());
    EXPECT_TRUE(store->EngineShortName.value.empty());
    EXPECT_TRUE(store->ParamRegKeyName.value.empty());
    EXPECT_TRUE(store->PresetSwitchMutingRegKeyName.value.empty());

    const uint8_t value = 0x5A;
    // Without a parameter key there is nowhere to write, so the call is refused. The value 0x5A
    // differs from the preset's 0x11, so a write that went to the previous key would show in the
    // next check.
    EXPECT_FALSE(store->SetParameter(5, 117, -1, &value, 1, ZVAPOCOMAPI_ParamScope_ContentType, 0, nullptr, nullptr));
    EXPECT_EQ(Value(anyContent), PresetOf(L"AnyOutput", L"AnyContent").value) << "not the previous content type's";

    store->ContentTypeName.set(L"AnyContent");
    EXPECT_EQ(store->ParamRegKeyName.value, anyContent);
    EXPECT_EQ(store->EngineShortName.value, L"ZVPLLS");
    // The same call with the same arguments now succeeds, which shows that the refusal came from
    // the missing key.
    EXPECT_TRUE(store->SetParameter(5, 117, -1, &value, 1, ZVAPOCOMAPI_ParamScope_ContentType, 0, nullptr, nullptr));
    EXPECT_EQ(Value(anyContent), value);

    // A locked engine stays, and the content type gets keys of its own.
    store->EngineLocked.set(true);
    // With the engine locked, a missing preset no longer empties the engine name, so the key can
    // still be built down to "Game" while the preset's path stays empty.
    store->ContentTypeName.set(L"Game");
    EXPECT_EQ(store->EngineShortName.value, L"ZVPLLS");
    EXPECT_TRUE(store->PresetFilePath.value.empty());
    EXPECT_EQ(store->ParamRegKeyName.value, endpoint.ParamKey(L"ZVPLLS", L"AnyOutput", L"GlobalProfile", L"Game"));
}

TEST_F(Cascade, AValueJustReadFromTheRegistryIsNotWrittenBack)
{
    // Another endpoint of the same device forces its I/O configuration and
    // stays alive; the non-forced value then holds a time of its own.
    CRefPtr<TestStore> enforcer = MakeTestStore();
    endpoint.Open(*enforcer);
    // Selecting the configuration also writes the ordinary value, so the value and the time for
    // the test are put in place after this, and before the reader opens.
    enforcer->IOConfigName.set(L"Headphones");
    ASSERT_EQ(enforcer->WriteForcedIOConfigToReg(nullptr), 0u);
    const uint64_t mark = 12345;
    // The 20 bytes are the nine characters of "AnyOutput" and the closing null, two bytes each.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, endpoint.ConfigKey(), L"IOConfig", REG_SZ, L"AnyOutput", 20));
    // A number that no real write time would repeat: if it is still there later, nobody has
    // written the value again.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, endpoint.ConfigKey(), L"IOConfigWriteTime", REG_QWORD, &mark, 8));

    CRefPtr<TestStore> reader = MakeTestStore();
    endpoint.Open(*reader);
    EXPECT_EQ(reader->IOConfigName.value, L"Headphones") << "the forced configuration";
    EXPECT_EQ(reader->ParamRegKeyName.value,
              endpoint.ParamKey(L"ZVPLLS", L"Headphones", L"GlobalProfile", L"AnyContent"));
    EXPECT_EQ(ConfigValue(endpoint, L"IOConfig"), L"AnyOutput") << "not written back";
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, endpoint.ConfigKey(), L"IOConfigWriteTime")->AsUInt(), mark);

    // A value that did not come from the registry is written as before.
    reader->IOConfigName.set(L"AnyOutput");
    // The registry already held "AnyOutput", so the text cannot show that the handler wrote; the
    // replaced time does.
    EXPECT_NE(ReadRaw(HKEY_LOCAL_MACHINE, endpoint.ConfigKey(), L"IOConfigWriteTime")->AsUInt(), mark);

    // The engine: applied from the registry, it stays as the registry has
    // it; the keys follow it all the same.
    // "ZVCRV" was read; another process has written a newer engine since.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, endpoint.ConfigKey(), L"EngineName", REG_SZ, L"ZVNEWER", 16));
    const _ZVAPOCOMAPI_EngineConfig config = reader->EngineConfig.value;
    {
        // The guard names the value and the text that was read, and works for the life of this
        // block. The four assignments take the same way as a forced engine, so the handlers run in
        // full and only the writing back is left out.
        CAppliedFromRegistry applied(*reader, CAppliedFromRegistry::Value::Engine, L"ZVCRV");
        reader->EngineConfig.set(_ZVAPOCOMAPI_EngineConfig{});
        reader->EngineShortName.set(L"");
        reader->EngineShortName.set(L"ZVCRV");
        reader->EngineConfig.set(config);
    }
    EXPECT_EQ(ConfigValue(endpoint, L"EngineName"), L"ZVNEWER") << "a newer value another process wrote stays";
    // The keys use the engine that was applied, ZVCRV, not the ZVNEWER that the registry holds by
    // now.
    EXPECT_EQ(reader->IOConfigRegKeyName.value, endpoint.APOKey() + L"\\ZVCRV\\AnyOutput\\");
    EXPECT_EQ(reader->ParamRegKeyName.value,
              endpoint.ParamKey(L"ZVCRV", L"AnyOutput", L"GlobalProfile", L"AnyContent"));
    reader->EngineShortName.set(L"ZVPLLS");
    EXPECT_EQ(ConfigValue(endpoint, L"EngineName"), L"ZVPLLS") << "outside the guard the handler writes";
}

TEST_F(Cascade, AGlobalResetRebuildsEveryConfigurationFromItsPresetInBothLayouts)
{
    for (const uint64_t module : {kModule, kLegacyModule}) {
        SCOPED_TRACE(testing::Message() << std::hex << module);
        const bool engineLayout = module == kModule;
        // Gives the parameter key of a row in the layout of this pass, so the checks below are the
        // same for both.
        const auto key = [&](const CascadePreset& p, const wchar_t* profile = L"GlobalProfile") {
            const std::wstring io = Utf8ToWide(p.io), contentType = Utf8ToWide(p.contentType);
            return engineLayout ? endpoint.ParamKey(Utf8ToWide(p.engine), io, profile, contentType)
                                : endpoint.LegacyParamKey(io, profile, contentType);
        };
        // The second pass opens the same endpoint and finds the configuration values of the first.
        // That works because the reset leaves them at the defaults from which the edits below
        // start.
        CRefPtr<TestStore> s = MakeTestStore();
        endpoint.Open(*s, module);
        const uint8_t mine = 0x5A;
        // The value is edited under two content types and then a profile is added, so that the
        // reset has to repair trees other than the current one.
        ASSERT_TRUE(s->SetParameter(5, 117, -1, &mine, 1, ZVAPOCOMAPI_ParamScope_ContentType, 0, nullptr, nullptr));
        s->ContentTypeName.set(L"Voice");
        ASSERT_TRUE(s->SetParameter(5, 117, -1, &mine, 1, ZVAPOCOMAPI_ParamScope_ContentType, 0, nullptr, nullptr));
        s->UserProfileName.set(L"Mine");
        ASSERT_EQ(s->ParamRegKeyName.value, key(PresetOf(L"AnyOutput", L"Voice"), L"Mine"));

        EXPECT_TRUE(s->ResetParameters(true, false, true, nullptr));
        // This includes the two Headphones rows, which the store had not selected in this test:
        // the reset builds them from the archive as well.
        for (const CascadePreset& p : kPresets)
            ExpectReconciled(key(p), p);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key(PresetOf(L"AnyOutput", L"Voice"), L"Mine")))
            << "the user's profile goes with its I/O configuration";
        // The selection goes back to the defaults in the store, and the checks after it find the
        // same in the registry, so another store opened now would start there.
        EXPECT_EQ(s->IOConfigName.value, L"AnyOutput");
        EXPECT_EQ(s->UserProfileName.value, L"GlobalProfile");
        EXPECT_EQ(s->ContentTypeName.value, L"AnyContent");
        EXPECT_EQ(s->ParamRegKeyName.value, key(PresetOf(L"AnyOutput", L"AnyContent")));
        EXPECT_EQ(ConfigValue(endpoint, L"IOConfig"), L"AnyOutput");
        EXPECT_EQ(ConfigValue(endpoint, L"UserProfile"), L"GlobalProfile");
        EXPECT_EQ(ConfigValue(endpoint, L"ContentType"), L"AnyContent");
    }
}

TEST(APOTypes, NameTheMutexTheContentTypePropertiesAndTheKeys)
{
    struct Case {
        const wchar_t* type;
        const wchar_t* mutex;
        DWORD pid;  // 0: no content-type properties
    };
    // The types are compared with their case: "mfx" gets the same mutex name as the unknown "GFX"
    // and no properties, unlike "MFX".
    const Case cases[] = {
        {L"EFX", L"{CD147EE7-2140-4445-B39A-473D43BE970D}", 3},
        {L"MFX", L"{36B0FFEC-2F71-433D-A3FF-55E149CF7F3A}", 2},
        {L"SFX", L"{651B4609-6CC8-4137-B61B-193FE66D2A1C}", 1},
        {L"mfx", L"{76957D8F-A424-4E75-9984-8F053A875C95}", 0},
        {L"GFX", L"{76957D8F-A424-4E75-9984-8F053A875C95}", 0},
    };
    const GUID detected = {0x6E64B2ED, 0xF750, 0x41BF, {0x8D, 0xC8, 0x2C, 0x44, 0x19, 0xCC, 0xFC, 0x84}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type);
        CRefPtr<TestStore> store = MakeTestStore();
        store->APOModuleVersion.set(kModule);
        // Taken before the type is set, to show that the type renames this object and does not
        // replace it. A pointer held by a caller stays good across the change.
        GlobalSyncMutex* const mutex = store->GetGlobalSyncMutex();
        store->APOTypeStr.set(c.type);
        EXPECT_EQ(store->GetGlobalSyncMutex(), mutex) << "one object, named by the APO type";
        EXPECT_STREQ(mutex->GetName(), c.mutex);
        EXPECT_EQ(store->ContentTypePropertyKey.pid, c.pid);
        EXPECT_EQ(IsEqualGUID(store->DetectedContentTypePropertyKey.fmtid, detected), c.pid != 0);
        // Before any device: the initial "0" stands for the device.
        EXPECT_EQ(store->APOTypeRegKeyName.value, std::wstring(L"Software\\Kestrava\\APO\\0\\") + c.type);
        // An empty type takes the mutex name away and clears the property key, so nothing of one
        // type remains for the next.
        store->APOTypeStr.set(L"");
        EXPECT_EQ(mutex->GetName(), nullptr);
        EXPECT_EQ(store->ContentTypePropertyKey.pid, 0u);
    }
}
