// The configuration values of an endpoint: the store's writers, the
// readers, and forced values that count only while their enforcer lives.
#include "store/APOPresetFileBase.h"
#include "store/ConfigurationValues.h"
#include "store/RegistryPrimitives.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PropertyStoreDouble.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TestRole.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The result codes are unsigned while E_INVALIDARG is a signed HRESULT, so it is converted once
// here. It prints as 0x80070057 in the trace of a failed write.
constexpr DWORD kInvalidArg = static_cast<DWORD>(E_INVALIDARG);
// These tests set no APO type, which would otherwise supply the keys, so they assign this one and
// the next to the store by hand.
const PROPERTYKEY kContentTypeKey = {{0xA1784D91, 0x5E58, 0x49C4, {0xA5, 0xFC, 0xA3, 0x3D, 0xC8, 0xB6, 0x6A, 0x19}},
                                     3};
const PROPERTYKEY kDetectedKey = {{0x6E64B2ED, 0xF750, 0x41BF, {0x8D, 0xC8, 0x2C, 0x44, 0x19, 0xCC, 0xFC, 0x84}}, 3};

// The text a property holds, or "<type n>" when it holds no text.
std::wstring PropertyText(IPropertyStore& properties, const PROPERTYKEY& key)
{
    PROPVARIANT value;
    if (FAILED(properties.GetValue(key, &value)))
        return L"<failed>";
    // The type number makes a wrong kind of value visible in the failure text. A property that was
    // not set normally reads as an empty variant, which gives "<type 0>".
    std::wstring text = value.vt == VT_LPWSTR ? value.pwszVal : L"<type " + std::to_wstring(value.vt) + L">";
    // Clearing frees the string inside the variant, so the text has to be copied out before this.
    PropVariantClear(&value);
    return text;
}

class ConfigurationValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store writes below a temporary key instead of the machine's own tree, and "Cfg"
        // takes the place of the endpoint's configuration key.
        store->UseRoot(temp.Key());
        store->EndpointGUIDStrRegKeyName.set(L"Cfg");
    }
    // Reads the registry directly and not through the store or its readers, so that writers and
    // readers are checked independently of each other.
    std::optional<RawValue> Value(const wchar_t* name) { return ReadRaw(temp.Key(), L"Cfg", name); }
    // A missing time counts as 0. A comparison with a time that a writer returned therefore means
    // something only when that time is not 0 itself.
    uint64_t Time(const wchar_t* name) { return Value(name) ? Value(name)->AsUInt() : 0; }
    // Opens the key but does not create it, so a test has to write something first; otherwise the
    // result is null. The caller closes the handle. The 64-bit view is asked for explicitly, so a
    // 32-bit build looks in the same place.
    HKEY OpenConfigKey()
    {
        HKEY key = nullptr;
        RegOpenKeyExW(temp.Key(), L"Cfg", 0, KEY_READ | KEY_WOW64_64KEY, &key);
        return key;
    }

    TempRegistryKey temp;
    CRefPtr<TestStore> store = MakeTestStore();
};

}  // namespace

TEST_F(ConfigurationValues, TheEngineGoesInTwoWritesAndPassesOutTheSecondTime)
{
    store->EngineShortName.set(L"ZVPLLS");
    // Three entries make a Size of 36: the records in these tests take 12 bytes and 8 more per
    // entry, such as 28 for two and 52 for five.
    const _ZVAPOCOMAPI_EngineConfig config = EngineRecord(3);
    store->EngineConfig.set(config);
    uint64_t time = 0;
    ASSERT_EQ(store->WriteEngineToReg(&time), 0u);
    EXPECT_EQ(Value(L"EngineName")->AsText(), L"ZVPLLS");
    const auto stored = Value(L"EngineConfig");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(stored->bytes.size(), 36u) << "the first Size bytes";
    EXPECT_EQ(std::memcmp(stored->bytes.data(), &config, 36), 0);
    // Needed for the next two checks, because Time also gives 0 for a value that does not exist.
    EXPECT_NE(time, 0u);
    EXPECT_EQ(Time(L"EngineWriteTime"), time);
    EXPECT_EQ(Time(L"WriteTime"), time) << "the engine name's own mark is overwritten by the second";
}

