// What the DSP host writes to a log viewer's pipe: the lines that tell of a
// refused platform, an unchanged format and the filters being rebuilt.
#include "tests/dsphost/DspTestSupport.h"
#include "tests/dsphost/ServedLogPipe.h"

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
