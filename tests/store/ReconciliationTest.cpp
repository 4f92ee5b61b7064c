// The parameter tree reconciled with the preset by its hash and by the APO
// module that last wrote it, the resets behind it, the overrides and the
// reading that falls back to the reconciliation; across processes, a reset
// cut short and two readers at once.
#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/TempFolder.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TestRole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

const wchar_t kSSID[] = L"SUBSYS_00000003";
// The store's entry path has no SSID part. PlacePackage maps SUBSYS_00000003 to 3 and files the
// preset under 3/ followed by this same path, so kSSID, kEntry and the literals there have to
// change together.
const wchar_t kEntry[] = L"1/EFX/AnyOutput/AnyContent/Preset.bin";
const wchar_t kParams[] = L"Params";
constexpr uint64_t kModule = PackModuleVersion(2, 0, 10, 40);

Bytes U32Bytes(uint32_t value)
{
    return U32s({value});
}

// Preset A and preset B differ in every value and in their hash; B lacks
// parameter 119 of component 5. -35 (auto preset) and 5/117 are what the
// user sets (category 2), -34 is a status flag.
Bytes PresetA()
{
    PresetBinary p;
    p.engineName = "ZVPLLS";
    p.hash = {1, 2, 3, 4, 5, 6, 7, 8};
    // A record names a component, the id of its first parameter and the values that follow on from
    // there: {5, 117, A1 A2 A3} gives 117 = A1, 118 = A2 and 119 = A3. The five values from -38 on
    // therefore make -35 = 1 and -34 = 0.
    p.records = {{-1, -40, {U32Bytes(40)}},
                 {-1, -38, {{0}, {0}, {0}, {1}, {0}}},
                 {-1, -2, {{0}}},
                 {5, 117, {{0xA1}, {0xA2}, {0xA3}}},
                 {0, -12, {{0xA4}}}};
    return p.Build();
}

Bytes PresetB()
{
    PresetBinary p;
    p.engineName = "ZVPLLS";
    p.hash = {9, 10, 11, 12, 13, 14, 15, 16};
    // Counted in the same way, -35 is 0 and -34 is 1 here, the reverse of preset A, and component
    // 5 ends at 118.
    p.records = {{-1, -40, {U32Bytes(41)}},
                 {-1, -38, {{1}, {1}, {1}, {0}, {1}}},
                 {-1, -2, {{0}}},
                 {5, 117, {{0xB1}, {0xB2}}},
                 {0, -12, {{0xB4}}}};
    return p.Build();
}

// A hash of its own and a record that breaks off after its first value.
Bytes DamagedPreset()
{
    PresetBinary p;
    p.engineName = "ZVPLLS";
    p.hash = {17, 18, 19, 20, 21, 22, 23, 24};
    p.records = {{5, 117, {{0xD1}}}};
    p.tail = RawParamRecord(0, 1, 5, {{1, {0xD2}}});
    return p.Build();
}

// Writing to the same path again is how a test changes the preset under a store that is already
// configured, since Configure hands the store only the path.
void PlacePackage(const fs::path& path, const Bytes& preset)
{
    WriteBytes(path, PresetPackage({{3, "SUBSYS_00000003"}}, {{"3/1/EFX/AnyOutput/AnyContent/Preset.bin", preset}})
                         .Build());
}

_ZVAPOCOMAPI_UserParamInfo Row(int32_t userParam, int32_t component, int32_t param, int32_t category)
{
    return {userParam, component, param, 0, category};
}

// A store over the parameter key "Params" of a root key, with the package's
// preset and the user parameters of the fixture.
void Configure(TestStore& store, HKEY root, const fs::path& package)
{
    // The store gets a handle of its own here, which is why the child roles can close theirs as
    // soon as Configure returns.
    store.UseRoot(root);
    store.PresetZipPath.set(package.wstring());
    store.SSID.set(kSSID);
    store.PresetFilePath.set(kEntry);
    store.APOModuleVersion.set(kModule);
    // Names the APO type's mutex, which serialises the processes.
    store.APOTypeStr.set(L"EFX");
    store.ParamRegKeyName.set(kParams);
    // Maps component to parameter to row. Parameter 118 of component 5 has no row and -34 has
    // category 1, so a reset gives both the preset's value, while 5/117 and -35 with category 2
    // keep what the user set.
    store.UserParamIndex = {{-1, {{-35, Row(18, -1, -35, 2)}, {-34, Row(17, -1, -34, 1)}}},
                            {5, {{117, Row(6, 5, 117, 2)}}}};
}

