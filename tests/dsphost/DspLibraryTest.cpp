// Life cycle, formats and components of the DSP library, with the platform
// module doubles as engines.
#include "tests/dsphost/DspTestSupport.h"

#include "dsphost/DspLogCallbacks.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// Drives the exported ZVDSPAPI functions and checks what reaches the engine modules and what the
// library keeps for itself. A test typically starts an engine through CTestEngine, makes API
// calls, then compares the calls logged by the module doubles with the fields of the library
// context behind the handle. The recorder is one shared instance, so table-driven tests that start
// or call several engines reset it before each row, and set the double's behaviour again after the
// reset where its result matters. Assertions on the handle come before uses of the context, which
// exists just for a started engine.
class DspLibraryTest : public DspHostTest {};

// Filters the whole log by entry and not by module, so an Initialize that went to the wrong module
// file is counted too. The calls keep the order in which they were recorded.
std::vector<DoubleCall> InitializeCalls()
{
    std::vector<DoubleCall> result;
    for (const DoubleCall& call : CPlatformDoubleRecorder::Instance().Calls())
        if (call.entry == DoubleEntry::Initialize)
            result.push_back(call);
    return result;
}
}

// Each row gets an engine of its own, and the file expected to be loaded follows from engine name,
// platform and host type together. For example, platform "HiFi2" gives a name ending in
// ".DSP.HiFi2.dll" with host type 1, but the plain engine name plus ".dll" with host type 3.
TEST_F(DspLibraryTest, LoadsTheModuleFileOfEngineAndPlatform)
{
    struct Case {
        const char* engine;
        // May be null; the module double then has an empty string on record, which the check of
        // platformName below allows for.
        const char* platform;
        uint32_t hostType;
        const wchar_t* module;
        // The callback the module must receive. In this table the row with host type 3 is the one
        // that expects DebugStringLogCallback instead of the null logger.
        DspLogCallback logger;
    };
    // The platform does not map one to one onto a file suffix: "Float" adds none after ".DSP",
    // "iSST" shares the HiFi2 file, and "AIC326x" has a file of its own.
    const Case cases[] = {
        {"Zelvor.Pellis", "Float", 1, L"Zelvor.Pellis.DSP.dll", &NullLogCallback},
        {"Zelvor.Pellis", nullptr, 2, L"Zelvor.Pellis.dll", &NullLogCallback},
        {"Zelvor.Pellis", "HiFi2", 1, L"Zelvor.Pellis.DSP.HiFi2.dll", &NullLogCallback},
        {"Zelvor.Pellis", "iSST", 4, L"Zelvor.Pellis.DSP.HiFi2.dll", &NullLogCallback},
        {"Zelvor.Pellis", "AIC326x", 1, L"Zelvor.Pellis.DSP.AIC326x.dll", &NullLogCallback},
        {"Zelvor.Pellis", "HiFi2", 3, L"Zelvor.Pellis.dll", &DebugStringLogCallback},
        {"Zelvor.Corvan", "Float", 1, L"Zelvor.Corvan.DSP.dll", &NullLogCallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engine << " " << (c.platform ? c.platform : "(null)") << " "
                                        << c.hostType);
        // Without this the Initialize calls of earlier rows would still be in the log, and the
        // check for exactly one start would fail from the second row on.
        Recorder().Reset();
        CTestEngine::Options options;
        options.engineName = c.engine;
        options.platformName = c.platform;
        options.hostType = c.hostType;
        options.hardware = 5;
        options.commandLine = "presetver:3";
        {
            // The inner block ends the engine's life before the unload checks that follow it.
            // Nothing here frees the engine explicitly, so its destruction has to release the
            // module.
            CTestEngine engine(options);
            ASSERT_NE(engine.get(), nullptr);
            EXPECT_TRUE(IsModuleLoaded(c.module));
            const std::vector<DoubleCall> started = InitializeCalls();
            ASSERT_EQ(started.size(), 1u);
            EXPECT_STREQ(started[0].module, c.module);
            EXPECT_EQ(started[0].args[0], 5);
            EXPECT_EQ(started[0].args[1], c.hostType);
            EXPECT_STREQ(started[0].platformName, c.platform ? c.platform : "");
            EXPECT_STREQ(started[0].commandLine, "presetver:3");
            EXPECT_EQ(started[0].logger, c.logger);
            // The context handed to the module is the one in the handle.
            EXPECT_EQ(started[0].context, &engine.Context());
            EXPECT_EQ(engine.Context().ready.load(), 1);
            // The value 9 differs from the other numbers in this test, so finding it in args[0]
            // shows that the argument itself was passed through.
            ZVDSPAPI_Clear(engine.get(), 9);
            const std::vector<DoubleCall> cleared = Recorder().Calls(c.module, DoubleEntry::Clear);
            ASSERT_EQ(cleared.size(), 1u);
            EXPECT_EQ(cleared[0].handle, engine.get());
            // The module finds its context through the handle, so this must be the same object
            // that Initialize received and not a copy of it.
            EXPECT_EQ(cleared[0].contextInHandle, &engine.Context());
            EXPECT_EQ(cleared[0].args[0], 9);
        }
        EXPECT_FALSE(IsModuleLoaded(c.module));
        // Stops the test on an empty log, because back() on an empty vector is undefined.
        ASSERT_FALSE(Recorder().Entries(c.module).empty());
        // Free has to be the last entry: a call recorded after it would mean that the library used
        // the module once it had been told to go.
        EXPECT_EQ(Recorder().Entries(c.module).back(), DoubleEntry::Free);
    }
}

