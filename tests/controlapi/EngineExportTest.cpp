// The engine and I/O configuration exports over the product's endpoint:
// reading them, forcing them for as long as the forcing endpoint lives, and
// the engines' built-in configurations.
#include "store/EngineConfig.h"

#include "tests/controlapi/EFXEndpointFixture.h"
#include "tests/support/TraceCapture.h"

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace {
class EngineExports : public EFXEndpointTest {
protected:
    const _ZVAPOCOMAPI_EngineConfig& Corvan() { return *ZVAPOCOMAPI_GetEngineDefaultConfig("ZVCRV"); }
};
}  // namespace

TEST(EngineDefaultConfig, NeedsNoHandleAndIsTheTablesRecord)
{
    const _ZVAPOCOMAPI_EngineConfig* corvan = ZVAPOCOMAPI_GetEngineDefaultConfig("ZVCRV");
    ASSERT_NE(corvan, nullptr);
    // Equal addresses, not just equal contents: both exports hand out the same record and no copy
    // is made.
    EXPECT_EQ(corvan, _ZVAPOCOMAPI_GetEngineDefaultConfig("ZVCRV"));
    EXPECT_GT(corvan->Count, 0);
    // An unknown name falls back to the record of "ZVPLLS" and does not give null, so a caller
    // cannot tell a misspelt engine by the result.
    EXPECT_EQ(ZVAPOCOMAPI_GetEngineDefaultConfig("Unknown"), ZVAPOCOMAPI_GetEngineDefaultConfig("ZVPLLS"));
}

TEST_F(EngineExports, TheSameEngineSetAgainRerunsItsHandlersAndIsForced)
{
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetEngine), "ZVPLLS");
    // A copy, so that the pointer passed below does not lead into the endpoint's own state and the
    // later comparison has an independent record.
    const _ZVAPOCOMAPI_EngineConfig current = Endpoint().EngineConfig.value;
    TraceCapture capture(Endpoint().ExportTraceTarget());
    ASSERT_EQ(ZVAPOCOMAPI_SetEngine(endpoint, "ZVPLLS", &current), 1);
    EXPECT_EQ(LastError(), 0);
    // The name and configuration are the ones already set, so these trace lines are the evidence
    // that the handlers ran again.
    EXPECT_TRUE(capture.Saw(L"Building user parameter map ...\n"));
    EXPECT_TRUE(capture.Saw(L"Engine Name = ZVPLLS\n"));
    EXPECT_EQ(Endpoint().EngineShortName.value, L"ZVPLLS");
    EXPECT_TRUE(Endpoint().EngineConfig.value == current);
    // The forced values are stored beside the source id of the endpoint that forced them, which
    // ties them to its lifetime.
    EXPECT_EQ(ConfigValue(L"EngineEnforcerID")->AsText(), Endpoint().GetSourceIDText());
    EXPECT_EQ(ConfigValue(L"ForcedEngineName")->AsText(), L"ZVPLLS");
    // The configuration is stored as raw bytes, as many as the record's own Size member says.
    EXPECT_EQ(ConfigValue(L"ForcedEngineConfig")->bytes.size(), static_cast<size_t>(current.Size));
}

TEST_F(EngineExports, TwoForcingsLeaveOneRemovalOfEachValueWhenTheEndpointGoes)
{
    // Both engine calls write the same forced value names, and so do the two identical I/O calls.
    // Freeing the endpoint must still delete each name once.
    ASSERT_EQ(ZVAPOCOMAPI_SetEngine(endpoint, "ZVCRV", &Corvan()), 1);
    ASSERT_EQ(ZVAPOCOMAPI_SetEngine(endpoint, "ZVPLLS", ZVAPOCOMAPI_GetEngineDefaultConfig("ZVPLLS")), 1);
    ASSERT_EQ(ZVAPOCOMAPI_SetIOConfig(endpoint, "Speakers"), 1);
    ASSERT_EQ(ZVAPOCOMAPI_SetIOConfig(endpoint, "Speakers"), 1);
    for (const wchar_t* name : kForcedValues)
        EXPECT_TRUE(ConfigValue(name)) << name;
    TraceCapture capture(Endpoint().ExportTraceTarget());
    ASSERT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    // The handle is dead after the free, so the fixture must not go on holding it.
    endpoint = nullptr;
    for (const wchar_t* name : kForcedValues)
        EXPECT_FALSE(ConfigValue(name)) << name;
    // A name listed twice would fail to go the second time.
    EXPECT_EQ(capture.TakeText().find(L"Failed to delete"), std::wstring::npos);
    EXPECT_TRUE(ConfigValue(L"IOConfig")) << "only what was forced goes";
}

