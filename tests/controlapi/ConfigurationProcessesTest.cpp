// The configuration exports between two processes on the same endpoint:
// one forces the engine and the I/O configuration, or changes the profiles;
// the other follows. Forcing lasts as long as the forcing endpoint: its
// liveness is a named mutex, and its values go with it.
#include "tests/controlapi/ChangeReceiveSupport.h"
#include "tests/controlapi/EFXEndpointFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRole.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// The product's endpoint of the device `key`, in "EFX", in a second process.
class EndpointInChild {
public:
    explicit EndpointInChild(const std::wstring& key) : device(key)
    {
        if (!device.Ok() || !(api = ZVAPOCOMAPI_InitializeAPIEx(1)))
            return;
        endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0);
        ok = endpoint && ZVAPOCOMAPI_SetAPOType(endpoint, "EFX") == 1;
    }
    ~EndpointInChild() { ZVAPOCOMAPI_FreeAPI(api); }
    bool Ok() const { return ok; }
    void* Handle() const { return endpoint; }
    void Free()
    {
        ZVAPOCOMAPI_FreeEndpoint(endpoint);
        endpoint = nullptr;
    }

private:
    CProductEndpoint device;
    void* api = nullptr;
    void* endpoint = nullptr;
    bool ok = false;
};

class ConfigurationProcesses : public EFXEndpointTest {
protected:
    // A forcing child: it forces and waits to free its endpoint.
    void StartForcer()
    {
        ASSERT_TRUE(forcer.Start(L"force_configuration", {device.Key(), forced, freeIt, freed}));
        ASSERT_TRUE(forcedEvent.Wait());
    }

    const std::wstring forced = UniqueName();
    const std::wstring freeIt = UniqueName();
    const std::wstring freed = UniqueName();
    NamedEvent forcedEvent{forced};
    NamedEvent freeEvent{freeIt};
    NamedEvent freedEvent{freed};
    ChildProcess forcer;
};
}  // namespace

// Args: the device key, then the events "forced", "free" and "freed".
ZV_TEST_ROLE(force_configuration)
{
    EndpointInChild child(args.at(0));
    if (!child.Ok())
        return 1;
    if (ZVAPOCOMAPI_SetEngine(child.Handle(), "ZVCRV", ZVAPOCOMAPI_GetEngineDefaultConfig("ZVCRV")) != 1 ||
        ZVAPOCOMAPI_SetIOConfig(child.Handle(), "Speakers") != 1)
        return 2;
    NamedEvent(args.at(1)).Set();
    if (!NamedEvent(args.at(2)).Wait())
        return 3;
    child.Free();
    NamedEvent(args.at(3)).Set();
    return 0;
}

// Args: the device key. Switches to a new profile, then copies another.
ZV_TEST_ROLE(change_profiles)
{
    EndpointInChild child(args.at(0));
    if (!child.Ok())
        return 1;
    return ZVAPOCOMAPI_SetUserProfileW(child.Handle(), L"Gaming") == 1 &&
                   ZVAPOCOMAPI_CopyUserProfile(child.Handle(), L"GlobalProfile", L"Night") == 1
               ? 0
               : 2;
}

// Args: the device key, the event to start on. Switches the content type to
// "AnyContent".
ZV_TEST_ROLE(switch_content_type_back)
{
    EndpointInChild child(args.at(0));
    if (!child.Ok() || !NamedEvent(args.at(1)).Wait())
        return 1;
    return ZVAPOCOMAPI_SetContentType(child.Handle(), "AnyContent") == 1 ? 0 : 2;
}

TEST_F(ConfigurationProcesses, AContentTypeWithoutAPresetStillHearsAnotherProcessSwitchBack)
{
    // "Game" has no preset: the endpoint has no parameter key, and its
    // configuration receive must still wake on the other process's write.
    ASSERT_EQ(ZVAPOCOMAPI_SetContentType(endpoint, "Game"), 1);
    ASSERT_TRUE(Endpoint().ParamRegKeyName.value.empty());
    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    unsigned size = 0;
    ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 0, 1);

    const std::wstring go = UniqueName();
    NamedEvent goEvent(go);
    ChildProcess switcher;
    ASSERT_TRUE(switcher.Start(L"switch_content_type_back", {device.Key(), go}));
    // The switch may come as more than one change (the content types' list
    // first): receives go on until the content type is among them.
    std::wstring changed;
    std::thread receive([&] {
        for (int pass = 0; pass < 5 && changed.find(L"\nContentType\n") == std::wstring::npos; ++pass) {
            if (ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 15000, 0) != 1)
                break;
            changed += L"\n" + std::wstring(names ? names : L"");
        }
    });
    EXPECT_TRUE(ReceiverWaits(endpoint, CUpdateParamsFromRegistry::Event::ConfigReceiverWaiting));
    goEvent.Set();
    EXPECT_EQ(switcher.Wait(), 0);
    receive.join();
    EXPECT_NE(changed.find(L"\nContentType\n"), std::wstring::npos) << changed;
    EXPECT_EQ(Endpoint().ContentTypeName.value, L"AnyContent");
    EXPECT_FALSE(Endpoint().ParamRegKeyName.value.empty());
}