// A value lies under Params\<component>\Data and is named by its parameter id, so Value(root, 5,
// 117) reads "117" in Params\5\Data. A missing value comes back as nullopt, which the tests use to
// show that a parameter is gone.
std::optional<std::vector<uint8_t>> Value(HKEY root, int32_t component, int32_t param)
{
    const auto raw = ReadRaw(root, std::wstring(kParams) + L"\\" + std::to_wstring(component) + L"\\Data",
                             std::to_wstring(param));
    if (!raw)
        return std::nullopt;
    return raw->bytes;
}

// Empty when no hash is stored, which is how a tree without a finished reset is recognised.
std::vector<uint8_t> StoredHash(HKEY root)
{
    const auto raw = ReadRaw(root, kParams, L"PresetSHA256");
    return raw ? raw->bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> HashBytes(std::initializer_list<uint32_t> words)
{
    return U32s(words);
}

void SetLastWriteVersion(HKEY root, uint64_t version)
{
    // A failed ASSERT_TRUE returns from this helper alone: the test is marked as failed but runs
    // on after the call. The same holds for UserSets.
    ASSERT_TRUE(WriteRaw(root, kParams, L"LastWriteVersion", REG_QWORD, &version, sizeof(version)));
}

class Reconciliation : public ::testing::Test {
protected:
    // The tree is still empty when a test body starts. Preset A is only placed in the package, and
    // the first reconciliation or reset brings it into the registry.
    void SetUp() override
    {
        PlacePackage(package, PresetA());
        Configure(*store, temp.Key(), package);
    }

    // What the user set since the last reconciliation.
    void UserSets(int32_t component, int32_t param, uint8_t value)
    {
        // Writes a single byte, whatever width the preset gave the parameter: -40 has four bytes
        // in the preset and holds just {7} after UserSets(-1, -40, 7).
        ASSERT_TRUE(store->SetParameterAtKey(Root(), kParams, component, param, -1, &value, 1, &store->GetSourceID(),
                                             store->GetSourceIDText().c_str(), false, nullptr,
                                             store->APOModuleVersion.value, true));
    }

    HKEY Root() const { return temp.Key(); }

    // The order of these members matters. The package path is built from folder.path, and
    // destruction runs in reverse, so the store's reference is dropped before the test key and the
    // folder go.
    TempFolder folder;
    fs::path package = folder.path / L"ZVAPODAT.TEST.zip";
    TempRegistryKey temp;
    CRefPtr<TestStore> store = MakeTestStore();
};

}  // namespace

TEST_F(Reconciliation, AnEmptyTreeTakesThePresetAndIsThenLeftAlone)
{
    // True means that the tree was reset from the preset. Later calls return false while the
    // stored hash still matches, even where they restore switches or apply overrides.
    EXPECT_TRUE(store->EnsureParametersAreInRegistry());
    EXPECT_EQ(Value(Root(), 5, 119), (std::vector<uint8_t>{0xA3}));
    EXPECT_EQ(Value(Root(), -1, -40), U32Bytes(40));
    EXPECT_EQ(Value(Root(), -1, -18), (std::vector<uint8_t>{0})) << "the BypassAll the preset lacks";
    EXPECT_EQ(StoredHash(Root()), HashBytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ReadRaw(Root(), kParams, L"LastWriteVersion")->AsUInt(), kModule);

    UserSets(-1, -35, 0);
    // Taken after the user's 0 for -35, where the preset says 1. An equal snapshot after the next
    // call thus shows both that nothing was written and that the user's value survived.
    const RegistrySnapshot before = Snapshot(Root(), L"");
    EXPECT_FALSE(store->EnsureParametersAreInRegistry());
    EXPECT_TRUE(Snapshot(Root(), L"") == before) << "a tree that holds the preset is not written";
}

