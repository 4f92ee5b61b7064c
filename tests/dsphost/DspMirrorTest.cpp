// The DSP host's mirror of its parameters into the store, over Wine's render
// endpoint seeded as one of the product's (endpoint index 2, an "EFX"
// preset): what a preset path names, what is written and remembered, and
// that a start leaves nothing of the control API behind but the mirror's
// own endpoint, which goes with the library.
#include "tests/dsphost/DspTestSupport.h"

#include "controlapi/OwnAPIContext.h"
#include "dsphost/BinProjectParameters.h"
#include "dsphost/PresetPathParts.h"
#include "store/ModuleVersions.h"
#include "zvdsplib/Utf8ToWide.h"
#include "zvdsplib/WideToUTF8.h"

#include "tests/controlapi/ChangeReceiveSupport.h"
#include "tests/controlapi/ProductEndpoint.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/TestRole.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Waiting.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {
// The APO module double of this test's prefix.
constexpr uint64_t kInstalledApoVersion = PackModuleVersion(2, 0, 9, 12);

// A preset path of the device's endpoint index, as a preset-building host
// passes it.
constexpr char kEndpointPresetPath[] = "C:\\ProgramData\\Kestrava\\APO\\2\\EFX\\AnyOutput\\AnyContent\\Preset.bin";

// A start of a preset-building host.
CTestEngine::Options MirroredStart(const char* path = kEndpointPresetPath)
{
    CTestEngine::Options options;
    options.presetPath = path;
    options.hostType = 2;
    return options;
}

std::vector<uint8_t> BytesOf(const BinProjectParameters::RememberedValue* value)
{
    if (!value)
        return {};
    return std::vector<uint8_t>(value->data.get(), value->data.get() + value->size);
}

class DspMirrorTest : public DspHostTest {
protected:
    void SetUp() override
    {
        DspHostTest::SetUp();
        ASSERT_TRUE(device.Ok());
    }

    CProductEndpoint device;
};
}  // namespace

