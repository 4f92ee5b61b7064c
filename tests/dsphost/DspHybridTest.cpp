// The second engine of hybrid processing: loading by data id, its
// components and formats, the ways it goes again, and the component and
// gain switches that keep the two engines consistent.
#include "tests/dsphost/DspTestSupport.h"

#include "dsphost/DspLogCallbacks.h"

#include <cstring>
#include <vector>

namespace {
class DspHybridTest : public DspHostTest {
protected:
    // The command line is set so that a test can see it handed on to the second engine's
    // Initialize.
    static CTestEngine::Options Host(uint32_t hostType, const char* engineName = "Zelvor.Pellis")
    {
        CTestEngine::Options options;
        options.engineName = engineName;
        options.hostType = hostType;
        options.commandLine = "presetver:2";
        return options;
    }

    static uint8_t SecondEngineLoaded(DspEngineHandle handle)
    {
        // Starts as 0xEE so that a reply the engine never wrote can't pass for 0 or 1.
        uint8_t reply[8] = {0xEE};
        EXPECT_EQ(ZVDSPAPI_ReadWriteData(handle, 0, -26, nullptr, 0, reply), 1u);
        return reply[0];
    }

    using Pairs = std::vector<std::pair<int64_t, int64_t>>;
    // Lists the first two arguments of the calls in the order they were made. For creations it
    // also checks both rates: they are 48000 even when the engine runs at 44.1 kHz.
    static Pairs ComponentCalls(const wchar_t* module, DoubleEntry entry)
    {
        Pairs pairs;
        for (const DoubleCall& call : Recorder().Calls(module, entry)) {
            pairs.emplace_back(call.args[0], call.args[1]);
            if (entry == DoubleEntry::CreateComponent) {
                EXPECT_EQ(call.args[2], 48000);
                EXPECT_EQ(call.args[3], 48000);
            }
        }
        return pairs;
    }

    // (component, param, value) of every one-byte parameter a module got.
    static std::vector<std::vector<int64_t>> ParametersOf(const wchar_t* module)
    {
        std::vector<std::vector<int64_t>> result;
        // Reads the first byte of each call's data, so it suits tests where the module is sent
        // nothing but parameters with a value.
        for (const DoubleCall& call : Recorder().Calls(module, DoubleEntry::SetParameter))
            result.push_back({call.args[0], call.args[1], call.data[0]});
        return result;
    }

    // Compared as an ordered list, for creation and for disposal alike: the second engine's
    // components go in the same order in which they came.
    const Pairs kPellisPairs = {{1, 0}, {3, 1}, {2, 2}, {0, 3}, {4, 4}, {5, 5}};
};
}

TEST_F(DspHybridTest, LoadsTheSecondEngineByDataId)
{
    CTestEngine engine(Host(4));
    ASSERT_NE(engine.get(), nullptr);
    // Set before the second engine exists, and at a rate other than 48000, so that the checks
    // below can tell the format handed on from the fixed component rates.
    const DspIOFormat format = MakeFormat(2, 0x3, 44100);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    EXPECT_EQ(SecondEngineLoaded(engine.get()), 0);

    // The result is the number of bytes taken, the size of the 32-bit mode. It says nothing about
    // whether a second engine was loaded.
    EXPECT_EQ(SetHybridMode(engine.get(), 1), 4u);
    EXPECT_TRUE(IsModuleLoaded(kSecondModule));
    EXPECT_EQ(SecondEngineLoaded(engine.get()), 1);
    DspLibraryContext& context = engine.Context();
    ASSERT_NE(context.second, nullptr);
    EXPECT_STREQ(context.second->dllName, "Zelvor.Pellis.DSP.HiFi2.dll");
    // The second engine traces through the first one's target.
    EXPECT_EQ(context.second->traceTarget.get(), context.traceTarget.get());

    const std::vector<DoubleCall> started = Recorder().Calls(kSecondModule, DoubleEntry::Initialize);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].args[0], 1);  // the hybrid mode
    EXPECT_EQ(started[0].args[1], 4);
    EXPECT_STREQ(started[0].platformName, "iSST");
    EXPECT_STREQ(started[0].commandLine, "presetver:2");
    EXPECT_EQ(started[0].logger, &ISSTModuleCallback);
    // The second engine logs with the first engine's context, while the format call below is given
    // the second context.
    EXPECT_EQ(started[0].context, &context);

    const std::vector<DoubleCall> formats = Recorder().Calls(kSecondModule, DoubleEntry::SetIOFormat);
    // Loading passes on the current format once, without the host having to set it again.
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].handle, context.secondHandle);
    EXPECT_EQ(formats[0].contextInHandle, context.second.get());
    EXPECT_EQ(formats[0].formats[0].sampleRate, 44100u);
    EXPECT_EQ(ComponentCalls(kSecondModule, DoubleEntry::CreateComponent), kPellisPairs);
    // The same mode again changes nothing.
    EXPECT_EQ(SetHybridMode(engine.get(), 1), 4u);
    EXPECT_EQ(Recorder().Calls(kSecondModule, DoubleEntry::Initialize).size(), 1u);
    // Loading must lower its stop request when done, or the render path would go on passing blocks
    // through.
    EXPECT_EQ(context.process.stopRequest.load(), 0);
}

