// The control API as hosts load it: every export under its exact name, and
// an API context that keeps the library loaded while its threads run.
#include "ZVAPOCOMAPI.h"

#include "tests/support/LibraryUnderTest.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <mmdeviceapi.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(APIExportTable, EveryExportIsFoundUnderItsName)
{
    LibraryUnderTest library;
    ASSERT_NE(library.Module(), nullptr);
    // Names are compared exactly by the loader. The entries written as macros take their spelling
    // from the public header, so the test asks for the same string a host would.
    const char* names[] = {
        "ZVAPOCOMAPI_InitializeAPI",
        "ZVAPOCOMAPI_InitializeAPIEx",
        "ZVAPOCOMAPI_FreeAPI",
        "ZVAPOCOMAPI_GetLastError",
        "ZVAPOCOMAPI_SetLastError",
        "ZVAPOCOMAPI_GetWindowsLastError",
        "ZVAPOCOMAPI_CheckAPIHandleForConsistency",
        "ZVAPOCOMAPI_CheckEPHandleForConsistency",
        "ZVAPOCOMAPI_GetEndpointIDs",
        "ZVAPOCOMAPI_GetEndpointIDsEx",
        "ZVAPOCOMAPI_FreeEndpointIDs",
        "ZVAPOCOMAPI_GetEndpointHasPreset",
        "ZVAPOCOMAPI_GetEndpointPropertyValue",
        "ZVAPOCOMAPI_Initialize",
        "ZVAPOCOMAPI_InitializeEx",
        "ZVAPOCOMAPI_GetEndpoint",
        "ZVAPOCOMAPI_GetEndpointEx",
        "ZVAPOCOMAPI_GetEndpoint2",
        "ZVAPOCOMAPI_Free",
        "ZVAPOCOMAPI_FreeEndpoint",
        "ZVAPOCOMAPI_SetAPOType",
        "ZVAPOCOMAPI_ActivateEndpoint",
        "ZVAPOCOMAPI_DeactivateEndpoint",
        "ZVAPOCOMAPI_LoadPreset",
        "ZVAPOCOMAPI_GetUserParameter",
        "ZVAPOCOMAPI_GetUserParameterEx",
        "ZVAPOCOMAPI_GetUserParameterI32",
        "ZVAPOCOMAPI_SetUserParameter",
        ZVAPOCOMAPI__SETUSERPARAMETER_EXPORT,
        "ZVAPOCOMAPI_SetUserParameterEx",
        "ZVAPOCOMAPI_SetUserParameterI32",
        ZVAPOCOMAPI_SETPARAMETER_EXPORT,
        ZVAPOCOMAPI_SETPARAMETEREX_EXPORT,
        "ZVAPOCOMAPI_ResetUserParameter",
        "ZVAPOCOMAPI_ResetUserParameters",
        "ZVAPOCOMAPI_ResetUserParametersEx",
        "ZVAPOCOMAPI_GetUserProfileW",
        "ZVAPOCOMAPI_GetUserProfile",
        "ZVAPOCOMAPI_SetUserProfileW",
        "ZVAPOCOMAPI_SetUserProfile",
        "ZVAPOCOMAPI_GetUserProfiles",
        "ZVAPOCOMAPI_FreeProfileNames",
        "ZVAPOCOMAPI_CopyUserProfile",
        "ZVAPOCOMAPI_DeleteUserProfile",
        "ZVAPOCOMAPI_GetUserProfileAlias",
        "ZVAPOCOMAPI_SetUserProfileAlias",
        "ZVAPOCOMAPI_GetContentType",
        "ZVAPOCOMAPI_GetDetectedContentType",
        "ZVAPOCOMAPI_SetContentType",
        "ZVAPOCOMAPI_SetDetectedContentType",
        "ZVAPOCOMAPI_GetContentTypes",
        "ZVAPOCOMAPI_FreeContentTypes",
        "ZVAPOCOMAPI_RegGetContentTypes",
        "ZVAPOCOMAPI_RegFreeContentTypes",
        "ZVAPOCOMAPI_RegGetContentTypeAlias",
        "ZVAPOCOMAPI_GetEngine",
        "ZVAPOCOMAPI_GetIOConfig",
        "ZVAPOCOMAPI_SetEngine",
        "ZVAPOCOMAPI_SetIOConfig",
        "ZVAPOCOMAPI_GetIOConfigs",
        "ZVAPOCOMAPI_FreeIOConfigs",
        "ZVAPOCOMAPI_GetEngineDefaultConfig",
        "ZVAPOCOMAPI_StartReceiveConfigChange",
        "ZVAPOCOMAPI_CancelReceiveConfigChange",
        "ZVAPOCOMAPI_StartReceiveParamChange",
        "ZVAPOCOMAPI_CancelReceiveParamChange",
        "ZVAPOCOMAPI_StartReceiveDataChange",
        "ZVAPOCOMAPI_CancelReceiveDataChange",
        "ZVAPOCOMAPI_StartReceiveStateChange",
        "ZVAPOCOMAPI_CancelReceiveStateChange",
        "ZVAPOCOMAPI_ReceiveConfigChange",
        "ZVAPOCOMAPI_ReceiveParamChange",
        "ZVAPOCOMAPI_ReceiveParamChangeEx",
        "ZVAPOCOMAPI_ReceiveDataChange",
        "ZVAPOCOMAPI_ReceiveStateChange",
        "ZVAPOCOMAPI_GetEndpointFxPropertyValue",
        "ZVAPOCOMAPI_GetEndpointFxPropertyValueEx",
        "ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2",
        "ZVAPOCOMAPI_SetEndpointFxPropertyValue",
        "ZVAPOCOMAPI_SetEndpointFxPropertyValueEx",
        "ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2",
        "ZVAPOCOMAPI_AllocateVARIANT",
        "ZVAPOCOMAPI_FreeVARIANT",
        "ZVAPOCOMAPI_BoolParamToDeviceProp",
        "ZVAPOCOMAPI_UIntParamToDeviceProp",
        "ZVAPOCOMAPI_DevicePropToBoolParam",
        "ZVAPOCOMAPI_DevicePropToUIntParam",
        "ZVAPOCOMAPI_GetEndpointVolume",
        "ZVAPOCOMAPI_SetEndpointVolume",
    };
    // The type `void()` serves the lookup alone; nothing is called through it. EXPECT instead of
    // ASSERT lets one run report all the missing names.
    for (const char* name : names)
        EXPECT_NE(library.Proc<void()>(name), nullptr) << name;
}