TEST_F(ConfigurationProcesses, AnotherProcesssForcingIsFollowedWhileItsEndpointLives)
{
    ASSERT_EQ(Name(ZVAPOCOMAPI_GetEngine), "ZVPLLS");
    ASSERT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "AnyOutput");
    StartForcer();
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "Speakers");
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetEngine), "ZVCRV");
    for (const wchar_t* name : kForcedValues)
        EXPECT_TRUE(ConfigValue(name)) << name;

    freeEvent.Set();
    ASSERT_TRUE(freedEvent.Wait());
    for (const wchar_t* name : kForcedValues)
        EXPECT_FALSE(ConfigValue(name)) << name;
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "AnyOutput");
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetEngine), "ZVPLLS");
    EXPECT_EQ(Endpoint().ParamRegKeyName.value, ProfileKey(L"GlobalProfile") + L"\\AnyContent\\Parameters");
    EXPECT_EQ(forcer.Wait(), 0);
}

TEST_F(ConfigurationProcesses, WhatAKilledProcessForcedIsIgnored)
{
    StartForcer();
    ASSERT_EQ(Name(ZVAPOCOMAPI_GetEngine), "ZVCRV");
    forcer.Kill();
    // Nothing removed the values, but their enforcer is gone.
    for (const wchar_t* name : kForcedValues)
        EXPECT_TRUE(ConfigValue(name)) << name;
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "AnyOutput");
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetEngine), "ZVPLLS");

    // An endpoint opened afterwards never follows them.
    ZVAPOCOMAPI_FreeEndpoint(endpoint);
    ASSERT_NE(endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0), nullptr);
    ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetIOConfig), "AnyOutput");
    EXPECT_EQ(Name(ZVAPOCOMAPI_GetEngine), "ZVPLLS");
}

TEST_F(ConfigurationProcesses, AnotherProcesssProfilesReachAListCallWithAnOldTag)
{
    uint64_t tag = 0;
    ASSERT_EQ(Profiles(&tag).names, Names{L"GlobalProfile"});
    ASSERT_TRUE(Profiles(&tag).nullList);
    ChildProcess changer;
    ASSERT_TRUE(changer.Start(L"change_profiles", {device.Key()}));
    ASSERT_EQ(changer.Wait(), 0);

    const uint64_t old = tag;
    EXPECT_EQ(Profiles(&tag).names, (Names{L"Gaming", L"GlobalProfile", L"Night"}));
    EXPECT_NE(tag, old);
    wchar_t profile[512] = {};
    ASSERT_EQ(ZVAPOCOMAPI_GetUserProfileW(endpoint, profile), 1);
    EXPECT_EQ(std::wstring(profile), L"Gaming");
    EXPECT_EQ(Endpoint().ParamRegKeyName.value, ProfileKey(L"Gaming") + L"\\AnyContent\\Parameters");
}

TEST_F(ConfigurationProcesses, ValuesReceivedFromAnotherProcessAreNotWrittenBack)
{
    StartForcer();
    // What the forcing process wrote, with its write times.
    const auto engineTime = ConfigValue(L"EngineWriteTime");
    const auto ioConfigTime = ConfigValue(L"IOConfigWriteTime");
    ASSERT_TRUE(engineTime && ioConfigTime);
    ASSERT_EQ(ConfigValue(L"EngineName")->AsText(), L"ZVCRV");
    ASSERT_EQ(ConfigValue(L"IOConfig")->AsText(), L"Speakers");

    const wchar_t* names = nullptr;
    const unsigned char* values = nullptr;
    unsigned size = 0;
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveConfigChange(endpoint, &names, &values, &size, 20000, 0), 1);
    const std::wstring received = names;
    EXPECT_NE(received.find(L"EngineName\n"), std::wstring::npos) << received;
    EXPECT_NE(received.find(L"IOConfig\n"), std::wstring::npos) << received;
    EXPECT_EQ(Endpoint().IOConfigName.value, L"Speakers");
    EXPECT_EQ(ConfigValue(L"EngineWriteTime")->AsUInt(), engineTime->AsUInt()) << "the engine is the writer's";
    EXPECT_EQ(ConfigValue(L"IOConfigWriteTime")->AsUInt(), ioConfigTime->AsUInt()) << "the I/O configuration too";

    freeEvent.Set();
    ASSERT_TRUE(freedEvent.Wait());
    EXPECT_EQ(forcer.Wait(), 0);
}