TEST_F(DspMirrorTest, WhatThePresetPathNames)
{
    struct Case {
        const char* what;
        std::string path;
        bool oepid;  // the command line names Wine's render endpoint
        const char* apoType;
        const char* ioConfig;
        const char* contentType;
        std::string endpointId;
        bool opened;
        std::wstring paramKey;  // below "Software\Kestrava\APO\"
        const wchar_t* trace;   // a line the mirror writes, or null
    };
    const std::string longId(kMaxPresetPathEndpointIdLength, 'x');
    const Case cases[] = {
        {"the preset files' layout", "C:\\ProgramData\\Kestrava\\APO\\0\\SFX\\Speakers\\Music\\Preset.bin", false, "SFX",
         "Speakers", "Music", "0", false, L"0\\SFX\\ZVPLLS\\Speakers\\GlobalProfile\\Music\\Parameters",
         L"Parsing endpoint id ...\n"},
        {"a type folder in lower case", "C:\\ProgramData\\Kestrava\\APO\\2\\efx\\AnyOutput\\Movie\\Preset.bin", false,
         "EFX", "AnyOutput", "Movie", "2", true, L"2\\EFX\\ZVPLLS\\AnyOutput\\GlobalProfile\\Movie\\Parameters",
         L"ZVAPOCOMAPI_InitializeEx succeded.\n"},
        {"no type folder", "C:\\Presets\\Speakers\\Music\\Preset.bin", false, "?FX", "Speakers", "Music", "0", false,
         L"0\\?FX\\ZVPLLS\\Speakers\\GlobalProfile\\Music\\Parameters",
         L"Detected APO type from the preset path as ?FX\n"},
        {"no endpoint id", "C:\\ProgramData\\Kestrava\\APO\\EFX\\AnyOutput\\AnyContent\\Preset.bin", false, "EFX",
         "AnyOutput", "AnyContent", "0", false, L"0\\EFX\\ZVPLLS\\AnyOutput\\GlobalProfile\\AnyContent\\Parameters",
         L"Preset path doesn't contain endpoint id, set as '0'\n"},
        // The path's id still names the board-parameter key.
        {"\"oepid:\" over the path", "C:\\ProgramData\\Kestrava\\APO\\7\\EFX\\AnyOutput\\AnyContent\\Preset.bin", true,
         "EFX", "AnyOutput", "AnyContent", "7", true,
         L"7\\EFX\\ZVPLLS\\AnyOutput\\GlobalProfile\\AnyContent\\Parameters", L"ZVAPOCOMAPI_InitializeEx succeded.\n"},
        {"an id of the longest length", "C:\\APO\\" + longId + "\\EFX\\IO\\CT\\Preset.bin", false, "EFX", "IO", "CT",
         longId, false, Utf8ToWide(longId.c_str()) + L"\\EFX\\ZVPLLS\\IO\\GlobalProfile\\CT\\Parameters",
         L"Parsing endpoint id ...\n"},
        {"a longer id", "C:\\APO\\" + longId + "y\\EFX\\IO\\CT\\Preset.bin", false, "EFX", "IO", "CT", "0", false,
         L"0\\EFX\\ZVPLLS\\IO\\GlobalProfile\\CT\\Parameters",
         L"Endpoint id in the preset path is longer than 1024 characters, set as '0'\n"},
        {"a file name only", "Preset.bin", false, "?FX", "AnyOutput", "AnyContent", "0", false,
         L"0\\?FX\\ZVPLLS\\AnyOutput\\GlobalProfile\\AnyContent\\Parameters", nullptr},
    };
    const std::string oepid = "oepid:" + WideToUTF8String(device.Id().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestEngine::Options options;
        options.commandLine = c.oepid ? oepid.c_str() : nullptr;
        CTestEngine engine(options);
        ASSERT_NE(engine.get(), nullptr);
        DspLibraryContext& context = engine.Context();
        TraceCapture capture(context.traceTarget);
        const CRefPtr<BinProjectParameters> mirror =
            MakeRef<BinProjectParameters>(&context, c.path, "ZVPLLS", &context.engineConfig, kInstalledApoVersion);
        EXPECT_EQ(mirror->APOType(), c.apoType);
        EXPECT_EQ(mirror->IOConfig(), c.ioConfig);
        EXPECT_EQ(mirror->ContentType(), c.contentType);
        EXPECT_EQ(mirror->UserProfile(), "GlobalProfile");
        EXPECT_EQ(mirror->EndpointId(), c.endpointId);
        EXPECT_EQ(mirror->ParamRegKey(), L"Software\\Kestrava\\APO\\" + c.paramKey);
        ASSERT_EQ(mirror->Endpoint() != nullptr, c.opened);
        if (c.opened) {
            // The endpoint in the path's configuration, with the engine given.
            const ZVAPOCOMAPI_EndpointContext& endpoint = EndpointOf(mirror->Endpoint());
            EXPECT_EQ(endpoint.APOTypeStr.value, Utf8ToWide(c.apoType));
            EXPECT_EQ(endpoint.UserProfileName.value, L"GlobalProfile");
            EXPECT_EQ(endpoint.ContentTypeName.value, Utf8ToWide(c.contentType));
            EXPECT_EQ(endpoint.EngineShortName.value, L"ZVPLLS");
            EXPECT_FALSE(endpoint.ParamRegKeyName.value.empty());
        }
        if (c.trace) {
            EXPECT_TRUE(capture.Saw(c.trace)) << capture.TakeText();
        }
    }
}