TEST(APIExportTable, TheDispatcherThreadKeepsTheLibraryLoadedForItsLife)
{
    using InitializeFn = void*();
    using FreeFn = int(void*);
    // Loaded by hand, without the LibraryUnderTest helper, because this test has to decide itself
    // when each reference to the module is taken and released.
    HMODULE module = LoadLibraryW(L"ZVCOMN64.dll");
    ASSERT_NE(module, nullptr);
    // GetProcAddress returns a general function pointer; the step through `void*` avoids the
    // compiler's warning about casts between unlike function types. The signature is not checked,
    // so InitializeFn and FreeFn must match the exports.
    auto* initialize = reinterpret_cast<InitializeFn*>(
        reinterpret_cast<void*>(GetProcAddress(module, "ZVAPOCOMAPI_InitializeAPI")));
    auto* freeAPI = reinterpret_cast<FreeFn*>(reinterpret_cast<void*>(GetProcAddress(module, "ZVAPOCOMAPI_FreeAPI")));
    ASSERT_TRUE(initialize && freeAPI);
    void* api = initialize();
    ASSERT_NE(api, nullptr);

    // The host lets its reference go: the dispatcher thread still holds one.
    FreeLibrary(module);
    // GetModuleHandleW takes no reference, so this question does not itself keep the library
    // loaded. `initialize` and `freeAPI` stay callable because the module has not been unloaded or
    // moved.
    EXPECT_EQ(GetModuleHandleW(L"ZVCOMN64.dll"), module);

    // Freed properly (with a reference of the host's again), the context's
    // threads end and the library goes with the host's last reference.
    ASSERT_EQ(LoadLibraryW(L"ZVCOMN64.dll"), module);
    EXPECT_EQ(freeAPI(api), 1);
    FreeLibrary(module);
    // Polled, since the module stays until the dispatcher thread has ended and its reference has
    // gone, which may be after FreeLibrary returns.
    EXPECT_TRUE(WaitUntil([] { return GetModuleHandleW(L"ZVCOMN64.dll") == nullptr; }, 10s));
}

