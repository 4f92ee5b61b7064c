// What the version of the installed APO module makes of a start with a
// preset path: whether the parameters are mirrored, into which keys, and
// the versions the data channel reports. Built once per APO module double
// (tests/doubles), each in a prefix of its own, running the row of the
// version installed there.
#include "tests/dsphost/DspTestSupport.h"

#include "controlapi/EndpointContext.h"
#include "dsphost/BinProjectParameters.h"
#include "store/ModuleFileVersion.h"
#include "store/ModuleVersions.h"

#include "tests/controlapi/ProductEndpoint.h"
#include "tests/dsphost/ServedLogPipe.h"
#include "tests/support/LibraryUnderTest.h"

#include <optional>
#include <string>
#include <vector>

namespace {
// The folder names after EFX, AnyOutput and AnyContent, come back as levels of the registry key
// that the mirroring test expects. The array is narrow because the API takes a narrow path, and
// the tests widen it one character at a time, which holds only while the path stays plain ASCII.
constexpr char kPresetPath[] = "C:\\ProgramData\\Kestrava\\APO\\2\\EFX\\AnyOutput\\AnyContent\\Preset.bin";
constexpr wchar_t kBoardKeyBase[] = L"Software\\Kestrava\\APO\\2\\EFX\\";

// The expected outcome for one exact version. The two flags after mirrored are read only when
// mirrored is true.
struct VersionRow {
    uint16_t version[4];
    bool mirrored;
    bool boardParameters;  // written to the board-parameter key as well
    // When set, the expected key runs through EFX\ZVPLLS\AnyOutput; otherwise EFX is followed
    // directly by AnyOutput.
    bool engineLevel;      // the engine's name is a level of that key
};
const VersionRow kRows[] = {
    {{2, 0, 7, 70}, true, true, false},
    {{2, 0, 7, 71}, true, false, false},
    {{2, 0, 7, 74}, true, false, true},
    {{2, 0, 5, 3}, false, false, false},
};

uint64_t Packed(const uint16_t parts[4])
{
    return PackModuleVersion(parts[0], parts[1], parts[2], parts[3]);
}

std::wstring VersionText(const uint16_t parts[4])
{
    return std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]) + L"." + std::to_wstring(parts[2]) + L"." +
           std::to_wstring(parts[3]);
}

// The row of the APO module double installed in this prefix.
const VersionRow* InstalledRow()
{
    uint16_t parts[4];
    // The packed return value decides the match; the separate parts are not looked at here.
    const uint64_t installed = GetAPOAndThisModuleVersion(nullptr, nullptr, parts);
    for (const VersionRow& row : kRows)
        if (Packed(row.version) == installed)
            return &row;
    return nullptr;
}

// A reply that is not exactly eight bytes long gives all ones, so a failed read shows as a
// mismatch and not as version zero.
uint64_t ReadVersion(decltype(&ZVDSPAPI_ReadWriteData) readWrite, DspEngineHandle engine, int32_t dataId)
{
    uint8_t reply[8] = {};
    if (readWrite(engine, 0, dataId, nullptr, 0, reply) != sizeof(reply))
        return ~0ull;
    return ReadAt<uint64_t>(reply, 0);
}

class DspMirrorVersionTest : public DspHostTest {
protected:
    void SetUp() override
    {
        DspHostTest::SetUp();
        row = InstalledRow();
        // A fatal failure in SetUp keeps the test body from running, which is why the tests
        // dereference row without checking it.
        ASSERT_NE(row, nullptr) << "no row for the APO module double installed";
        ASSERT_TRUE(device.Ok());
    }

    const VersionRow* row = nullptr;
    CProductEndpoint device;
    // The parent of kBoardKeyBase, so what mirroring writes to the board key lands below it.
    TempRegistryKey boardKeys = TempRegistryKey::Fixed(L"Software\\Kestrava\\APO\\2");
};
}  // namespace