// Which trees take the preset's endpoint-wide switches again: those that an
// older APO module than the current one reconciled, and those without a
// version, each once. A module below 2.0.10.37 (or of unknown version, 0)
// that reconciled the tree itself leaves the user's switches alone.
TEST_F(Reconciliation, TheSwitchesOfAnOlderModulesTreeAreRestoredOnce)
{
    struct Case {
        uint64_t module;
        std::optional<uint64_t> lastWrite;
        bool restored;
    };
    const Case cases[] = {
        {kModule, std::nullopt, true},
        {kModule, PackModuleVersion(2, 0, 10, 36), true},
        {kModule, PackModuleVersion(2, 0, 10, 37), false},
        {PackModuleVersion(2, 0, 9, 0), PackModuleVersion(2, 0, 8, 0), true},
        {PackModuleVersion(2, 0, 9, 0), PackModuleVersion(2, 0, 9, 0), false},
        {0, uint64_t{0}, false},
        {0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // A case without a stamp shows up in the trace as sixteen f digits.
        SCOPED_TRACE(testing::Message() << std::hex << "module " << c.module << ", last write "
                                        << (c.lastWrite ? *c.lastWrite : ~0ull));
        store->APOModuleVersion.set(c.module);
        // Without this the tree of the case before would still carry the preset's hash, and the
        // next call would return false. The first case has no key to delete, so the result is not
        // checked.
        RegDeleteTreeW(Root(), kParams);
        ASSERT_TRUE(store->EnsureParametersAreInRegistry());
        UserSets(-1, -35, 0);
        UserSets(-1, -40, 7);
        UserSets(5, 117, 0x55);
        // The stamp is set after the user's writes, because those pass the store's own module
        // version along.
        if (c.lastWrite)
            SetLastWriteVersion(Root(), *c.lastWrite);
        else
            RegDeleteKeyValueW(Root(), kParams, L"LastWriteVersion");

        EXPECT_FALSE(store->EnsureParametersAreInRegistry());
        // A reset would keep -35 as a user parameter, but restoring the switches puts the preset's
        // 1 over the user's 0.
        EXPECT_EQ(Value(Root(), -1, -35), (std::vector<uint8_t>{uint8_t(c.restored ? 1 : 0)}));
        EXPECT_EQ(Value(Root(), -1, -40), c.restored ? U32Bytes(40) : std::vector<uint8_t>{7});
        EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x55})) << "only the endpoint-wide switches";
        if (!c.restored)
            continue;
        // The stamp has moved up to the current module, so the next call finds nothing older to
        // restore.
        EXPECT_EQ(ReadRaw(Root(), kParams, L"LastWriteVersion")->AsUInt(), c.module);
        // Restored once: what the user sets afterwards stays.
        UserSets(-1, -35, 0);
        const RegistrySnapshot before = Snapshot(Root(), L"");
        EXPECT_FALSE(store->EnsureParametersAreInRegistry());
        EXPECT_TRUE(Snapshot(Root(), L"") == before);
    }
}