TEST_F(ConfigurationValues, AnEngineRecordIsNeverStoredBeyondItsEnd)
{
    // The record is 524 bytes long. Sizes up to that are stored as they are, 525 and 100000 are
    // cut to 524, and 0 and negative sizes store no bytes. Without the lower limit, -8 as an
    // unsigned length would be huge.
    const struct {
        int32_t size;
        size_t stored;
    } cases[] = {{20, 20}, {524, 524}, {525, 524}, {100000, 524}, {0, 0}, {-8, 0}};
    for (const auto& c : cases) {
        _ZVAPOCOMAPI_EngineConfig config = EngineRecord(2);
        config.Size = c.size;
        store->EngineConfig.set(config);
        ASSERT_EQ(store->WriteEngineToReg(nullptr), 0u) << c.size;
        // The value must exist even when nothing is stored in it: a size of 0 gives an empty
        // binary value, not a missing one.
        EXPECT_EQ(Value(L"EngineConfig")->bytes.size(), c.stored) << c.size;
    }
}

TEST_F(ConfigurationValues, ForcedValuesCarryTheStoresSourceIDAsEnforcer)
{
    store->EngineShortName.set(L"ZVCRV");
    store->EngineConfig.set(EngineRecord(2));
    store->IOConfigName.set(L"Headphones");
    TraceCapture capture(store->GetTraceTarget());
    uint64_t engineTime = 0, ioTime = 0;
    ASSERT_EQ(store->WriteForcedEngineToReg(&engineTime), 0u);
    ASSERT_EQ(store->WriteForcedIOConfigToReg(&ioTime), 0u);
    // The source id ties a forced value to the store that wrote it. Readers use it to find out
    // whether that store is still alive.
    EXPECT_EQ(Value(L"EngineEnforcerID")->AsText(), store->GetSourceIDText());
    EXPECT_EQ(Value(L"IOConfigEnforcerID")->AsText(), store->GetSourceIDText());
    EXPECT_EQ(Value(L"ForcedEngineName")->AsText(), L"ZVCRV");
    EXPECT_EQ(Value(L"ForcedEngineConfig")->bytes.size(), 28u);
    EXPECT_EQ(Time(L"ForcedEngineWriteTime"), engineTime);
    EXPECT_EQ(Value(L"ForcedIOConfig")->AsText(), L"Headphones");
    EXPECT_EQ(Time(L"ForcedIOConfigWriteTime"), ioTime);
    EXPECT_FALSE(Value(L"EngineName")) << "the forced forms only";
    EXPECT_FALSE(Value(L"IOConfig"));
    EXPECT_TRUE(capture.Saw(L"I/O Config = Headphones\n"));

    // This process's own store is alive, so its forced values count.
    const HKEY key = OpenConfigKey();
    std::wstring io;
    // The plain IOConfig value does not exist here, so the text can only have come from the forced
    // one.
    EXPECT_EQ(RegGetForcedIOConfig(key, io, nullptr), 0u);
    EXPECT_EQ(io, L"Headphones");
    RegCloseKey(key);
}

TEST_F(ConfigurationValues, IOConfigAndUserProfileWritesAreTimedAndTraced)
{
    store->IOConfigName.set(L"Speakers");
    store->UserProfileName.set(L"Mine");
    TraceCapture capture(store->GetTraceTarget());
    uint64_t ioTime = 0, profileTime = 0;
    ASSERT_EQ(store->WriteIOConfigToReg(&ioTime), 0u);
    // Written after the I/O configuration on purpose: the common WriteTime then holds the time of
    // this later write, as checked below.
    ASSERT_EQ(store->WriteUserProfileToReg(&profileTime), 0u);
    EXPECT_EQ(Value(L"IOConfig")->AsText(), L"Speakers");
    EXPECT_EQ(Time(L"IOConfigWriteTime"), ioTime);
    EXPECT_EQ(Value(L"UserProfile")->AsText(), L"Mine");
    EXPECT_EQ(Time(L"UserProfileWriteTime"), profileTime);
    EXPECT_EQ(Time(L"WriteTime"), profileTime);
    // The public writer and the underscored one that it calls each trace a scope of their own.
    EXPECT_TRUE(capture.Saw(L"{ CAPOPresetFileBase::WriteIOConfigToReg()\n"));
    EXPECT_TRUE(capture.Saw(L"{ CAPOPresetFileBase::_WriteIOConfigToReg()\n"));
    EXPECT_TRUE(capture.Saw(L"I/O Config = Speakers\n"));
    EXPECT_TRUE(capture.Saw(L"User profile = Mine\n"));
}