// A failed start must return a null handle and also release whatever it had loaded on the way. The
// last row covers the deepest failure, where the module is loaded and its Initialize runs once
// before the start is given up.
TEST_F(DspLibraryTest, FailedStartsLeaveNothingLoaded)
{
    struct Case {
        const char* what;
        const char* engine;
        const char* platform;
        // For a name or platform that is refused, this is the file that a more lenient reading
        // would have loaded. With "float", for example, it is the file that "Float" loads, so
        // ignoring case would show up here.
        const wchar_t* module;  // the file that must not stay loaded
        // Zero means that the start must end before any module's Initialize is entered; the count
        // covers all modules, not just the one in the row.
        size_t initializeCalls;
    };
    const Case cases[] = {
        {"unknown platform", "Zelvor.Pellis", "Bogus", L"Zelvor.Pellis.DSP.dll", 0},
        {"platform names are case-sensitive", "Zelvor.Pellis", "float", L"Zelvor.Pellis.DSP.dll", 0},
        {"no engine name", nullptr, "Float", L"Zelvor.Pellis.DSP.dll", 0},
        {"module not found", "ZvDouble.Missing", "Float", L"ZvDouble.Missing.DSP.dll", 0},
        {"engine name with a folder", "..\\bin\\Zelvor.Pellis", "Float", L"Zelvor.Pellis.DSP.dll", 0},
        {"engine name with a drive", "C:Zelvor.Pellis", "Float", L"Zelvor.Pellis.DSP.dll", 0},
        {"no ZVDSPAPI_Initialize", "ZvDouble.NoInit", "Float", L"ZvDouble.NoInit.DSP.dll", 0},
        {"ZVDSPAPI_Initialize fails", "ZvDouble.InitFail", "Float", L"ZvDouble.InitFail.DSP.dll", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        CTestEngine::Options options;
        options.engineName = c.engine;
        options.platformName = c.platform;
        CTestEngine engine(options);
        EXPECT_EQ(engine.get(), nullptr);
        EXPECT_FALSE(IsModuleLoaded(c.module));
        EXPECT_EQ(InitializeCalls().size(), c.initializeCalls);
    }
}

// Two engines with opposite settings show that each value comes from the options and is not a
// constant. The second starts while the first is still alive, so each must have its own context.
TEST_F(DspLibraryTest, KeepsTheHostSettings)
{
    CTestEngine::Options options;
    options.engineName = "QN.Lumora";
    // Binary 011: bits 0 and 1 are set and bit 2 is clear. The third flag stores the inverse of
    // bit 2, so all three flags are expected to be 1.
    options.hardware = 0x3;
    // The two settings stand between unrelated words, so the parser has to find them anywhere in
    // the line and stop the number at the space, giving 12.
    options.commandLine = "x presetver:12 /wrpresetbinoff y";
    options.presetPath = "C:\\Presets\\Preset.bin";
    options.recordSampleRate = 16000;
    options.hostType = 2;
    CTestEngine engine(options);
    ASSERT_NE(engine.get(), nullptr);
    const DspLibraryContext& context = engine.Context();
    EXPECT_STREQ(context.dllName, "QN.Lumora.DSP.dll");
    EXPECT_EQ(context.hardwareBit0, 1);
    EXPECT_EQ(context.hardwareBit1, 1);
    EXPECT_EQ(context.hardwareNotBit2, 1);
    EXPECT_EQ(context.presetVersion, 12u);
    EXPECT_EQ(context.wrPresetBinOff, 1u);
    // A switch that is missing from the command line leaves its flag at 0.
    EXPECT_EQ(context.wrBoardParamsOff, 0u);
    EXPECT_EQ(context.HostType, 2u);
    EXPECT_STREQ(context.commandLine.get(), options.commandLine);
    EXPECT_STREQ(context.APOPresetPath.get(), options.presetPath);
    EXPECT_STREQ(context.EngineShortName.get(), "QNLMRA");
    EXPECT_EQ(context.engineConfig.Size, 20);
    EXPECT_EQ(context.engineConfig.Count, 1);
    EXPECT_EQ(context.recordSampleRate, 16000u);
    // The record rate comes from the options at the start, while this rate stays 0 until a format
    // or a component brings one.
    EXPECT_EQ(context.sampleRate, 0u);
    EXPECT_EQ(context.blockSizeLimit, 512u);
    EXPECT_EQ(context.analyserChannel, 2u);
    EXPECT_EQ(context.recordFirResetRequest, 1);
    EXPECT_EQ(context.playFirResetRequest, 1);
    EXPECT_EQ(context.playTapCount, 128u);
    for (uint32_t count : context.recordTapCount)
        EXPECT_EQ(count, 128u);
    // Each state points at the coefficients of its own channel inside the same context. The
    // context therefore cannot be copied or moved bytewise, or the pointers would still refer to
    // the old object.
    for (uint32_t k = 0; k < kDspGeneratorChannelCount; ++k)
        EXPECT_EQ(context.notchStates[k].coefficients, &context.notchCoefficients[k]);
    // The meters start at their floor value, so a peak that has not been measured yet reads as
    // kPeakMeterFloor.
    for (const PeakMeter* meter : {&context.recordMeter, &context.inputMeter, &context.outputMeter})
        for (float peak : meter->peaks)
            EXPECT_EQ(peak, kPeakMeterFloor);
    for (int slot = 0; slot < DspSlot_Count; ++slot)
        EXPECT_EQ(context.processFixedChannels[slot], context.processFixed[slot]);

    options.engineName = "Zelvor.Pellis";
    // Just bit 2 is set, which turns the expectations round: bit 0 reads 0, and the inverted bit 2
    // reads 0 as well.
    options.hardware = 0x4;
    // "presetver:" without digits must give version 0 and must not swallow the switch after it.
    options.commandLine = "presetver: /wrboardparamsoff";
    CTestEngine plain(options);
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_EQ(plain.Context().hardwareBit0, 0);
    EXPECT_EQ(plain.Context().hardwareNotBit2, 0);
    EXPECT_EQ(plain.Context().presetVersion, 0u);
    EXPECT_EQ(plain.Context().wrBoardParamsOff, 1u);
    EXPECT_STREQ(plain.Context().EngineShortName.get(), "ZVPLLS");
    // The count depends on the engine: 6 here against 1 for the engine above.
    EXPECT_EQ(plain.Context().engineConfig.Count, 6);
}

// Platform modules see the context through its address, field by field in
// this order.
TEST_F(DspLibraryTest, ContextFieldsKeepTheirOrder)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    const DspLibraryContext& c = engine.Context();
    struct Field {
        const char* name;
        const void* address;
    };
// Takes the text of the name for the failure message and the address from the local variable c, so
// it works just inside this test and is undefined again after the table.
#define ZV_FIELD(name) Field{#name, &c.name}
    // The order of this table is the expected layout. A field added to the context is not checked
    // until it is entered here, at the place where it is declared.
    const Field fields[] = {
        ZV_FIELD(module), ZV_FIELD(dllName), ZV_FIELD(sampleRate), ZV_FIELD(recordSampleRate),
        ZV_FIELD(blockSizeLimit), ZV_FIELD(recordFirResetRequest), ZV_FIELD(playFirResetRequest), ZV_FIELD(ready),
        ZV_FIELD(presetVersion), ZV_FIELD(record), ZV_FIELD(process), ZV_FIELD(hybridProcMode), ZV_FIELD(second),
        ZV_FIELD(secondHandle), ZV_FIELD(ISSTModuleLoaded), ZV_FIELD(componentEnable), ZV_FIELD(componentOnSecond),
        ZV_FIELD(playFirEnable), ZV_FIELD(playTapCount), ZV_FIELD(playTaps), ZV_FIELD(playFirDisabled),
        ZV_FIELD(playFir), ZV_FIELD(recordFirEnable), ZV_FIELD(recordTapCount), ZV_FIELD(recordTaps),
        ZV_FIELD(recordFirDisabled), ZV_FIELD(recordFirs), ZV_FIELD(processedFrames), ZV_FIELD(analyserDisabled),
        ZV_FIELD(analysers), ZV_FIELD(analyserChannel), ZV_FIELD(captureFlags), ZV_FIELD(captures),
        ZV_FIELD(recordTiming), ZV_FIELD(processTiming), ZV_FIELD(pinkNoiseAllChannels), ZV_FIELD(pinkNoiseChannel0),
        ZV_FIELD(pinkNoise), ZV_FIELD(whiteNoise), ZV_FIELD(sineMode), ZV_FIELD(sineWaves), ZV_FIELD(sweepOn),
        ZV_FIELD(sweepStarted), ZV_FIELD(measuring), ZV_FIELD(sweepDetector), ZV_FIELD(sweepDetectors),
        ZV_FIELD(sweeps), ZV_FIELD(recordSweeps), ZV_FIELD(notchCoefficients), ZV_FIELD(notchStates),
        ZV_FIELD(storedIn), ZV_FIELD(storedOut), ZV_FIELD(bandLimit), ZV_FIELD(bandResults), ZV_FIELD(currentBand),
        ZV_FIELD(totalLevel), ZV_FIELD(residualLevel), ZV_FIELD(toneOn), ZV_FIELD(toneStarted),
        ZV_FIELD(toneDetector), ZV_FIELD(toneDetectors), ZV_FIELD(polarityResult), ZV_FIELD(polarityTones),
        ZV_FIELD(recordMeter), ZV_FIELD(inputMeter), ZV_FIELD(outputMeter), ZV_FIELD(silentFrames),
        ZV_FIELD(hardwareBit0), ZV_FIELD(hardwareBit1), ZV_FIELD(hardwareNotBit2), ZV_FIELD(entries),
        ZV_FIELD(processFunc), ZV_FIELD(recordFunc), ZV_FIELD(mirror), ZV_FIELD(thisModuleVersion),
        ZV_FIELD(apoModuleVersion), ZV_FIELD(apoModuleVersionParts), ZV_FIELD(APOPresetPath), ZV_FIELD(EngineShortName), ZV_FIELD(engineConfig),
        ZV_FIELD(HostType), ZV_FIELD(wrPresetBinOff), ZV_FIELD(wrBoardParamsOff), ZV_FIELD(commandLine),
        ZV_FIELD(traceTarget), ZV_FIELD(mutex), ZV_FIELD(highestComponentId), ZV_FIELD(recordFixed),
        ZV_FIELD(recordFixedChannels), ZV_FIELD(processFixed), ZV_FIELD(processFixedChannels),
    };
#undef ZV_FIELD
    // Comparing each field with its predecessor is enough to fix the whole order. Offsets and
    // sizes are not compared, so a field that grows or gains padding still passes.
    for (size_t i = 1; i < std::size(fields); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(fields[i - 1].address), reinterpret_cast<uintptr_t>(fields[i].address))
            << fields[i - 1].name << " before " << fields[i].name;
}