TEST_F(Reconciliation, AChangedPresetResetsTheTreeAndKeepsWhatTheUserSet)
{
    ASSERT_TRUE(store->EnsureParametersAreInRegistry());
    // All four values differ from those in both presets, so each check below can tell a kept value
    // from one that either preset supplied.
    UserSets(5, 117, 0x55);
    UserSets(5, 118, 0x66);
    UserSets(-1, -35, 2);
    UserSets(-1, -34, 2);
    PlacePackage(package, PresetB());

    EXPECT_TRUE(store->EnsureParametersAreInRegistry());
    EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x55})) << "set by the user";
    EXPECT_EQ(Value(Root(), -1, -35), (std::vector<uint8_t>{2})) << "set by the user";
    EXPECT_EQ(Value(Root(), 5, 118), (std::vector<uint8_t>{0xB2})) << "not a user parameter";
    EXPECT_EQ(Value(Root(), -1, -34), (std::vector<uint8_t>{1})) << "a status flag takes the preset's";
    EXPECT_EQ(Value(Root(), 0, -12), (std::vector<uint8_t>{0xB4}));
    EXPECT_FALSE(Value(Root(), 5, 119)) << "what the new preset lacks goes";
    EXPECT_EQ(StoredHash(Root()), HashBytes({9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(ReadRaw(Root(), kParams, L"LastWriteVersion")->AsUInt(), kModule);
}

TEST_F(Reconciliation, APresetThatCannotBeReadChangesNothing)
{
    ASSERT_TRUE(store->EnsureParametersAreInRegistry());
    // Parameter 118 is not a user parameter, so a reset that got as far as deleting or writing
    // would lose the 0x66 and change the snapshot.
    UserSets(5, 118, 0x66);
    const RegistrySnapshot before = Snapshot(Root(), L"");

    // Its hash reads, its records do not: the reset stops before it deletes.
    PlacePackage(package, DamagedPreset());
    EXPECT_FALSE(store->EnsureParametersAreInRegistry());
    EXPECT_FALSE(store->ResetParameters(false, false, true, nullptr));
    EXPECT_TRUE(Snapshot(Root(), L"") == before);

    // Without a parameter key a reset has nothing to work on; the tree
    // beside it stays.
    PlacePackage(package, PresetB());
    // The size is in bytes: one character and the terminator, two bytes each.
    ASSERT_TRUE(WriteRaw(Root(), L"Beside", L"v", REG_SZ, L"x", 4));
    store->ParamRegKeyName.set(L"");
    EXPECT_FALSE(store->ResetParameters(false, false, true, nullptr));
    EXPECT_TRUE(KeyExists(Root(), L"Beside"));
    EXPECT_TRUE(KeyExists(Root(), kParams));
}

TEST_F(Reconciliation, AResetTakesTheFilterAndThePowerSwitch)
{
    // The second argument forces the power switch -2 to 1, the third deletes the old tree first,
    // and the filter returns false for a value to be left out. The tree is empty here, so 5/118
    // stays missing.
    ASSERT_TRUE(store->ResetParameters(false, true, true, [](int component, int param, int, const uint8_t*, int) {
        return !(component == 5 && param == 118);
    }));
    EXPECT_EQ(Value(Root(), -1, -2), (std::vector<uint8_t>{1})) << "switched on, whatever the preset says";
    EXPECT_FALSE(Value(Root(), 5, 118));
    EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0xA1}));
    EXPECT_EQ(StoredHash(Root()), HashBytes({1, 2, 3, 4, 5, 6, 7, 8}));

    // Without deleting, values the preset lacks stay.
    UserSets(7, 1, 0x77);
    // The filter and the forced power switch belong to one call only: this reset has neither, and
    // -2 goes back to the preset's 0.
    ASSERT_TRUE(store->ResetParameters(false, false, false, nullptr));
    EXPECT_EQ(Value(Root(), 7, 1), (std::vector<uint8_t>{0x77}));
    EXPECT_EQ(Value(Root(), -1, -2), (std::vector<uint8_t>{0}));
}