TEST_F(DspMirrorTest, ValuesAreWrittenAndTheLastOneRemembered)
{
    CTestEngine engine(MirroredStart());
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    ASSERT_TRUE(context.mirror);
    const BinProjectParameters& mirror = *context.mirror;
    ASSERT_NE(mirror.Endpoint(), nullptr);
    ZVAPOCOMAPI_EndpointContext& endpoint = EndpointOf(mirror.Endpoint());
    const std::wstring storeKey = endpoint.ParamRegKeyName.value;
    ASSERT_FALSE(storeKey.empty());

    struct Write {
        int32_t componentId;
        int32_t paramId;
        std::vector<uint8_t> bytes;
        bool transient;
    };
    const Write writes[] = {
        {4, -12, {1, 2, 3, 4}, true},  // stored beside the value, not remembered
        {3, -12, {5, 6, 7, 8}, false},
        {3, -12, {9}, false},           // replaces the earlier copy
        {-1, -2, {0}, false},
        {15, 40, {7, 7}, false},
        {16, 40, {6}, false},           // written, but beyond the remembered components
        {-2, 40, {5}, false},
    };
    for (const Write& w : writes)
        ZVDSPAPI_SetParameterEx(engine.get(), w.componentId, w.paramId, 0, w.bytes.data(),
                                static_cast<uint32_t>(w.bytes.size()), w.transient ? 1 : 0);

    EXPECT_EQ(StoredRecord(storeKey, 4, L"-12," + endpoint.GetSourceIDText()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(mirror.Remembered(4, -12), nullptr);
    EXPECT_EQ(StoredRecord(storeKey, 3, L"-12"), std::vector<uint8_t>{9});
    EXPECT_EQ(BytesOf(mirror.Remembered(3, -12)), std::vector<uint8_t>{9});
    EXPECT_EQ(BytesOf(mirror.Remembered(-1, -2)), std::vector<uint8_t>{0});
    EXPECT_EQ(BytesOf(mirror.Remembered(15, 40)), (std::vector<uint8_t>{7, 7}));
    for (const Write& w : {writes[5], writes[6]}) {
        EXPECT_EQ(StoredRecord(storeKey, w.componentId, L"40"), w.bytes) << w.componentId;
        EXPECT_EQ(mirror.Remembered(w.componentId, 40), nullptr) << w.componentId;
    }

    // A size without bytes is refused before anything reads them.
    EXPECT_EQ(ZVDSPAPI_SetParameterEx(engine.get(), 3, 5, 0, nullptr, 4, 0), 0u);
    EXPECT_EQ(mirror.Remembered(3, 5), nullptr);
    EXPECT_FALSE(StoredRecord(storeKey, 3, L"5"));

    // The store hears of a parameter before the library looks at its state.
    context.ready.store(0);
    const uint8_t late[] = {3};
    EXPECT_EQ(ZVDSPAPI_SetParameterEx(engine.get(), 5, 117, 0, late, 1, 0), 0u);
    EXPECT_EQ(BytesOf(mirror.Remembered(5, 117)), std::vector<uint8_t>{3});
    EXPECT_EQ(StoredRecord(storeKey, 5, L"117"), std::vector<uint8_t>{3});
    context.ready.store(1);
}

// The results of the writes change nothing, but a failed one is in the log.
TEST_F(DspMirrorTest, FailedWritesAreTraced)
{
    // A host of type 1 makes no mirror of its own.
    CTestEngine::Options options = MirroredStart();
    options.hostType = 1;
    CTestEngine engine(options);
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    TraceCapture capture(context.traceTarget);
    // More than the store takes.
    const CRefPtr<BinProjectParameters> opened = MakeRef<BinProjectParameters>(
        &context, kEndpointPresetPath, "ZVPLLS", &context.engineConfig, kInstalledApoVersion);
    ASSERT_NE(opened->Endpoint(), nullptr);
    const std::vector<uint8_t> large(65537, 1);
    opened->SetParameter(3, -12, 0, large.data(), static_cast<uint32_t>(large.size()), false);
    EXPECT_GT(capture.CountStartingWith(L"ZVAPOCOMAPI_SetParameterEx failed. ComponentId = 3, ParamId = -12, error code "),
              0u)
        << capture.TakeText();

    // A board-parameter key whose endpoint level is longer than a key name
    // may be.
    const std::string path = "C:\\APO\\" + std::string(300, 'k') + "\\EFX\\IO\\CT\\Preset.bin";
    const CRefPtr<BinProjectParameters> board =
        MakeRef<BinProjectParameters>(&context, path, "ZVPLLS", &context.engineConfig, g_apoVersionDsp);
    const uint8_t value = 1;
    board->SetParameter(3, -12, 0, &value, 1, false);
    EXPECT_GT(
        capture.CountStartingWith(L"Failed to set parameter at HKLM\\" + board->ParamRegKey() + L" with error code "),
        0u)
        << capture.TakeText();
}

// A start whose control-API steps fail keeps no API context or thread of
// theirs; a start that opened its endpoint frees it with the library.
TEST_F(DspMirrorTest, NothingOfTheControlAPIOutlivesTheLibrary)
{
    {
        // Wine starts helper threads of its own with the first enumerator
        // and notification registration.
        CTestEngine warmUp(MirroredStart());
        COwnAPIContext warmUpAPI;
    }
    const int threads = SettledThreadCount();
    const size_t handles = LiveHandles();
    struct Case {
        const char* what;
        const char* path;
        std::string commandLine;
        bool opened;
    };
    const std::string unknown = "oepid:{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}";
    const Case cases[] = {
        {"an \"oepid:\" endpoint that does not exist", kEndpointPresetPath, unknown, false},
        {"an endpoint index that does not exist",
         "C:\\ProgramData\\Kestrava\\APO\\7\\EFX\\AnyOutput\\AnyContent\\Preset.bin", "", false},
        {"the endpoint of the path", kEndpointPresetPath, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestEngine::Options options = MirroredStart(c.path);
        options.commandLine = c.commandLine.c_str();
        CTestEngine engine(options);
        ASSERT_NE(engine.get(), nullptr);
        ASSERT_TRUE(engine.Context().mirror);
        EXPECT_EQ(engine.Context().mirror->Endpoint() != nullptr, c.opened);
        // The mirror's endpoint and its API context.
        EXPECT_EQ(LiveHandles(), handles + (c.opened ? 2 : 0));
        engine.Free();
        EXPECT_EQ(LiveHandles(), handles);
        EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= threads; }, 10s)) << ThreadsOfThisProcess();
    }
}