// Calls with a result must return their refusal value: 4 for an input format, 8 for an output
// format, otherwise 0 or null. The calls without a result are covered by returning at all and by
// the empty log at the end.
TEST_F(DspLibraryTest, NullHandleIsRefusedEverywhere)
{
    DspIOFormat format = MakeFormat(6, 0x3F, 48000);
    // A copy to compare with, because a refused format check must not adjust the caller's format.
    const DspIOFormat before = format;
    EXPECT_EQ(ZVDSPAPI_IsInputFormatSupported(nullptr, &format, &format), 4u);
    EXPECT_EQ(ZVDSPAPI_IsOutputFormatSupported(nullptr, &format, &format), 8u);
    EXPECT_EQ(std::memcmp(&format, &before, sizeof(format)), 0);
    EXPECT_EQ(ZVDSPAPI_SetIOFormat(nullptr, &format, &format), 0u);
    const uint8_t byte = 1;
    uint8_t reply[64] = {};
    EXPECT_EQ(ZVDSPAPI_SetParameter(nullptr, 0, 0, 0, &byte, 1), 0u);
    EXPECT_EQ(ZVDSPAPI_SetParameterEx(nullptr, 0, -6, 0, &byte, 1, 1), 0u);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(nullptr, 0, -29, nullptr, 0, reply), 0u);
    ZVDSPAPI_CreateComponent(nullptr, 0, 0, 48000, 48000);
    ZVDSPAPI_DisposeComponent(nullptr, 0, 0);
    ZVDSPAPI_Clear(nullptr, 0);
    ZVDSPAPI_OnIdle(nullptr);
    ZVDSPAPI_SetInputGain(nullptr, 1.0f);
    TestBlock block;
    ZVDSPAPI_Process(nullptr, &block.buffers, &format, &format);
    ZVDSPAPI_Record(nullptr, &block.buffers, &format);
    ZVDSPAPI_FreeLibrary(nullptr);
    EXPECT_EQ(ZVDSPAPI_Initialize(0, "Float", nullptr, nullptr, nullptr, 1), nullptr);
    ZVDSPAPI_Free(nullptr);
    // The library hands out its own Process and Record here, not the entry points of a loaded
    // module.
    EXPECT_EQ(ZVDSPAPI_GetProcessFuncAddress(), &ZVDSPAPI_Process);
    EXPECT_EQ(ZVDSPAPI_GetRecordFuncAddress(), &ZVDSPAPI_Record);
    EXPECT_TRUE(Recorder().Calls().empty());
}

