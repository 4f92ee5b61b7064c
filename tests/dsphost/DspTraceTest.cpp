// What the DSP host writes to a log viewer's pipe: the lines that tell of a
// refused platform, an unchanged format and the filters being rebuilt; and
// that a viewer that stops reading holds no call.
#include "tests/dsphost/DspTestSupport.h"
#include "tests/dsphost/ServedLogPipe.h"
#include "tests/support/Waiting.h"

#include <thread>

TEST(DspTrace, AnUnknownPlatformIsNamedAndRefused)
{
    // The pipe has to be serving before the engine is constructed, because the lines under test
    // are written during initialization.
    CServedPipe pipe;
    ASSERT_TRUE(pipe.server.IsServing());
    CTestEngine::Options options;
    options.platformName = "Bogus";
    CTestEngine engine(options);
    EXPECT_EQ(engine.get(), nullptr);
    const auto lines = pipe.LinesUntil(L"Invalid platform!\n");
    ASSERT_TRUE(lines);
    EXPECT_TRUE(EndsWithAny(*lines, L"Platform name = Bogus\n"));
}

TEST(DspTrace, FormatChangesTellWhatTheyRebuild)
{
    CServedPipe pipe;
    ASSERT_TRUE(pipe.server.IsServing());
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    const DspIOFormat stereo = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &stereo, &stereo);
    const auto created = pipe.LinesUntil(L"Creating FFTFIR...\n");
    ASSERT_TRUE(created);
    // The first format has no earlier filter to replace, so creation must come without a disposal.
    EXPECT_FALSE(EndsWithAny(*created, L"Disposing fftfir...\n"));

    ZVDSPAPI_SetIOFormat(engine.get(), &stereo, &stereo);
    ASSERT_TRUE(pipe.LinesUntil(L"Format hasn't changed\n"));

    // Only the sample rate differs, and that is enough to rebuild: the RTAs are disposed of before
    // the filter, then a new filter is created. Each wait stops at its line, so the order is
    // tested as well.
    const DspIOFormat other = MakeFormat(2, 0x3, 44100);
    ZVDSPAPI_SetIOFormat(engine.get(), &other, &other);
    const auto disposed = pipe.LinesUntil(L"Disposing fftfir...\n");
    ASSERT_TRUE(disposed);
    EXPECT_TRUE(EndsWithAny(*disposed, L"Disposing RTAs...\n"));
    ASSERT_TRUE(pipe.LinesUntil(L"Creating FFTFIR...\n"));
}

// A log viewer that accepts and then never reads: once the pipe is full, a
// traced call gives its line up after a short wait and the pipe is dropped,
// so that graph changes (which trace while both audio paths are held) return
// and the audio is processed.
TEST(DspTrace, APipeThatIsNeverReadHoldsNoCall)
{
    CServedPipe pipe;
    ASSERT_TRUE(pipe.server.IsServing());
    DoubleBehaviour behaviour;
    behaviour.processOffset = 0.25f;
    CPlatformDoubleRecorder::Instance().SetBehaviour(kFloatModule, behaviour);
    TestEvent finished;
    float processed = 0.0f;
    std::thread calls([&] {
        CTestEngine engine;
        // Each rebuild traces some lines: far more than the pipe's buffer holds.
        for (int i = 0; i < 300 && engine.get(); ++i) {
            const DspIOFormat format = MakeFormat(2, 0x3, i % 2 ? 44100 : 48000);
            ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
            ZVDSPAPI_CreateComponent(engine.get(), 0, 5, 0, 0);
            ZVDSPAPI_DisposeComponent(engine.get(), 0, 5);
        }
        TestBlock block;
        block.Fill(0, 0.5f, 100);
        const DspIOFormat blockFormat = MakeFormat(2, 0x3, 48000, 100);
        ZVDSPAPI_Process(engine.get(), &block.buffers, &blockFormat, &blockFormat);
        processed = block.samples[0][0];
        finished.Set();
    });
    if (!finished.Wait(30000)) {
        ADD_FAILURE() << "the traced calls wait for the pipe";
        TerminateProcess(GetCurrentProcess(), 1);
    }
    calls.join();
    EXPECT_EQ(processed, 0.75f);
    EXPECT_GT(pipe.server.Pending(), 0u) << "the lines before the pipe filled up went to it";
    CPlatformDoubleRecorder::Instance().Reset();
}