TEST(APIExportTable, TheDecoratedNamesReachTheirFunctions)
{
    LibraryUnderTest library;
    ASSERT_NE(library.Module(), nullptr);
    // The function types are spelled out by hand and the compiler cannot compare them with the
    // exports, so a changed signature must be changed here too.
    auto* initialize = library.Proc<void*(int)>("ZVAPOCOMAPI_InitializeAPIEx");
    auto* freeAPI = library.Proc<int(void*)>("ZVAPOCOMAPI_FreeAPI");
    auto* getIDs = library.Proc<int(void*, unsigned*, wchar_t***, unsigned, uint32_t, uint64_t*)>(
        "ZVAPOCOMAPI_GetEndpointIDs");
    auto* freeIDs = library.Proc<int(void*, int, wchar_t**)>("ZVAPOCOMAPI_FreeEndpointIDs");
    auto* getEndpoint = library.Proc<void*(void*, const wchar_t*, int)>("ZVAPOCOMAPI_GetEndpoint");
    auto* lastError = library.Proc<int32_t(void*)>("ZVAPOCOMAPI_GetLastError");
    const auto setUser = library.Proc<int(void*, int, float)>(ZVAPOCOMAPI__SETUSERPARAMETER_EXPORT);
    // The header's typedef is a pointer type while Proc takes a function type, so the address is
    // fetched as `void()` and then cast. A call through the typedef also tests the declaration
    // that hosts use.
    const auto setParam = reinterpret_cast<ZVAPOCOMAPI_SetParameterFn>(
        library.Proc<void()>(ZVAPOCOMAPI_SETPARAMETER_EXPORT));
    const auto setParamEx = reinterpret_cast<ZVAPOCOMAPI_SetParameterExFn>(
        library.Proc<void()>(ZVAPOCOMAPI_SETPARAMETEREX_EXPORT));
    ASSERT_TRUE(initialize && freeAPI && getIDs && freeIDs && getEndpoint && lastError && setUser && setParam &&
                setParamEx);

    void* api = initialize(0);
    unsigned count = 0;
    wchar_t** ids = nullptr;
    ASSERT_EQ(getIDs(api, &count, &ids, 0, DEVICE_STATEMASK_ALL, nullptr), 1);
    // The test needs a machine with at least one audio endpoint. The state mask takes in endpoints
    // that are disabled, unplugged or not present, so an active one is not required.
    ASSERT_GT(count, 0u);
    void* endpoint = getEndpoint(api, ids[0], 0);
    // The list is released as soon as `ids[0]` has been used, and before the assertion, so it does
    // not leak when GetEndpoint fails.
    freeIDs(api, static_cast<int>(count), ids);
    ASSERT_NE(endpoint, nullptr);

    // Without an APO type: the user-value setter says so, the raw ones have
    // no key to write to, and the extended one hands out the writer.
    const unsigned char value = 1;
    EXPECT_EQ(setUser(endpoint, 1, 0.5f), 0);
    // Read straight after setUser, before the calls below can record an error of their own.
    EXPECT_EQ(lastError(api), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    EXPECT_EQ(setParam(endpoint, 5, 115, -1, &value, 1, 0), 0);
    // Starts zeroed, so that a value written by the call shows. The GUID has to be filled in
    // although the call returns 0.
    GUID writer{};
    EXPECT_EQ(setParamEx(endpoint, 5, 115, -1, &value, 1, 0, 0, &writer, nullptr), 0);
    EXPECT_FALSE(IsEqualGUID(writer, GUID{}));
    // Null and a handle of the other kind must both be turned away by all three setters. The API
    // handle is a live one, so what is wrong with it is its kind.
    for (void* refused : {static_cast<void*>(nullptr), api}) {
        EXPECT_EQ(setUser(refused, 1, 0.5f), 0);
        EXPECT_EQ(setParam(refused, 5, 115, -1, &value, 1, 0), 0);
        EXPECT_EQ(setParamEx(refused, 5, 115, -1, &value, 1, 0, 0, nullptr, nullptr), 0);
    }
    // The endpoint was not freed separately; freeing its API context must succeed all the same.
    EXPECT_EQ(freeAPI(api), 1);
}