// Each step runs on the same engine, in order.
TEST_F(DspLibraryTest, SetIOFormatPassesOnRealChangesOnly)
{
    DoubleBehaviour behaviour;
    // A value the library does not return by itself in these steps: 7 shows that the module was
    // asked and its answer came back, 0 that the call ended in the library.
    behaviour.setIOFormatResult = 7;
    Recorder().SetBehaviour(kFloatModule, behaviour);
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);

    DspIOFormat stereo48 = MakeFormat(2, 0x3, 48000);
    DspIOFormat recoded = stereo48;
    recoded.slotCodes[0] = 5;  // the codes take no part in the comparison
    recoded.positionCodes[3] = 9;
    struct Step {
        const char* what;
        DspIOFormat in, out;
        uint32_t result;
        bool passedOn;
        // The rate in the context after the step. It follows the output format: 48000 in and 44100
        // out gives 44100.
        uint32_t sampleRate;
    };
    // The steps depend on their order, since each is compared with the formats left by the one
    // before. The last step shows that empty formats replace the stored ones, yet neither reach
    // the module nor change the context's rate, which stays at 48000.
    const Step steps[] = {
        {"no format as the first call", DspIOFormat{}, DspIOFormat{}, 0, false, 0},
        {"a first format", stereo48, MakeFormat(2, 0x3, 44100), 7, true, 44100},
        {"unchanged formats", stereo48, MakeFormat(2, 0x3, 44100), 0, false, 44100},
        {"only the codes differ", recoded, MakeFormat(2, 0x3, 44100), 0, false, 44100},
        {"rate change", stereo48, stereo48, 7, true, 48000},
        {"layout change", MakeFormat(6, 0x3F, 48000), stereo48, 7, true, 48000},
        {"block size change", MakeFormat(6, 0x3F, 48000, 256), stereo48, 7, true, 48000},
        {"no format again", DspIOFormat{}, DspIOFormat{}, 0, false, 48000},
    };
    // A running total, because the log is not reset between steps. Once the sizes match, the last
    // recorded call is the one made by the current step.
    size_t passedOn = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(ZVDSPAPI_SetIOFormat(engine.get(), &step.in, &step.out), step.result);
        const std::vector<DoubleCall> calls = Recorder().Calls(kFloatModule, DoubleEntry::SetIOFormat);
        passedOn += step.passedOn ? 1 : 0;
        ASSERT_EQ(calls.size(), passedOn);
        if (step.passedOn) {
            EXPECT_EQ(std::memcmp(&calls.back().formats[0], &step.in, sizeof(DspIOFormat)), 0);
            EXPECT_EQ(std::memcmp(&calls.back().formats[1], &step.out, sizeof(DspIOFormat)), 0);
        }
        // An unchanged format keeps what was stored, codes included.
        EXPECT_EQ(engine.Context().storedIn.slotCodes[0], 0);
        EXPECT_EQ(engine.Context().storedIn.sampleRate, step.in.sampleRate);
        EXPECT_EQ(engine.Context().storedOut.sampleRate, step.out.sampleRate);
        EXPECT_EQ(engine.Context().sampleRate, step.sampleRate);
    }
    // With a valid engine, a missing input format is refused as well.
    EXPECT_EQ(ZVDSPAPI_SetIOFormat(engine.get(), nullptr, &stereo48), 0u);
}

