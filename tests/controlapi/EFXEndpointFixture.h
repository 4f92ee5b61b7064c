// The product's endpoint (Wine's render endpoint seeded as one of the
// product's) opened through an API context and set to "EFX", for the tests
// of the configuration exports: user profiles, content types, engine and
// I/O configuration.
#pragma once

#include "ZVAPOCOMAPI.h"

#include "controlapi/EndpointContext.h"

#include "tests/controlapi/ProductEndpoint.h"
#include "tests/store/RegistryValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using Names = std::vector<std::wstring>;

// The names of a list an export handed out (and freed again), and whether
// the list was null.
struct HandedOutList {
    Names names;
    bool nullList = false;
};

// The values of the configuration key that forcing the engine and the I/O
// configuration writes, and that go with the forcing endpoint.
inline const wchar_t* const kForcedValues[] = {L"EngineEnforcerID", L"ForcedEngineName", L"ForcedEngineConfig",
                                               L"IOConfigEnforcerID", L"ForcedIOConfig"};

class EFXEndpointTest : public testing::Test {
protected:
    static constexpr wchar_t kEngine[] = L"ZVPLLS";

    void SetUp() override
    {
        ASSERT_TRUE(device.Ok());
        ASSERT_NE(api = ZVAPOCOMAPI_InitializeAPIEx(1), nullptr);
        ASSERT_NE(endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0), nullptr);
        ASSERT_EQ(ZVAPOCOMAPI_SetAPOType(endpoint, "EFX"), 1);
    }
    void TearDown() override
    {
        if (endpoint)
            ZVAPOCOMAPI_FreeEndpoint(endpoint);
        ZVAPOCOMAPI_FreeAPI(api);
    }

    ZVAPOCOMAPI_EndpointContext& Endpoint() { return *static_cast<ZVAPOCOMAPI_EndpointContext*>(endpoint); }
    int32_t LastError() { return ZVAPOCOMAPI_GetLastError(api); }
    std::wstring ProfileKey(const std::wstring& profile) const
    {
        return device.IOConfigKey(L"EFX", kEngine) + L"\\" + profile;
    }
    // A value of the "EFX" configuration key.
    std::optional<RawValue> ConfigValue(const wchar_t* name)
    {
        return ReadRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX"), name);
    }

    // A name a getter hands out in a buffer of `bytes` (at most 1024),
    // checked to be terminated there.
    std::string Utf8Name(int (*getter)(void*, char*), size_t bytes)
    {
        char name[1024];
        std::memset(name, '?', sizeof(name));
        EXPECT_EQ(getter(endpoint, name), 1);
        EXPECT_NE(std::memchr(name, '\0', bytes), nullptr);
        return name;
    }
    // The engine or I/O configuration a getter hands out in its 1024 bytes.
    std::string Name(int (*getter)(void*, char*)) { return Utf8Name(getter, 1024); }

    // ZVAPOCOMAPI_GetUserProfiles with `tag`, the list freed.
    HandedOutList Profiles(uint64_t* tag)
    {
        int count = -1;
        wchar_t** list = nullptr;
        EXPECT_EQ(ZVAPOCOMAPI_GetUserProfiles(endpoint, &count, &list, tag), 1);
        return Take(count, list, ZVAPOCOMAPI_FreeProfileNames);
    }
    HandedOutList RegContentTypes(uint64_t* tag)
    {
        int count = -1;
        wchar_t** list = nullptr;
        EXPECT_EQ(ZVAPOCOMAPI_RegGetContentTypes(endpoint, &count, &list, tag), 1);
        return Take(count, list, ZVAPOCOMAPI_RegFreeContentTypes);
    }
    HandedOutList Take(int count, wchar_t** list, int (*free)(void*, int, wchar_t**))
    {
        HandedOutList out;
        out.nullList = list == nullptr;
        for (int i = 0; i < count; ++i)
            out.names.emplace_back(list[i]);
        EXPECT_EQ(free(endpoint, count, list), 1);
        return out;
    }

    CProductEndpoint device;
    void* api = nullptr;
    void* endpoint = nullptr;
};