TEST_F(ConfigurationValues, AFailedWriteIsTracedAndReturned)
{
    // An empty key name makes the write fail before anything reaches the registry.
    store->EndpointGUIDStrRegKeyName.set(L"");
    store->IOConfigName.set(L"Speakers");
    TraceCapture capture(store->GetTraceTarget());
    EXPECT_EQ(store->WriteIOConfigToReg(nullptr), kInvalidArg);
    EXPECT_TRUE(capture.Saw(L"Failed to write 'IOConfig' value to the registry at '' with error = 0x80070057\n"));
    EXPECT_FALSE(capture.Saw(L"I/O Config = Speakers\n"));
    CPropertyStoreDouble properties;
    store->DevicePropertyStore.set(CRefPtr<IPropertyStore>::AddRefFrom(&properties));
    store->ContentTypePropertyKey = kContentTypeKey;
    EXPECT_EQ(store->WriteContentTypeToReg(nullptr), kInvalidArg);
    // Starts at 1, so that a count that was not filled in cannot pass for an empty property store.
    DWORD count = 1;
    properties.GetCount(&count);
    EXPECT_EQ(count, 0u) << "no property without the registry value";
    // The double is local to this test while the store belongs to the fixture and lives longer, so
    // the store must let go of it here.
    store->DevicePropertyStore.set(nullptr);
}

TEST_F(ConfigurationValues, TheContentTypesAreMirroredIntoTheirEndpointProperties)
{
    CPropertyStoreDouble properties;
    store->DevicePropertyStore.set(CRefPtr<IPropertyStore>::AddRefFrom(&properties));
    store->ContentTypePropertyKey = kContentTypeKey;
    store->DetectedContentTypePropertyKey = kDetectedKey;
    store->ContentTypeName.set(L"Movie");
    store->DetectedContentTypeName.set(L"Game");
    TraceCapture capture(store->GetTraceTarget());

    uint64_t time = 0;
    ASSERT_EQ(store->WriteContentTypeToReg(&time), 0u);
    EXPECT_EQ(Value(L"ContentType")->AsText(), L"Movie");
    EXPECT_EQ(Time(L"ContentTypeWriteTime"), time);
    EXPECT_EQ(PropertyText(properties, kContentTypeKey), L"Movie");
    EXPECT_TRUE(capture.Saw(L"Content Type = Movie\n"));
    EXPECT_TRUE(capture.Saw(L"Syncing device property with received ContentType ...\n"));
    EXPECT_TRUE(capture.Saw(L"Done.\n"));

    ASSERT_EQ(store->WriteDetectedContentTypeToReg(&time), 0u);
    EXPECT_EQ(Value(L"DetectedContentType")->AsText(), L"Game");
    EXPECT_EQ(Time(L"DetectedContentTypeWriteTime"), time);
    EXPECT_EQ(PropertyText(properties, kDetectedKey), L"Game");
    EXPECT_TRUE(capture.Saw(L"Detected Content Type = Game\n"));

    // A refused property is the writer's result; the registry holds the value.
    properties.SetWriteFailure(E_ACCESSDENIED);
    // The endpoint's id is used for the text of the failure below.
    store->EndpointID = L"{0.0.0.00000000}.{e}";
    store->ContentTypeName.set(L"Voice");
    // The registry is written first and the property second, so after a refusal the two differ:
    // the registry says "Voice" and the property still has the earlier text.
    EXPECT_EQ(store->WriteContentTypeToReg(nullptr), static_cast<uint32_t>(E_ACCESSDENIED));
    EXPECT_EQ(Value(L"ContentType")->AsText(), L"Voice");
    // The code is traced as a signed decimal: -2147024891 is 0x80070005, access denied.
    EXPECT_TRUE(capture.Saw(L"Failed to set property {{A1784D91-5E58-49C4-A5FC-A33DC8B66A19}, 3} of endpoint "
                            L"{0.0.0.00000000}.{e} with error code -2147024891\n"));

    store->DevicePropertyStore.set(nullptr);
    // With no property store to mirror into, the copy is skipped and traced, and the writer still
    // succeeds, because the registry has the value.
    EXPECT_EQ(store->WriteDetectedContentTypeToReg(nullptr), 0u);
    EXPECT_TRUE(capture.Saw(L"Couldn't sync device property with received DetectedContentType because "
                            L"DevicePropertyStore == NULL \n"));
}