// A module with a format check decides the result itself. For a module without one the library
// accepts two channels and otherwise rewrites the format to stereo, returning 1 for a changed
// input and 2 for a changed output.
TEST_F(DspLibraryTest, FormatChecksAskTheModuleOrOfferStereo)
{
    DoubleBehaviour behaviour;
    // Differs from the library's own answers in the table, which are 0, 1, 2, 4 and 8, so a 5 can
    // just come from the module.
    behaviour.formatSupportedResult = 5;
    Recorder().SetBehaviour(kFloatModule, behaviour);
    CTestEngine full;
    CTestEngine::Options options;
    options.engineName = "ZvDouble.NoFormat";
    CTestEngine bare(options);
    ASSERT_NE(full.get(), nullptr);
    ASSERT_NE(bare.get(), nullptr);

    using Check = uint32_t (*)(DspEngineHandle, DspIOFormat*, DspIOFormat*);
    struct Case {
        const char* what;
        Check check;
        DspEngineHandle engine;
        uint32_t channels;
        uint32_t result;
        uint32_t channelsAfter;
    };
    const Case cases[] = {
        {"input, module checks", &ZVDSPAPI_IsInputFormatSupported, full.get(), 6, 5, 6},
        {"output, module checks", &ZVDSPAPI_IsOutputFormatSupported, full.get(), 6, 5, 6},
        {"input, no check, six channels", &ZVDSPAPI_IsInputFormatSupported, bare.get(), 6, 1, 2},
        {"output, no check, six channels", &ZVDSPAPI_IsOutputFormatSupported, bare.get(), 6, 2, 2},
        {"input, no check, one channel", &ZVDSPAPI_IsInputFormatSupported, bare.get(), 1, 1, 2},
        {"input, no check, stereo", &ZVDSPAPI_IsInputFormatSupported, bare.get(), 2, 0, 2},
        {"output, no check, stereo", &ZVDSPAPI_IsOutputFormatSupported, bare.get(), 2, 0, 2},
        {"input, null handle", &ZVDSPAPI_IsInputFormatSupported, nullptr, 6, 4, 6},
        {"output, null handle", &ZVDSPAPI_IsOutputFormatSupported, nullptr, 6, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        Recorder().SetBehaviour(kFloatModule, behaviour);
        // Mask 0x60F has six bits set (0 to 3, 9 and 10), which matches the six channels. The
        // block size of 100 is chosen to differ from 512, so that an overwrite can be seen.
        DspIOFormat format = MakeFormat(c.channels, c.channels == 6 ? 0x60F : 0x3, 48000, 100);
        DspIOFormat other = MakeFormat(2, 0x3, 48000, 100);
        EXPECT_EQ(c.check(c.engine, &format, &other), c.result);
        EXPECT_EQ(format.channels, c.channelsAfter);
        // With an engine, both formats get 512 frames even when the channels are accepted as they
        // are. Without one they keep their 100.
        const uint32_t frames = c.engine ? 512 : 100;
        EXPECT_EQ(format.framesPerBlock, frames);
        EXPECT_EQ(other.framesPerBlock, frames);
        // Limited to the rows where the library made a stereo offer; mask and both code tables
        // must then describe two channels, with the unused entries cleared.
        if (c.engine == bare.get() && c.result != 0) {
            EXPECT_EQ(format.speakerMask, 0x3u);
            const uint8_t slots[8] = {0, 1, 0, 0, 0, 0, 0, 0};
            const uint8_t positions[8] = {1, 2, 0, 0, 0, 0, 0, 0};
            EXPECT_EQ(std::memcmp(format.slotCodes, slots, 8), 0);
            EXPECT_EQ(std::memcmp(format.positionCodes, positions, 8), 0);
        }
        if (c.engine == full.get()) {
            const std::vector<DoubleCall> calls = Recorder().Calls(kFloatModule);
            ASSERT_EQ(calls.size(), 1u);
            // The recorded copies already hold 512, so the library sets the block size before it
            // asks the module.
            EXPECT_EQ(calls[0].formats[0].framesPerBlock, 512u);
            EXPECT_EQ(calls[0].formats[1].framesPerBlock, 512u);
        }
    }
}

TEST_F(DspLibraryTest, ComponentsAreForwardedWhileReady)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    // Any value other than 0 would do; it makes the reset by the next call visible.
    context.silentFrames = 99;

    // Component id -1 stands for no component: both rates are taken over and the silent frames
    // restart at 0, but the module is not called.
    ZVDSPAPI_CreateComponent(engine.get(), 7, -1, 44100, 16000);
    EXPECT_EQ(context.sampleRate, 44100u);
    EXPECT_EQ(context.recordSampleRate, 16000u);
    EXPECT_EQ(context.silentFrames, 0u);
    EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::CreateComponent).empty());

    ZVDSPAPI_CreateComponent(engine.get(), 2, 7, 48000, 32000);
    ZVDSPAPI_CreateComponent(engine.get(), 1, 3, 48000, 32000);
    ZVDSPAPI_DisposeComponent(engine.get(), 2, 7);
    ZVDSPAPI_OnIdle(engine.get());
    ZVDSPAPI_SetInputGain(engine.get(), 0.5f);
    const std::vector<DoubleCall> created = Recorder().Calls(kFloatModule, DoubleEntry::CreateComponent);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].args[0], 2);
    EXPECT_EQ(created[0].args[1], 7);
    EXPECT_EQ(created[0].args[2], 48000);
    EXPECT_EQ(created[0].args[3], 32000);
    // This is a maximum and not the latest id: creating 3 after 7 does not lower it, and neither
    // does disposing of component 7.
    EXPECT_EQ(context.highestComponentId, 7);
    const std::vector<DoubleCall> disposed = Recorder().Calls(kFloatModule, DoubleEntry::DisposeComponent);
    ASSERT_EQ(disposed.size(), 1u);
    EXPECT_EQ(disposed[0].args[0], 2);
    EXPECT_EQ(disposed[0].args[1], 7);
    EXPECT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::OnIdle).size(), 1u);
    const std::vector<DoubleCall> gains = Recorder().Calls(kFloatModule, DoubleEntry::SetInputGain);
    ASSERT_EQ(gains.size(), 1u);
    EXPECT_EQ(gains[0].gain, 0.5f);
    // Every change let both paths in again.
    EXPECT_EQ(context.record.stopRequest.load(), 0);
    EXPECT_EQ(context.process.stopRequest.load(), 0);

    // Once the library is going, component calls stop; the gain still passes.
    Recorder().Reset();
    // Sets the state by hand, so the engine and its module are still there and a call that slipped
    // through would be recorded.
    context.ready.store(0);
    // Id 8 would raise the highest id if the call were still taken, so the 7 checked below shows
    // that the library's own bookkeeping stops as well.
    ZVDSPAPI_CreateComponent(engine.get(), 2, 8, 48000, 48000);
    ZVDSPAPI_DisposeComponent(engine.get(), 2, 7);
    ZVDSPAPI_Clear(engine.get(), 1);
    ZVDSPAPI_OnIdle(engine.get());
    ZVDSPAPI_SetInputGain(engine.get(), 0.25f);
    // Comparing the complete list of entries proves both halves at once: the gain arrived, and
    // none of the other four calls did.
    EXPECT_EQ(Recorder().Entries(kFloatModule), std::vector<DoubleEntry>{DoubleEntry::SetInputGain});
    EXPECT_EQ(context.highestComponentId, 7);
    // Restored so that the engine is freed from the ready state in which it was started.
    context.ready.store(1);
}

TEST_F(DspLibraryTest, FreeLibraryStopsThePathsAndUnloadsTheModule)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    const DspIOFormat stereo = MakeFormat(2, 0x3, 48000);
    // Gives the engine real formats first; with none set, there would be no change for the
    // teardown to hold back from the module.
    ZVDSPAPI_SetIOFormat(engine.get(), &stereo, &stereo);
    // Drops the start and the format call from the log, so that what remains afterwards comes from
    // the release alone.
    Recorder().Reset();
    engine.Free();
    // The cleared formats stay in the library: the module is only freed.
    EXPECT_EQ(Recorder().Entries(kFloatModule), std::vector<DoubleEntry>{DoubleEntry::Free});
    EXPECT_FALSE(IsModuleLoaded(kFloatModule));
}