// The engine of a preset-building host in a process of its own, which
// writes one parameter when told. args: device key, source file, started,
// write, done.
ZV_TEST_ROLE(mirrored_engine)
{
    CProductEndpoint device(args.at(0));
    if (!device.Ok())
        return 1;
    CTestEngine engine(MirroredStart());
    if (!engine.get() || !engine.Context().mirror || !engine.Context().mirror->Endpoint())
        return 2;
    WriteText(args.at(1), EndpointOf(engine.Context().mirror->Endpoint()).GetSourceIDText());
    NamedEvent(args.at(2)).Set();
    if (!NamedEvent(args.at(3)).Wait())
        return 3;
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
    ZVDSPAPI_SetParameterEx(engine.get(), 3, -12, 0, bytes, sizeof(bytes), 0);
    return NamedEvent(args.at(4)).Wait() ? 0 : 4;
}

// A controlling process hears the parameter as the mirror's endpoint wrote
// it: the writer's source is that endpoint's own id, not this process's.
TEST_F(DspMirrorTest, AnotherProcessReceivesTheMirroredParameter)
{
    COpenEndpoint reader(device.Id());
    ASSERT_TRUE(reader.ok);
    const std::wstring sourceFile = TempPath();
    const std::wstring started = UniqueName(), write = UniqueName(), done = UniqueName();
    NamedEvent startedEvent(started), writeEvent(write), doneEvent(done);
    ChildProcess host;
    ASSERT_TRUE(host.Start(L"mirrored_engine", {device.Key(), sourceFile, started, write, done}));
    ASSERT_TRUE(startedEvent.Wait());
    GUID mirrorSource{};
    const std::wstring mirrorSourceText = ReadText(sourceFile);
    DeleteFileW(sourceFile.c_str());
    ASSERT_EQ(CLSIDFromString(mirrorSourceText.c_str(), &mirrorSource), S_OK);
    EXPECT_NE(mirrorSource, reader.source);
    Drain(reader.endpoint);
    CConfigReceiveLoop config(reader.endpoint);

    ASSERT_TRUE(ReceiverWaits(reader.endpoint, CUpdateParamsFromRegistry::Event::ConfigReceiverWaiting));
    writeEvent.Set();
    const unsigned char* records = nullptr;
    unsigned size = 0, count = 0;
    ASSERT_EQ(ZVAPOCOMAPI_ReceiveParamChange(reader.endpoint, &records, &size, &count, 10000, 0), 1);
    doneEvent.Set();
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(size, sizeof(_ZVAPOCOMAPI_ParamChangeRecord) + 4);
    _ZVAPOCOMAPI_ParamChangeRecord record;
    std::memcpy(&record, records, sizeof(record));
    EXPECT_EQ(std::memcmp(record.sourceId, &mirrorSource, sizeof(mirrorSource)), 0);
    EXPECT_EQ(record.componentId, 3);
    EXPECT_EQ(record.paramId, -12);
    EXPECT_EQ(record.dataSize, 4u);
    const std::vector<uint8_t> value(records + sizeof(record), records + size);
    EXPECT_EQ(value, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(host.Wait(), 0);
}