TEST_F(Reconciliation, OverridesApplyOncePerOverrideID)
{
    // An override tree has the same layout as the tree it changes. Its unnamed value is the
    // override's id, which is copied to the target as OverrideID once the override is applied; an
    // equal id there stops it from being applied again.
    const std::wstring overrides = L"Overrides\\Params";
    const std::wstring configOverrides = L"Overrides\\EndpointGUID";
    store->OverrideParamRegKeyName.set(overrides);
    store->OverrideEndpointGUIDRegKeyName.set(configOverrides);
    store->EndpointGUIDStrRegKeyName.set(L"Config");
    ASSERT_TRUE(temp.SetString(L"Config", L"ContentType", L"AnyContent"));
    ASSERT_TRUE(temp.SetString(overrides, L"", L"id-1"));
    ASSERT_TRUE(temp.SetBinary(overrides + L"\\5\\Data", L"117", "\x0F", 1));
    ASSERT_TRUE(temp.SetBinary(overrides + L"\\5\\Data", L"118,{00000000-0000-0000-0000-000000000001}", "\x0E", 1));
    ASSERT_TRUE(temp.SetBinary(overrides + L"\\5\\Data", L"300", "\x0D", 1));
    ASSERT_TRUE(temp.SetBinary(overrides + L"\\40\\Data", L"1", "\x0C", 1));
    ASSERT_TRUE(temp.SetString(configOverrides, L"", L"config-1"));
    ASSERT_TRUE(temp.SetString(configOverrides, L"ContentType", L"Movie"));

    // The tree starts empty, so this call resets it and then applies the overrides: 5/117 ends as
    // 0x0F, not as the preset's 0xA1.
    ASSERT_TRUE(store->EnsureParametersAreInRegistry());
    EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x0F}));
    EXPECT_EQ(Value(Root(), 5, 118), (std::vector<uint8_t>{0x0E})) << "a client's GUID after the id is ignored";
    EXPECT_FALSE(Value(Root(), 5, 300)) << "out of range";
    EXPECT_FALSE(KeyExists(Root(), std::wstring(kParams) + L"\\40")) << "out of range";
    EXPECT_EQ(ReadRaw(Root(), kParams, L"OverrideID")->AsText(), L"id-1");
    EXPECT_EQ(ReadRaw(Root(), L"Config", L"ContentType")->AsText(), L"Movie");
    EXPECT_EQ(ReadRaw(Root(), L"Config", L"OverrideID")->AsText(), L"config-1");

    // The same ids again: what changed since stays.
    UserSets(5, 117, 0x55);
    ASSERT_TRUE(temp.SetString(L"Config", L"ContentType", L"Voice"));
    EXPECT_FALSE(store->EnsureParametersAreInRegistry());
    EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x55}));
    EXPECT_EQ(ReadRaw(Root(), L"Config", L"ContentType")->AsText(), L"Voice");

    // A new id applies them again.
    ASSERT_TRUE(temp.SetString(overrides, L"", L"id-2"));
    // The result is false although values are written, because the preset's hash still matches. A
    // new id also replaces what the user set: 0x55 becomes 0x0F again.
    EXPECT_FALSE(store->EnsureParametersAreInRegistry());
    EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x0F}));
    EXPECT_EQ(ReadRaw(Root(), kParams, L"OverrideID")->AsText(), L"id-2");
}

TEST_F(Reconciliation, AReadOfAMissingParameterReconcilesOnlyWithoutThePreset)
{
    uint8_t buffer[8];
    uint32_t size = sizeof(buffer);
    // The tree is still empty, so this read finds nothing, reconciles and then reads again. The
    // size goes in as the room in the buffer and comes out as the length of the value.
    EXPECT_TRUE(store->GetParameter(5, 118, -1, buffer, &size, nullptr, nullptr)) << "the preset was brought in";
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(buffer[0], 0xA2);

    const RegistrySnapshot before = Snapshot(Root(), L"");
    // The call before left 1 here, so the room has to be stated anew.
    size = sizeof(buffer);
    // Component 5 of preset A ends at 119, so reconciling again could not supply 120.
    EXPECT_FALSE(store->GetParameter(5, 120, -1, buffer, &size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Snapshot(Root(), L"") == before) << "the preset is in: the parameter does not exist";

    store->ParamRegKeyName.set(L"");
    EXPECT_FALSE(store->GetParameter(5, 118, -1, buffer, &size, nullptr, nullptr));
}

namespace {

// A store that ends its process, as a kill would, inside a reset: once the
// old tree is cleared (0) or after the given number of records.
class StoreEndingMidReset : public TestStore {
public:
    explicit StoreEndingMidReset(size_t endAfter) : endAfter(endAfter) {}

protected:
    void ResetRecordWritten(size_t written, size_t total) override
    {
        if (written == std::min(endAfter, total))
            TerminateProcess(GetCurrentProcess(), 7);
    }

private:
    size_t endAfter;
};

}  // namespace

// args: the root key's path below HKLM, the package, the records to write.
ZV_TEST_ROLE(reconcile_and_end_midway)
{
    const HKEY root = OpenTestRoot(args.at(0));
    CRefPtr<StoreEndingMidReset> store = MakeRef<StoreEndingMidReset>(std::stoul(args.at(2)));
    Configure(*store, root, args.at(1));
    RegCloseKey(root);
    store->EnsureParametersAreInRegistry();
    return 0;
}

// args: the root key's path, the package, the name of the event to start on.
ZV_TEST_ROLE(reconcile)
{
    const HKEY root = OpenTestRoot(args.at(0));
    CRefPtr<TestStore> store = MakeTestStore();
    Configure(*store, root, args.at(1));
    RegCloseKey(root);
    NamedEvent go(args.at(2));
    if (!go.Wait())
        return 3;
    // Exit code 1 means that this process did the reset, 0 that it found the tree in order, and 3
    // above that the start event never came.
    return store->EnsureParametersAreInRegistry() ? 1 : 0;
}

TEST_F(Reconciliation, AResetEndedAnywhereKeepsTheUsersValuesAndIsCompletedByTheNextReader)
{
    ASSERT_TRUE(store->EnsureParametersAreInRegistry());
    UserSets(5, 117, 0x55);
    UserSets(-1, -35, 2);
    // Preset B's reset writes the 2 kept values and 9 of its own records.
    const size_t records = 11;
    for (size_t endAfter = 0; endAfter <= records; ++endAfter) {
        SCOPED_TRACE(testing::Message() << "ended after " << endAfter << " records");
        PlacePackage(package, PresetA());
        store->EnsureParametersAreInRegistry();
        PlacePackage(package, PresetB());

        ChildProcess child;
        ASSERT_TRUE(child.Start(L"reconcile_and_end_midway",
                                {temp.Path(), package.wstring(), std::to_wstring(endAfter)}));
        EXPECT_EQ(child.Wait(), 7) << "the child ended inside the reset";
        EXPECT_TRUE(StoredHash(Root()).empty()) << "a tree cut short carries no preset hash";
        // At no point is the only copy of a kept value in memory.
        EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x55}));
        EXPECT_EQ(Value(Root(), -1, -35), (std::vector<uint8_t>{2}));

        EXPECT_TRUE(store->EnsureParametersAreInRegistry());
        EXPECT_EQ(StoredHash(Root()), HashBytes({9, 10, 11, 12, 13, 14, 15, 16}));
        EXPECT_EQ(Value(Root(), 0, -12), (std::vector<uint8_t>{0xB4}));
        EXPECT_EQ(Value(Root(), -1, -40), U32Bytes(41));
        EXPECT_EQ(Value(Root(), 5, 118), (std::vector<uint8_t>{0xB2}));
        EXPECT_FALSE(Value(Root(), 5, 119)) << "what preset B lacks is gone";
        EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x55}));
        EXPECT_EQ(Value(Root(), -1, -35), (std::vector<uint8_t>{2}));
    }
}