TEST_F(EngineExports, TheForcedIOConfigurationIsReportedOnceAndNeedsNoAPOTypeCheck)
{
    TraceCapture capture(Endpoint().ExportTraceTarget());
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "AnyOutput");
    EXPECT_TRUE(capture.Saw(L"I/O Config = AnyOutput\n"));
    ASSERT_EQ(ZVAPOCOMAPI_SetIOConfig(endpoint, "Speakers"), 1);
    EXPECT_EQ(Endpoint().IOConfigName.value, L"Speakers");
    EXPECT_EQ(ConfigValue(L"IOConfigEnforcerID")->AsText(), Endpoint().GetSourceIDText());
    EXPECT_EQ(ConfigValue(L"ForcedIOConfig")->AsText(), L"Speakers");
    // Drops the lines traced so far, so that only the two reads below are counted.
    capture.Clear();
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "Speakers");
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "Speakers");
    size_t traced = 0;
    for (const std::wstring& line : capture.Messages())
        traced += line == L"I/O Config = Speakers\n";
    // Two reads but one line: the name is traced when it is first reported after a change, and
    // reading it again stays silent.
    EXPECT_EQ(traced, 1u);
    // A null buffer is accepted and still counts as success.
    EXPECT_EQ(ZVAPOCOMAPI_GetIOConfig(endpoint, nullptr), 1);
}

TEST_F(EngineExports, GetEngineWithoutTheAPOTypeFailsForANewNameAndThenReportsIt)
{
    // A handle on which ZVAPOCOMAPI_SetAPOType was never called, put in place of the fixture's
    // endpoint so that Endpoint() and LastError() refer to it.
    ASSERT_NE(endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0), nullptr);
    // Set directly on the context, since ZVAPOCOMAPI_SetEngine would itself be refused without an
    // APO type.
    Endpoint().EngineShortName.set(L"ZVPLLS");
    char name[1024] = "untouched";
    EXPECT_EQ(ZVAPOCOMAPI_GetEngine(endpoint, name), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    EXPECT_STREQ(name, "untouched");
    // The type is needed only while the name is new. The failed call above used that up, so the
    // same call now succeeds and clears the error.
    EXPECT_EQ(ZVAPOCOMAPI_GetEngine(endpoint, name), 1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_STREQ(name, "ZVPLLS");
    // Both calls run before the loop body does, so LastError() reads what the second one left, in
    // both rounds.
    for (int result : {ZVAPOCOMAPI_SetEngine(endpoint, "ZVCRV", &Corvan()), ZVAPOCOMAPI_SetIOConfig(endpoint, "x")}) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    }
}