TEST_F(DspHybridTest, EveryWayOutUnloadsTheSecondModule)
{
    using Unload = void (*)(CTestEngine&);
    struct Case {
        const char* what;
        uint32_t hostType;
        Unload unload;
    };
    const Case cases[] = {
        {"mode without bit 0", 4, [](CTestEngine& e) { EXPECT_EQ(SetHybridMode(e.get(), 2), 4u); }},
        {"a format change", 4,
         [](CTestEngine& e) {
             const DspIOFormat other = MakeFormat(2, 0x3, 96000);
             ZVDSPAPI_SetIOFormat(e.get(), &other, &other);
         }},
        {"freeing the library", 4, [](CTestEngine& e) { e.Free(); }},
        {"host type 2, mode without bit 0", 2, [](CTestEngine& e) { SetHybridMode(e.get(), 0); }},
        {"host type 2, freeing the library", 2, [](CTestEngine& e) { e.Free(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        // Built anew for each case because some of the ways out free the engine itself.
        CTestEngine engine(Host(c.hostType));
        ASSERT_NE(engine.get(), nullptr);
        const DspIOFormat format = MakeFormat(2, 0x3, 48000);
        ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
        SetHybridMode(engine.get(), 1);
        ASSERT_TRUE(IsModuleLoaded(kSecondModule));
        c.unload(engine);
        EXPECT_FALSE(IsModuleLoaded(kSecondModule));
        EXPECT_EQ(ComponentCalls(kSecondModule, DoubleEntry::DisposeComponent), kPellisPairs);
        const std::vector<DoubleEntry> entries = Recorder().Entries(kSecondModule);
        ASSERT_FALSE(entries.empty());
        // Components are disposed of before the engine is freed, so Free has to be the module's
        // last call.
        EXPECT_EQ(entries.back(), DoubleEntry::Free);
        // After Free the handle is null and the context can't be asked, so those cases go by the
        // recorded calls instead.
        if (engine.get()) {
            EXPECT_EQ(SecondEngineLoaded(engine.get()), 0);
            EXPECT_EQ(engine.Context().second, nullptr);
        } else {
            // The second engine went before the first.
            const std::vector<DoubleCall> all = Recorder().Calls();
            ASSERT_FALSE(all.empty());
            EXPECT_STREQ(all.back().module, kFloatModule);
            EXPECT_EQ(all.back().entry, DoubleEntry::Free);
        }
    }
}

TEST_F(DspHybridTest, HostTypesDecideHowTheSecondEngineRuns)
{
    {
        // Host type 2: started as "HiFI2" without a logger, then sent nothing.
        CTestEngine engine(Host(2));
        ASSERT_NE(engine.get(), nullptr);
        // Mode 5 has bit 0 set, which loads the engine. Host type 2 then starts it with 0, where
        // host type 4 hands on the mode.
        SetHybridMode(engine.get(), 5);
        const std::vector<DoubleCall> started = Recorder().Calls(kSecondModule, DoubleEntry::Initialize);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].args[0], 0);
        EXPECT_STREQ(started[0].platformName, "HiFI2");
        EXPECT_EQ(started[0].logger, &NullLogCallback);
        // The reply is 0 although the module is loaded, so for this host type the data id can't be
        // used to find out whether the module is there.
        EXPECT_EQ(SecondEngineLoaded(engine.get()), 0);
        EXPECT_TRUE(IsModuleLoaded(kSecondModule));
        SetParameterByte(engine.get(), 3, 1, 1);
        EXPECT_TRUE(Recorder().Calls(kSecondModule, DoubleEntry::SetParameter).empty());
        // Format changes leave it running; it goes with the library.
        for (const uint32_t rate : {48000u, 96000u}) {
            const DspIOFormat format = MakeFormat(2, 0x3, rate);
            ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
        }
        EXPECT_TRUE(IsModuleLoaded(kSecondModule));
        EXPECT_TRUE(Recorder().Calls(kSecondModule, DoubleEntry::Free).empty());
    }
    // The engine above is gone at its closing brace, and its module with it. The log still holds
    // its calls and has to be cleared separately.
    Recorder().Reset();
    {
        // Host type 1 keeps the mode but loads nothing.
        CTestEngine engine(Host(1));
        ASSERT_NE(engine.get(), nullptr);
        EXPECT_EQ(SetHybridMode(engine.get(), 1), 4u);
        // The mode is stored even though nothing acts on it.
        EXPECT_EQ(engine.Context().hybridProcMode.load(), 1u);
        EXPECT_FALSE(IsModuleLoaded(kSecondModule));
    }
}

TEST_F(DspHybridTest, SecondEnginesThatCannotRun)
{
    struct Case {
        const char* what;
        const char* engine;
        uint32_t hostType;
        DoubleBehaviour behaviour;
        const wchar_t* module;
        bool stays;
    };
    DoubleBehaviour fails;
    fails.failInitialize = true;
    DoubleBehaviour withdraws;
    withdraws.withdrawDuringInitialize = true;
    // The last two rows use the same behaviour and differ in host type alone, which decides
    // whether a withdrawal during start-up counts.
    const Case cases[] = {
        {"no ZVDSPAPI_SetParameter", "QN.Lumora", 4, {}, L"QN.Lumora.DSP.HiFi2.dll", false},
        {"initialisation fails", "Zelvor.Pellis", 4, fails, kSecondModule, false},
        {"withdraws while starting", "Zelvor.Pellis", 3, withdraws, kSecondModule, false},
        {"host type 4 ignores the withdrawal", "Zelvor.Pellis", 4, withdraws, kSecondModule, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        // Has to be set before SetHybridMode, because loading is what calls Initialize.
        Recorder().SetBehaviour(c.module, c.behaviour);
        CTestEngine engine(Host(c.hostType, c.engine));
        ASSERT_NE(engine.get(), nullptr);
        // The result is 4 even when loading fails; the outcome shows in the module, the reply to
        // -26 and the context.
        EXPECT_EQ(SetHybridMode(engine.get(), 1), 4u);
        EXPECT_EQ(IsModuleLoaded(c.module), c.stays);
        EXPECT_EQ(SecondEngineLoaded(engine.get()), c.stays ? 1 : 0);
        EXPECT_EQ(engine.Context().second != nullptr, c.stays);
        // The first engine works on.
        EXPECT_EQ(engine.Context().ready.load(), 1);
    }
}

TEST_F(DspHybridTest, CorvanFallsBackToItsSecondFileName)
{
    CTestEngine engine(Host(4, "Zelvor.Corvan"));
    ASSERT_NE(engine.get(), nullptr);
    SetHybridMode(engine.get(), 1);
    EXPECT_TRUE(IsModuleLoaded(L"ZVCRHF64.dll"));
    // The list of components depends on the engine: one pair here, six for Zelvor.Pellis.
    EXPECT_EQ(ComponentCalls(L"ZVCRHF64.dll", DoubleEntry::CreateComponent), (Pairs{{0, 0}}));
    SetHybridMode(engine.get(), 0);
    EXPECT_EQ(ComponentCalls(L"ZVCRHF64.dll", DoubleEntry::DisposeComponent), (Pairs{{0, 0}}));
    EXPECT_FALSE(IsModuleLoaded(L"ZVCRHF64.dll"));
}

// Bit 1 of the mode stays as given, and it is what runs the second engine's
// pass over the block.
TEST_F(DspHybridTest, TheModeDecidesWhetherTheSecondEngineProcesses)
{
    DoubleBehaviour first;
    // The two offsets differ and are exact in binary, so the sum shows which engines ran and can
    // be compared without a tolerance.
    first.processOffset = 0.25f;
    DoubleBehaviour second;
    second.processOffset = 0.125f;
    Recorder().SetBehaviour(kFloatModule, first);
    Recorder().SetBehaviour(kSecondModule, second);
    CTestEngine engine(Host(4));
    ASSERT_NE(engine.get(), nullptr);
    const DspIOFormat format = MakeFormat(2, 0x3, 48000, 4);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    struct Case {
        uint32_t mode;
        float added;
    };
    // Bit 0 is set in all three modes, so what varies is bit 1: modes 3 and 7 add 0.25 + 0.125,
    // mode 1 adds 0.25 alone.
    for (const Case& c : {Case{3, 0.375f}, Case{1, 0.25f}, Case{7, 0.375f}}) {
        SCOPED_TRACE(c.mode);
        SetHybridMode(engine.get(), c.mode);
        EXPECT_EQ(engine.Context().hybridProcMode.load(), c.mode);
        TestBlock block;
        block.Fill(0, 0.5f, 4);
        ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
        // Looks at the last of the four frames, so the offset must have reached the end of the
        // block.
        EXPECT_EQ(block.samples[0][3], 0.5f + c.added);
    }
}

TEST_F(DspHybridTest, ComponentAndGainSwitches)
{
    struct Flag {
        int32_t id;
        int32_t paramId;  // -6 enable, -26 on the second engine
        uint8_t value;
    };
    struct Case {
        const char* what;
        bool hybrid;
        std::vector<Flag> flags;
        // What the last flag change sent: the component's enable to each
        // engine, then the gain switches (-1 where an engine gets none).
        int64_t firstEnable, secondEnable;
        // With components on both engines, the first keeps its input gain and gives up its output
        // gain, and the second gives up its input gain: 0, 1, 1. With no enabled component left on
        // the first engine, both of its gains go off and the second's input gain comes on: 1, 1,
        // 0. Each gain is thus applied once along the chain.
        int64_t firstInputOff, firstOutputOff, secondInputOff;
    };
    const Case cases[] = {
        {"one engine", false, {{2, -6, 1}}, 1, -1, 0, 0, -1},
        {"one engine, component off", false, {{2, -6, 0}}, 0, -1, 0, 0, -1},
        {"all on the second engine", true, {{0, -6, 1}, {0, -26, 1}, {2, -6, 1}, {2, -26, 1}}, 0, 1, 1, 1, 0},
        {"one left on the first engine", true, {{0, -6, 1}, {0, -26, 1}, {2, -6, 1}}, 1, 0, 0, 1, 1},
        {"disabled components count for neither", true, {{0, -6, 0}, {2, -26, 1}}, 0, 0, 1, 1, 0},
        {"disabled on the second engine", true, {{2, -26, 1}, {2, -6, 0}}, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        CTestEngine engine(Host(4));
        ASSERT_NE(engine.get(), nullptr);
        ZVDSPAPI_CreateComponent(engine.get(), 1, 2, 48000, 48000);
        if (c.hybrid)
            SetHybridMode(engine.get(), 1);
        for (const Flag& flag : c.flags) {
            // Clears the log before each flag, so what remains at the end is what the last change
            // sent.
            Recorder().Reset();
            EXPECT_EQ(SetParameterByte(engine.get(), flag.id, flag.paramId, flag.value), 1u);
        }
        const int32_t id = c.flags.back().id;
        // The enable comes first, then the two gain switches, sent to component -1. The second
        // engine gets -29 but no -30.
        std::vector<std::vector<int64_t>> first = {{id, -6, c.firstEnable}, {-1, -29, c.firstInputOff},
                                                   {-1, -30, c.firstOutputOff}};
        std::vector<std::vector<int64_t>> second;
        // Without a second engine the list stays empty, which requires that its module receives no
        // parameter at all.
        if (c.secondEnable >= 0)
            second = {{id, -6, c.secondEnable}, {-1, -29, c.secondInputOff}};
        EXPECT_EQ(ParametersOf(kFloatModule), first);
        EXPECT_EQ(ParametersOf(kSecondModule), second);
    }
}

TEST_F(DspHybridTest, GainAndFormatsReachBothEngines)
{
    DoubleBehaviour first;
    // Different results, so the answer shows which engine it came from.
    first.setIOFormatResult = 11;
    DoubleBehaviour second;
    second.setIOFormatResult = 22;
    Recorder().SetBehaviour(kFloatModule, first);
    Recorder().SetBehaviour(kSecondModule, second);
    CTestEngine engine(Host(4));
    ASSERT_NE(engine.get(), nullptr);
    // Loaded before any format is set, so the first format below doesn't count as a change and
    // leaves the second engine in place.
    SetHybridMode(engine.get(), 1);
    ZVDSPAPI_SetInputGain(engine.get(), 0.5f);
    ASSERT_EQ(Recorder().Calls(kSecondModule, DoubleEntry::SetInputGain).size(), 1u);
    EXPECT_EQ(Recorder().Calls(kSecondModule, DoubleEntry::SetInputGain)[0].gain, 0.5f);
    EXPECT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::SetInputGain).size(), 1u);
    // The first format after loading reaches both, and the second's result
    // is the answer; any later change unloads the second engine first.
    const DspIOFormat format = MakeFormat(2, 0x3, 48000);
    EXPECT_EQ(ZVDSPAPI_SetIOFormat(engine.get(), &format, &format), 22u);
    const DspIOFormat other = MakeFormat(2, 0x3, 96000);
    // The second engine is gone before this format is applied, so the answer is the first engine's
    // 11.
    EXPECT_EQ(ZVDSPAPI_SetIOFormat(engine.get(), &other, &other), 11u);
    EXPECT_FALSE(IsModuleLoaded(kSecondModule));
}