TEST_F(ConfigurationValues, ReadersReturnValuesWithTheirWriteTimes)
{
    store->ContentTypeName.set(L"Movie");
    store->DetectedContentTypeName.set(L"Game");
    store->IOConfigName.set(L"Speakers");
    store->UserProfileName.set(L"Mine");
    store->EngineShortName.set(L"ZVPLLS");
    store->EngineConfig.set(EngineRecord(4));
    // The codes are combined with a bitwise or, which is 0 only if all five are 0. The order of
    // the calls does not matter, since each reader below compares with its own value's time.
    ASSERT_EQ(store->WriteContentTypeToReg(nullptr) | store->WriteDetectedContentTypeToReg(nullptr) |
                  store->WriteIOConfigToReg(nullptr) | store->WriteUserProfileToReg(nullptr) |
                  store->WriteEngineToReg(nullptr),
              0u);
    const HKEY key = OpenConfigKey();
    ASSERT_NE(key, nullptr);
    // The readers of text have one signature, so a table can drive them. The engine's name has no
    // time under its own name but shares EngineWriteTime with the engine record.
    const struct {
        DWORD (*read)(HKEY, std::wstring&, uint64_t*);
        const wchar_t* value;
        const wchar_t* time;
        const wchar_t* expected;
    } readers[] = {
        {RegGetContentType, L"ContentType", L"ContentTypeWriteTime", L"Movie"},
        {RegGetDetectedContentType, L"DetectedContentType", L"DetectedContentTypeWriteTime", L"Game"},
        {RegGetIOConfig, L"IOConfig", L"IOConfigWriteTime", L"Speakers"},
        {RegGetUserProfile, L"UserProfile", L"UserProfileWriteTime", L"Mine"},
        {RegGetEngineName, L"EngineName", L"EngineWriteTime", L"ZVPLLS"},
    };
    for (const auto& r : readers) {
        std::wstring out;
        uint64_t time = 0;
        EXPECT_EQ(r.read(key, out, &time), 0u) << r.value;
        EXPECT_EQ(out, r.expected);
        EXPECT_EQ(time, Time(r.time)) << r.value;
        // A failed read must leave the caller's text alone, so that callers can put a default in
        // it beforehand.
        std::wstring untouched = L"kept";
        EXPECT_EQ(r.read(nullptr, untouched, &time), kInvalidArg) << r.value;
        EXPECT_EQ(untouched, L"kept");
    }
    _ZVAPOCOMAPI_EngineConfig config;
    // Filled with a pattern, so that bytes which the reader leaves untouched stand out. Of the 524
    // bytes, 44 come from the registry and the other 480 have to be zero.
    std::memset(&config, 0xEE, sizeof(config));
    uint64_t time = 0;
    EXPECT_EQ(RegGetEngineConfig(key, config, &time), 0u);
    const _ZVAPOCOMAPI_EngineConfig expected = EngineRecord(4);
    EXPECT_EQ(std::memcmp(&config, &expected, sizeof(config)), 0) << "zeroed beyond the bytes read";
    EXPECT_EQ(time, Time(L"EngineWriteTime"));
    RegCloseKey(key);

    // A value without its time reads, reports the time query's code and 0.
    ASSERT_TRUE(WriteRaw(temp.Key(), L"Lone", L"ContentType", REG_SZ, L"Off", 8));
    HKEY lone = nullptr;
    ASSERT_EQ(RegOpenKeyExW(temp.Key(), L"Lone", 0, KEY_READ | KEY_WOW64_64KEY, &lone), ERROR_SUCCESS);
    std::wstring out;
    time = 5;
    // The text is delivered although the result is not 0. With a time asked for, a caller cannot
    // take an error code to mean that there was no value.
    EXPECT_EQ(RegGetContentType(lone, out, &time), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(out, L"Off");
    EXPECT_EQ(time, 0u);
    RegCloseKey(lone);
}

TEST_F(ConfigurationValues, AnEngineRecordLongerThanTheRecordOrWithTooManyPairsReadsAsZero)
{
    const struct {
        DWORD size;
        int32_t count;
        bool read;
    } cases[] = {{525, 2, false}, {524, 2, true}, {13, 2, true}, {12, 0, true}, {12, 64, true},
                 {524, 65, false}, {524, -1, false}, {13, 0x11111111, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, count " << c.count);
        std::vector<uint8_t> bytes(c.size, 0x11);
        std::memcpy(bytes.data() + offsetof(_ZVAPOCOMAPI_EngineConfig, Count), &c.count, sizeof(c.count));
        ASSERT_TRUE(WriteRaw(temp.Key(), L"Cfg", L"EngineConfig", REG_BINARY, bytes.data(), c.size));
        const HKEY key = OpenConfigKey();
        _ZVAPOCOMAPI_EngineConfig config;
        std::memset(&config, 0xEE, sizeof(config));
        EXPECT_EQ(RegGetEngineConfig(key, config, nullptr), 0u);
        if (!c.read) {
            const _ZVAPOCOMAPI_EngineConfig zero{};
            EXPECT_EQ(std::memcmp(&config, &zero, sizeof(zero)), 0);
        } else {
            EXPECT_EQ(config.Size, static_cast<int32_t>(c.size)) << "Size is the number of bytes read";
            EXPECT_EQ(config.Count, c.count);
        }
        RegCloseKey(key);
    }
}

TEST_F(ConfigurationValues, AliasListsPairEachNameWithItsDisplayName)
{
    // GlobalProfile gets some other value just so that its key exists without an alias; its own
    // name then serves as the display name.
    ASSERT_TRUE(temp.SetString(L"Profiles\\GlobalProfile", L"Other", L"x"));
    ASSERT_TRUE(temp.SetString(L"Profiles\\Mine", L"ProfileAlias", L"My sound"));
    ASSERT_TRUE(temp.SetString(L"Types\\AnyContent", L"Other", L"x"));
    ASSERT_TRUE(temp.SetString(L"Types\\Voice", L"ContentTypeAlias", L"Calls"));
    ASSERT_TRUE(temp.SetString(L"Types\\Game", L"Other", L"x"));

    HKEY profiles = nullptr, types = nullptr;
    ASSERT_EQ(RegOpenKeyExW(temp.Key(), L"Profiles", 0, KEY_READ | KEY_WOW64_64KEY, &profiles), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(temp.Key(), L"Types", 0, KEY_READ | KEY_WOW64_64KEY, &types), ERROR_SUCCESS);
    // The old text must be gone afterwards: the readers replace it and do not append to it.
    std::wstring text = L"stale";
    EXPECT_EQ(RegGetProfileAliases(profiles, text), 0u);
    EXPECT_EQ(text, L"GlobalProfile\nGlobalProfile\nMine\nMy sound\n");
    EXPECT_EQ(RegGetContentTypeAliases(types, text), 0u);
    // Listed in the registry's enumeration order.
    std::wstring expected;
    std::vector<std::wstring> names;
    RegEnumSubKeyNames(types, names);
    // Covers the three ways to a display name: AnyContent without an alias is shown as "Music",
    // Voice has the alias "Calls", and Game falls back on its own name.
    for (const std::wstring& name : names)
        expected += name + L"\n" + (name == L"AnyContent" ? L"Music" : name == L"Voice" ? L"Calls" : name) + L"\n";
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find(L"AnyContent\nMusic\n"), std::wstring::npos);
    EXPECT_EQ(RegGetProfileAliases(nullptr, text), kInvalidArg);
    RegCloseKey(profiles);
    RegCloseKey(types);
}

// args: the registry path below HKLM, the event name "written". Forces an
// I/O configuration and an engine and stays alive until it is killed.
ZV_TEST_ROLE(force_configuration)
{
    const HKEY root = OpenTestRoot(args.at(0));
    if (!root)
        return 1;
    CRefPtr<TestStore> store = MakeTestStore();
    store->RootRegKeyHandle.set(root);
    store->EndpointGUIDStrRegKeyName.set(L"Cfg");
    store->IOConfigName.set(L"ForcedSpeakers");
    store->EngineShortName.set(L"ZVFORCED");
    store->EngineConfig.set(EngineRecord(5));
    // The exit code tells where the child stopped: 1 without a root key, 2 after a failed write, 3
    // if nobody killed it.
    if (store->WriteForcedIOConfigToReg(nullptr) != 0 || store->WriteForcedEngineToReg(nullptr) != 0)
        return 2;
    // Signalled after both writes, so the parent finds the complete set of forced values once it
    // has waited for this.
    NamedEvent written(args.at(1));
    written.Set();
    // The store has to stay alive while the parent reads. The two minutes are a limit, so that a
    // child left behind ends by itself.
    Sleep(120000);
    return 3;
}

TEST_F(ConfigurationValues, AForcedValueCountsWhileItsEnforcerInAnotherProcessLives)
{
    store->IOConfigName.set(L"Speakers");
    store->EngineShortName.set(L"ZVPLLS");
    store->EngineConfig.set(EngineRecord(1));
    ASSERT_EQ(store->WriteIOConfigToReg(nullptr) | store->WriteEngineToReg(nullptr), 0u);
    const std::wstring writtenName = UniqueName();
    // Created before the child starts, so the event is there under the shared name when the child
    // signals it.
    NamedEvent written(writtenName);
    ChildProcess enforcer;
    ASSERT_TRUE(enforcer.Start(L"force_configuration", {temp.Path(), writtenName}));
    ASSERT_TRUE(written.Wait());

    const HKEY key = OpenConfigKey();
    ASSERT_NE(key, nullptr);
    // The texts are filled beforehand, because a reader that finds no living enforcer leaves them
    // as they are; the second round depends on seeing that.
    std::wstring io = L"kept", engine = L"kept";
    _ZVAPOCOMAPI_EngineConfig config{};
    uint64_t ioTime = 0, engineTime = 0, configTime = 0;
    EXPECT_EQ(RegGetForcedIOConfig(key, io, &ioTime), 0u);
    EXPECT_EQ(RegGetForcedEngineName(key, engine, &engineTime), 0u);
    EXPECT_EQ(RegGetForcedEngineConfig(key, config, &configTime), 0u);
    EXPECT_EQ(io, L"ForcedSpeakers");
    EXPECT_EQ(engine, L"ZVFORCED");
    EXPECT_EQ(config.Count, 5);
    EXPECT_EQ(config.Size, 52);
    EXPECT_EQ(ioTime, Time(L"IOConfigWriteTime")) << "the forced readers report the plain write time";
    EXPECT_EQ(engineTime, Time(L"EngineWriteTime"));
    EXPECT_EQ(configTime, Time(L"EngineWriteTime"));

    // Read while the child runs, because the wait below needs the id to ask about its source.
    const std::wstring enforcerID = Value(L"IOConfigEnforcerID")->AsText();
    // Killed rather than asked to end, so the child has no chance to remove its values, and the
    // readers have to notice its death by themselves.
    enforcer.Kill();
    EXPECT_NE(enforcer.Wait(), -1);
    // Polled for up to 20 seconds, so the test does not rely on the source counting as dead the
    // moment the process has ended.
    ASSERT_TRUE(WaitUntil([&] { return !CParamSourceIDBase::IsSourceAlive(enforcerID); },
                          std::chrono::milliseconds(20000)));

    io = L"kept";
    engine = L"kept";
    std::memset(&config, 0x22, sizeof(config));
    ioTime = engineTime = configTime = 0;
    // The result is 0 even though no text was read, since the plain value's time was found. Only
    // the untouched text shows that the forced value did not count.
    EXPECT_EQ(RegGetForcedIOConfig(key, io, &ioTime), 0u);
    EXPECT_EQ(RegGetForcedEngineName(key, engine, &engineTime), 0u);
    EXPECT_EQ(RegGetForcedEngineConfig(key, config, &configTime), 0u);
    EXPECT_EQ(io, L"kept") << "a dead enforcer's value is not read";
    EXPECT_EQ(engine, L"kept");
    EXPECT_EQ(config.Count, 0x22222222);
    EXPECT_EQ(ioTime, Time(L"IOConfigWriteTime"));
    EXPECT_EQ(engineTime, Time(L"EngineWriteTime"));
    EXPECT_EQ(Value(L"ForcedIOConfig")->AsText(), L"ForcedSpeakers") << "the values stay; they only stop counting";
    RegCloseKey(key);

    // Without an enforcer id the forced value is not looked at.
    const HKEY bare = OpenConfigKey();
    ASSERT_EQ(RegDeleteKeyValueW(temp.Key(), L"Cfg", L"IOConfigEnforcerID"), ERROR_SUCCESS);
    // A missing enforcer id is an error, unlike a dead enforcer, for which the same reader
    // returned 0 above. In both cases the text stays as it was.
    EXPECT_EQ(RegGetForcedIOConfig(bare, io, nullptr), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(io, L"kept");
    RegCloseKey(bare);
}