TEST_F(EngineExports, RefusedForcingsChangeNothing)
{
    struct Case {
        const char* what;
        int result;
    };
    // The four calls run in this order while the array is built, before any check. In the
    // malformed name, \xC3 opens a two-byte UTF-8 sequence that "(" cannot continue.
    const Case cases[] = {
        {"no configuration", ZVAPOCOMAPI_SetEngine(endpoint, "ZVCRV", nullptr)},
        {"an engine below another key", ZVAPOCOMAPI_SetEngine(endpoint, "ZVCRV\\x", &Corvan())},
        {"a malformed engine name", ZVAPOCOMAPI_SetEngine(endpoint, "\xC3(", &Corvan())},
        {"an I/O configuration below another key", ZVAPOCOMAPI_SetIOConfig(endpoint, "Speakers\\x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, 0);
    }
    // Read once after all four calls, so it is the error of the last one, the I/O configuration
    // with a backslash.
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(Endpoint().EngineShortName.value, L"ZVPLLS");
    EXPECT_EQ(Endpoint().IOConfigName.value, L"AnyOutput");
    for (const wchar_t* name : kForcedValues)
        EXPECT_FALSE(ConfigValue(name)) << name;
}

TEST_F(EngineExports, ANameLongerThanTheBufferComesBackCutAtACharacterBoundary)
{
    // 1 + 3 * 400 bytes: the 1023 bytes before the terminator would part
    // the 341st euro sign.
    std::string name = "a";
    for (int i = 0; i < 400; ++i)
        name += "\xE2\x82\xAC";
    ASSERT_EQ(ZVAPOCOMAPI_SetIOConfig(endpoint, name.c_str()), 1);
    const std::string reported = Name(ZVAPOCOMAPI_GetIOConfig);
    // One byte for "a" and 340 whole euro signs make 1 + 3 * 340 = 1021. The next sign would end
    // at 1024, past the 1023 bytes available, so two bytes stay unused.
    EXPECT_EQ(reported.size(), 1021u);
    EXPECT_TRUE(reported == name.substr(0, 1021));
}

namespace {
// The keys (not the values) below a key: what a delete or a write to a
// wrong level would change.
std::set<std::wstring> KeysBelow(const std::wstring& path)
{
    std::set<std::wstring> keys;
    // Relies on Snapshot ending the names of keys with '|'; entries without it are values and are
    // left out.
    for (const auto& [name, value] : Snapshot(HKEY_LOCAL_MACHINE, path))
        if (!name.empty() && name.back() == L'|')
            keys.insert(name);
    return keys;
}

// A configuration value as another process writes it, with the key's
// write time moved on so that a receive reads it.
void WriteConfigValue(const std::wstring& configKey, const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    // The 64-bit view is named outright, so a 32-bit build of the test reaches the same key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, configKey.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    // The size counts the terminator, so an empty text is still stored, as a single null
    // character.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // The time is written after the value, so a reader that notices the new time also finds the
    // new value.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    RegSetValueExW(key, L"WriteTime", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&now.QuadPart), sizeof(now.QuadPart));
    RegCloseKey(key);
}
}  // namespace

// An empty name stands for the level above it in a key path: by none of
// the roads that can bring one does a key name lose a level, so the I/O
// configuration is never listed as a profile nor deleted as one, and no
// value lands on the root key.
TEST_F(EngineExports, NoRoadBuildsAKeyPathWithAnEmptyLevel)
{
    const std::wstring configKey = device.ConfigKey(L"EFX");
    const auto received = [&] {
        const wchar_t* names = nullptr;
        const unsigned char* values = nullptr;
        unsigned size = 0;
        ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 0, 1);
        // Always 1: what the receive reports does not matter to these roads, only the state it
        // leaves behind.
        return 1;
    };
    struct Road {
        const char* what;
        // A function and not a finished result, so each road is taken inside the loop and the
        // state is checked before the next one starts.
        std::function<int()> take;
        int result;
    };
    const Road roads[] = {
        {"an empty forced I/O configuration", [&] { return ZVAPOCOMAPI_SetIOConfig(endpoint, ""); }, 0},
        {"a null forced I/O configuration", [&] { return ZVAPOCOMAPI_SetIOConfig(endpoint, nullptr); }, 0},
        {"an empty forced engine", [&] { return ZVAPOCOMAPI_SetEngine(endpoint, "", &Corvan()); }, 0},
        {"a null forced engine", [&] { return ZVAPOCOMAPI_SetEngine(endpoint, nullptr, &Corvan()); }, 0},
        {"an empty I/O configuration another process wrote",
         [&] {
             WriteConfigValue(configKey, L"IOConfig", L"");
             return received();
         },
         1},
        {"an empty engine another process wrote",
         [&] {
             WriteConfigValue(configKey, L"EngineName", L"");
             return received();
         },
         1},
        {"a switch away from a content type without a preset",
         [&] {
             // The result of this first switch is dropped; the road is judged by the switch back.
             ZVAPOCOMAPI_SetContentType(endpoint, "Game");
             return ZVAPOCOMAPI_SetContentType(endpoint, "AnyContent");
         },
         1},
    };
    const std::wstring ioConfigKey = device.IOConfigKey(L"EFX", kEngine);
    // Taken once before any road, so damage done by one road shows in its own round and in the
    // rounds after it.
    const std::set<std::wstring> keys = KeysBelow(ioConfigKey);
    // An empty set would let the comparison in the loop pass without proving anything.
    ASSERT_FALSE(keys.empty());
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        EXPECT_EQ(road.take(), road.result);
        // Only a refused call leaves an error to check; the other roads are expected to succeed.
        if (road.result == 0) {
            EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
        }
        EXPECT_EQ(Endpoint().EngineShortName.value, kEngine);
        EXPECT_EQ(Endpoint().IOConfigName.value, L"AnyOutput");
        for (const wchar_t* name : kForcedValues)
            EXPECT_FALSE(ConfigValue(name)) << name;
        // A fresh 0 in each round, so the profiles are asked for anew and not suppressed as
        // unchanged.
        uint64_t tag = 0;
        EXPECT_EQ(Profiles(&tag).names, Names{L"GlobalProfile"});
        // A profile of that name does not exist: deleting it deletes nothing.
        ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"AnyOutput");
        EXPECT_EQ(KeysBelow(ioConfigKey), keys);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, configKey));
        EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, L"", L"SavedEndpointVolume"));
    }
}