TEST_F(DspMirrorVersionTest, TheAPOModulesVersionRoutesTheParameters)
{
    std::optional<CServedPipe> pipe;
    // The refusal is logged while the engine starts, so the pipe has to be served before the
    // engine is constructed.
    if (!row->mirrored)
        pipe.emplace();
    CTestEngine::Options options;
    options.presetPath = kPresetPath;
    // With the host type left at its default, mirroring is refused whatever the version, as the
    // next test shows; type 2 lets the version decide.
    options.hostType = 2;
    CTestEngine engine(options);
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    EXPECT_EQ(context.apoModuleVersion, Packed(row->version));
    // Fatal on a mismatch, because the mirrored path below dereferences the pointer.
    ASSERT_EQ(context.mirror != nullptr, row->mirrored);
    if (!row->mirrored) {
        uint16_t ownParts[4];
        UnpackModuleVersion(context.thisModuleVersion, ownParts);
        // The version named as required is this module's own. The size minus one leaves the
        // terminating null out of the widened path.
        EXPECT_TRUE(pipe->LinesUntil(L"Incompatible APO version " + VersionText(row->version) + L". Must be " +
                                     VersionText(ownParts) + L". Cannot modify preset file '" +
                                     std::wstring(kPresetPath, kPresetPath + sizeof(kPresetPath) - 1) + L"'"));
        return;
    }

    const BinProjectParameters& mirror = *context.mirror;
    ASSERT_NE(mirror.Endpoint(), nullptr);
    const std::wstring storeKey = static_cast<ZVAPOCOMAPI_EndpointContext*>(mirror.Endpoint())->ParamRegKeyName.value;
    const std::wstring boardKey = std::wstring(kBoardKeyBase) + (row->engineLevel ? L"ZVPLLS\\" : L"") +
                                  L"AnyOutput\\GlobalProfile\\AnyContent\\Parameters";
    // The key is worked out for every mirrored row, even those that write nothing to it.
    EXPECT_EQ(mirror.ParamRegKey(), boardKey);
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    ZVDSPAPI_SetParameterEx(engine.get(), 3, -12, 0, bytes.data(), 4, 0);
    // The endpoint's own key gets the record in every mirrored row, under the parameter number
    // written as text.
    EXPECT_EQ(StoredRecord(storeKey, 3, L"-12"), bytes);
    if (row->boardParameters) {
        EXPECT_EQ(StoredRecord(boardKey, 3, L"-12"), bytes);
    } else {
        EXPECT_FALSE(StoredRecord(boardKey, 3, L"-12"));
    }
}

TEST_F(DspMirrorVersionTest, AHostOfTypeOneIsNotMirrored)
{
    CServedPipe pipe;
    CTestEngine::Options options;
    options.presetPath = kPresetPath;
    CTestEngine engine(options);
    ASSERT_NE(engine.get(), nullptr);
    EXPECT_FALSE(engine.Context().mirror);
    EXPECT_TRUE(pipe.LinesUntil(L"Incompatible host! APO version " + VersionText(row->version) +
                                L". Cannot modify preset file '" +
                                std::wstring(kPresetPath, kPresetPath + sizeof(kPresetPath) - 1) + L"'"));
}

// The library as its hosts load it, where "this module" is the DLL itself.
TEST_F(DspMirrorVersionTest, TheDataChannelReportsBothVersions)
{
    LibraryUnderTest library;
    auto initialize = library.Proc<decltype(ZVDSPAPI_InitializeLibrary)>("ZVDSPAPI_InitializeLibrary");
    auto readWrite = library.Proc<decltype(ZVDSPAPI_ReadWriteData)>("ZVDSPAPI_ReadWriteData");
    auto freeLibrary = library.Proc<decltype(ZVDSPAPI_FreeLibrary)>("ZVDSPAPI_FreeLibrary");
    ASSERT_TRUE(initialize && readWrite && freeLibrary);
    DspEngineHandle engine = initialize("Zelvor.Pellis", "Float", 0, nullptr, kPresetPath, 16000, 1);
    ASSERT_NE(engine, nullptr);
    const uint16_t own[4] = {ZV_EXPECTED_VERSION_PARTS};
    // Identifier -28 reads the APO module's version and -27 the version of the library itself.
    EXPECT_EQ(ReadVersion(readWrite, engine, -28), Packed(row->version));
    EXPECT_EQ(ReadVersion(readWrite, engine, -27), Packed(own));
    freeLibrary(engine);
}
