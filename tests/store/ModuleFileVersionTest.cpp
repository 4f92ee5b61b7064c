// Module versions through the APO module double's copies, each built with
// its own version resource, and the folder the APO module is looked for in.
#include "store/ModuleFileVersion.h"
#include "store/ModuleVersions.h"
#include "zvdsplib/ProcessGlobals.h"

#include "tests/store/TempFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedPlatformSeams.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {
using Version = std::vector<uint16_t>;

// Ends in a backslash, so callers append a file name directly.
std::wstring DoubleFolder(const wchar_t* variant)
{
    return TestBinFolder() + L"apodouble\\" + variant + L"\\";
}

// The array parameter is only a pointer, so the caller must pass four readable parts. A vector can
// be compared and printed by the test macros.
Version VersionOf(const uint16_t parts[4])
{
    return Version(parts, parts + 4);
}

struct Variant {
    const wchar_t* name;
    Version version;
};
// Each name is a subfolder holding one copy of the module. The copy without a version is expected
// to read as four zeros.
const Variant kVariants[] = {
    {L"current", {2, 0, 9, 12}},
    {L"threshold", {2, 0, 8, 64}},
    {L"legacy", {2, 0, 7, 73}},
    {L"unversioned", {0, 0, 0, 0}},
};

// The library's own module and product type as a test chooses them.
class ModuleSeams : public testing::Test {
protected:
    void TearDown() override
    {
        // Cleared before the modules are freed, so that the global does not keep the handle of an
        // unloaded module.
        g_hThisModule = nullptr;
        restricted.reset();
        for (HMODULE module : loaded)
            FreeLibrary(module);
    }
    HMODULE Load(const std::wstring& path)
    {
        HMODULE module = LoadLibraryW(path.c_str());
        EXPECT_NE(module, nullptr) << path;
        // Remembered so that TearDown frees it, also when an assertion ends the test early.
        loaded.push_back(module);
        return module;
    }
    // Reports a restricted product type while it lives.
    void Restrict(DWORD productType) { restricted.emplace(productType); }
    std::vector<HMODULE> loaded;
    // Empty until a test calls Restrict. Resetting it ends the override, which keeps it from
    // reaching the next test.
    std::optional<ScopedProductType> restricted;
};
}

TEST(ModuleFileVersion, ReadsTheFileVersionOfEachCopy)
{
    uint16_t parts[4] = {1, 1, 1, 1};
    EXPECT_FALSE(ReadModuleFileVersion(parts, nullptr));
    for (const Variant& v : kVariants) {
        const std::wstring path = DoubleFolder(v.name) + L"ZVAPO64.dll";
        EXPECT_TRUE(ReadModuleFileVersion(parts, path.c_str())) << v.name;
        EXPECT_EQ(VersionOf(parts), v.version) << v.name;

        // Mapped as data, the module's entry point does not run, yet its version resource can be
        // read through the handle.
        HMODULE resources = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(resources, nullptr) << v.name;
        GetModuleVersion(resources, parts);
        EXPECT_EQ(VersionOf(parts), v.version) << v.name;
        FreeLibrary(resources);
    }
    // A path to no file still returns true, with version zero. Only the null path above returns
    // false.
    EXPECT_TRUE(ReadModuleFileVersion(parts, (TestBinFolder() + L"no-such-module.dll").c_str()));
    EXPECT_EQ(VersionOf(parts), (Version{0, 0, 0, 0}));
}

TEST_F(ModuleSeams, TheAPOVersionComesFromThisLibrarysNameInSystem32)
{
    wchar_t system32[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system32, MAX_PATH);
    // Compared without case, as Windows treats paths. The expected folder ends in a backslash.
    EXPECT_EQ(_wcsicmp(GetAPOModuleFolder(nullptr).c_str(), (std::wstring(system32, length) + L"\\").c_str()), 0);

    CRefPtr<ITraceFuncCallTarget> target = MakeRef<CTraceFuncCallTarget>();
    TraceCapture trace(target);
    uint64_t thisVersion = 1;
    uint16_t parts[4] = {};
    EXPECT_EQ(GetAPOAndThisModuleVersion(target.get(), &thisVersion, parts), PackModuleVersion(2, 0, 9, 12));
    EXPECT_EQ(VersionOf(parts), (Version{2, 0, 9, 12}));
    // Linked into a program, "this module" is the program, which is no DLL.
    EXPECT_EQ(thisVersion, 0u);
    const std::vector<std::wstring> lines = trace.Take();
    // With five lines or more, the next-to-last line, counted from the end, cannot be one of the
    // first three.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"{ GetAPOAndThisModuleVersion()\n");
    EXPECT_EQ(lines[2], L"Invalid module extension '.exe'.\n");
    EXPECT_EQ(lines[lines.size() - 2], L"Returning APO module version = { 2, 0, 9, 12 }.\n");
}

TEST_F(ModuleSeams, RestrictedProductTypesLookBesideThisLibrary)
{
    Restrict(0xBD);
    for (const Variant& v : kVariants) {
        // The loaded copy stands in for this library, and its folder is the one searched. That is
        // why both versions must come out equal at the end of the loop.
        g_hThisModule = Load(DoubleFolder(v.name) + L"ZVAPO64.dll");
        uint64_t thisVersion = 1;
        uint16_t parts[4] = {};
        const uint64_t packed = GetAPOAndThisModuleVersion(nullptr, &thisVersion, parts);
        EXPECT_EQ(VersionOf(parts), v.version) << v.name;
        EXPECT_EQ(packed, PackModuleVersion(v.version[0], v.version[1], v.version[2], v.version[3])) << v.name;
        EXPECT_EQ(thisVersion, packed) << v.name;
    }
}

TEST_F(ModuleSeams, AMissingAPOInstallationGivesVersionZero)
{
    // A module alone in a folder: no copy of this library beside it.
    const TempFolder lonely;
    const std::wstring folder = lonely.path.wstring();
    const std::wstring lone = folder + L"\\ZvLoneModule.dll";
    // The copy gets a different file name, so the folder exists but holds nothing called
    // kThisLibrary64FileName.
    ASSERT_TRUE(CopyFileW((DoubleFolder(L"legacy") + L"ZVAPO64.dll").c_str(), lone.c_str(), TRUE));
    Restrict(0xABCDABCD);
    g_hThisModule = Load(lone);

    CRefPtr<ITraceFuncCallTarget> target = MakeRef<CTraceFuncCallTarget>();
    TraceCapture trace(target);
    uint16_t parts[4] = {1, 1, 1, 1};
    // Passes null for this module's version, which the call must accept. The parts start as ones,
    // so the zeros expected next have to be written by the call.
    EXPECT_EQ(GetAPOAndThisModuleVersion(target.get(), nullptr, parts), 0u);
    EXPECT_EQ(VersionOf(parts), (Version{0, 0, 0, 0}));
    // Error code 2 is Windows' "file not found"; a missing folder would give 3.
    const std::wstring expected = L"Couldn't access '" + folder + L"\\" + kThisLibrary64FileName +
                                  L"' module file, error code = 2.\n";
    EXPECT_TRUE(trace.Saw(expected)) << expected;

    // Unloaded before the folder goes.
    FreeLibrary(loaded.back());
    // Taken off the list so that TearDown does not free it a second time. TearDown itself would be
    // too late for the unloading, as the temporary folder is destroyed when the test body ends.
    loaded.pop_back();
    g_hThisModule = nullptr;
}