TEST_F(Reconciliation, TwoProcessesReconcilingAtOnceLeaveOneConsistentTree)
{
    ASSERT_TRUE(store->EnsureParametersAreInRegistry());
    UserSets(5, 117, 0x55);
    // The tree holds preset A at first, so B and then A again each differ from what is stored, and
    // both rounds need a reset.
    const Bytes presets[] = {PresetB(), PresetA()};
    for (const Bytes& preset : presets) {
        PlacePackage(package, preset);
        // A new name for each round, so that the event already set in the last round cannot
        // release this child early.
        const std::wstring start = UniqueName();
        NamedEvent go(start);
        ChildProcess child;
        ASSERT_TRUE(child.Start(L"reconcile", {temp.Path(), package.wstring(), start}));
        // The child waits for the event, so both begin together.
        Sleep(200);
        go.Set();
        const bool parentReset = store->EnsureParametersAreInRegistry();
        const int childReset = child.Wait();
        ASSERT_GE(childReset, 0);
        // The APO type's mutex lets one process in at a time. The first resets the tree, and the
        // second then finds the new hash in place and returns false; which of the two comes first
        // is left open.
        EXPECT_NE(parentReset, childReset == 1) << "exactly one of them resets";
        EXPECT_EQ(Value(Root(), 5, 117), (std::vector<uint8_t>{0x55}));
        EXPECT_EQ(Value(Root(), 0, -12), (std::vector<uint8_t>{uint8_t(&preset == &presets[0] ? 0xB4 : 0xA4)}));
        // Only preset A has 5/119, so it must be missing after the first round and back after the
        // second.
        EXPECT_EQ(Value(Root(), 5, 119).has_value(), &preset != &presets[0]);
        uint32_t hash[8];
        ASSERT_TRUE(store->GetPresetRegistryHash(hash));
        EXPECT_EQ(std::vector<uint32_t>(hash, hash + 8),
                  (&preset == &presets[0] ? std::vector<uint32_t>{9, 10, 11, 12, 13, 14, 15, 16}
                                          : std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
}
