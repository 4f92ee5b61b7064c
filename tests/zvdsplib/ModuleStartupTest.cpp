/*
 * Checks what loading a DLL does to its process: which module handle it records and which COM
 * apartment the loading thread ends up in. The apartment checks run as roles in child processes,
 * and the parent tests only start them and compare the exit code with 0. Any other code tells
 * which step of the role failed.
 */
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestRole.h"

#include <string>

namespace {
struct ModuleOwner {
    HMODULE module;
    ~ModuleOwner() { if (module) FreeLibrary(module); }
};

APTTYPE ApartmentOf()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    // Failure is taken to mean that the thread has no apartment. The value -2 stands for that
    // because APTTYPE itself uses -1 for APTTYPE_CURRENT.
    if (FAILED(CoGetApartmentType(&type, &qualifier)))
        return static_cast<APTTYPE>(-2);
    return type;
}
}

TEST(ModuleStartup, RecordsOwnHandleUnderAnotherName)
{
    const std::wstring renamed = TestBinFolder() + L"zv_probe_renamed.dll";
    ASSERT_TRUE(CopyFileW((TestBinFolder() + L"zv_module_probe.dll").c_str(), renamed.c_str(), FALSE));
    {
        // The inner block unloads the copy before DeleteFileW, since Windows refuses to delete a
        // loaded image.
        ModuleOwner lib{LoadLibraryW(renamed.c_str())};
        ASSERT_NE(lib.module, nullptr);
        auto probe = reinterpret_cast<HMODULE (*)()>(reinterpret_cast<void*>(GetProcAddress(lib.module, "ZvProbe_ThisModule")));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe(), lib.module);
    }
    DeleteFileW(renamed.c_str());
}

// Apartments are per process once the main thread has joined the MTA, so
// each load runs in a process of its own.
ZV_TEST_ROLE(load_without_com)
{
    if (ApartmentOf() != static_cast<APTTYPE>(-2))
        return 1;
    ModuleOwner lib{LoadLibraryW(L"ZVCOMN64.dll")};
    if (!lib.module)
        return 2;
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier)))
        return 3;
    // The qualifier tells a thread that joined the MTA itself from one that is merely in the
    // implicit MTA.
    return type == APTTYPE_MTA && qualifier == APTTYPEQUALIFIER_NONE ? 0 : 4;
}

ZV_TEST_ROLE(load_in_sta)
{
    if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) != S_OK)
        return 1;
    ModuleOwner lib{LoadLibraryW(L"ZVCOMN64.dll")};
    if (!lib.module)
        return 2;
    const APTTYPE type = ApartmentOf();
    // The first STA of a process is reported as the main STA, so both kinds count.
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? 0 : 3;
}

TEST(ModuleStartup, LoadingThreadJoinsMultithreadedApartment)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"load_without_com"));
    EXPECT_EQ(child.Wait(), 0);
}

TEST(ModuleStartup, SingleThreadedApartmentOfLoaderIsKept)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"load_in_sta"));
    EXPECT_EQ(child.Wait(), 0);
}
