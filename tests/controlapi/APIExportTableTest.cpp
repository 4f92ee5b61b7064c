// The control API as hosts load it: every export under its exact name, and
// an API context that keeps the library loaded while its threads run.
#include "tests/support/LibraryUnderTest.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(APIExportTable, EveryExportIsFoundUnderItsName)
{
    LibraryUnderTest library;
    ASSERT_NE(library.Module(), nullptr);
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
    };
    for (const char* name : names)
        EXPECT_NE(library.Proc<void()>(name), nullptr) << name;
}

TEST(APIExportTable, TheDispatcherThreadKeepsTheLibraryLoadedForItsLife)
{
    using InitializeFn = void*();
    using FreeFn = int(void*);
    HMODULE module = LoadLibraryW(L"ZVCOMN64.dll");
    ASSERT_NE(module, nullptr);
    auto* initialize = reinterpret_cast<InitializeFn*>(
        reinterpret_cast<void*>(GetProcAddress(module, "ZVAPOCOMAPI_InitializeAPI")));
    auto* freeAPI = reinterpret_cast<FreeFn*>(reinterpret_cast<void*>(GetProcAddress(module, "ZVAPOCOMAPI_FreeAPI")));
    ASSERT_TRUE(initialize && freeAPI);
    void* api = initialize();
    ASSERT_NE(api, nullptr);

    // The host lets its reference go: the dispatcher thread still holds one.
    FreeLibrary(module);
    EXPECT_EQ(GetModuleHandleW(L"ZVCOMN64.dll"), module);

    // Freed properly (with a reference of the host's again), the context's
    // threads end and the library goes with the host's last reference.
    ASSERT_EQ(LoadLibraryW(L"ZVCOMN64.dll"), module);
    EXPECT_EQ(freeAPI(api), 1);
    FreeLibrary(module);
    EXPECT_TRUE(WaitUntil([] { return GetModuleHandleW(L"ZVCOMN64.dll") == nullptr; }, 10s));
}
