// The stop handshake between control calls and the real-time paths, with
// two real threads and a platform module double that holds a call inside
// itself until the test lets it go.
#include "tests/dsphost/DspTestSupport.h"
#include "tests/support/Waiting.h"

#include <windows.h>

#include <cstring>
#include <thread>

namespace {
// Lets held calls go when a test ends early, so that its threads can end.
class CReleaseHolds {
public:
    ~CReleaseHolds()
    {
        CPlatformDoubleRecorder::Instance().Release(DoubleEntry::Process);
        CPlatformDoubleRecorder::Instance().Release(DoubleEntry::CreateComponent);
    }
};

class DspHandshakeTest : public DspHostTest {
protected:
    void SetUp() override
    {
        DspHostTest::SetUp();
        ASSERT_NE(engine.get(), nullptr);
        ZVDSPAPI_SetIOFormat(engine.get(), &stereo, &stereo);
    }
    // The control side has raised its stop request and spins on the busy flag.
    bool WaitForStopRequest()
    {
        return WaitUntil([&] { return engine.Context().process.stopRequest.load() != 0; });
    }

    CTestEngine engine;
    const DspIOFormat stereo = MakeFormat(2, 0x3, 48000);
};
}

TEST_F(DspHandshakeTest, GraphChangesWaitForTheBlockInTheModule)
{
    using Change = void (*)(DspEngineHandle);
    struct Case {
        const char* what;
        Change change;
        DoubleEntry entry;
    };
    const Case cases[] = {
        {"create", [](DspEngineHandle h) { ZVDSPAPI_CreateComponent(h, 1, 4, 48000, 48000); },
         DoubleEntry::CreateComponent},
        {"dispose", [](DspEngineHandle h) { ZVDSPAPI_DisposeComponent(h, 1, 4); }, DoubleEntry::DisposeComponent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        Recorder().Hold(DoubleEntry::Process);
        TestBlock block;
        std::jthread audio([&] { ZVDSPAPI_Process(engine.get(), &block.buffers, &stereo, &stereo); });
        CReleaseHolds releaseAudio;
        ASSERT_TRUE(Recorder().WaitUntilHeld(DoubleEntry::Process));
        std::jthread control([&] { c.change(engine.get()); });
        CReleaseHolds releaseControl;
        // The control call has raised its request and spins on the busy flag.
        ASSERT_TRUE(WaitForStopRequest());
        Sleep(50);
        EXPECT_TRUE(Recorder().Calls(kFloatModule, c.entry).empty());
        EXPECT_EQ(engine.Context().process.busy.load(), 1);
        Recorder().Release(DoubleEntry::Process);
        audio.join();
        control.join();
        EXPECT_EQ(Recorder().Entries(kFloatModule), (std::vector<DoubleEntry>{DoubleEntry::Process, c.entry}));
        EXPECT_EQ(Recorder().ControlCallsDuringBlocks(), 0);
        EXPECT_EQ(engine.Context().process.stopRequest.load(), 0);
        EXPECT_EQ(engine.Context().record.stopRequest.load(), 0);
    }
}

TEST_F(DspHandshakeTest, BlocksDuringAChangePassThroughUnchanged)
{
    DoubleBehaviour behaviour;
    behaviour.processOffset = 0.5f;
    Recorder().SetBehaviour(kFloatModule, behaviour);
    // Configured for stereo but fed 5.1: a block that ran would be folded
    // and offset.
    const DspIOFormat surround = MakeFormat(6, 0x60F, 48000);
    Recorder().Hold(DoubleEntry::CreateComponent);
    std::jthread control([&] { ZVDSPAPI_CreateComponent(engine.get(), 1, 4, 48000, 48000); });
    CReleaseHolds releaseControl;
    ASSERT_TRUE(Recorder().WaitUntilHeld(DoubleEntry::CreateComponent));

    TestBlock block;
    block.FillDistinct(0x60F);
    const TestBlock original = block;
    for (int i = 0; i < 3; ++i)
        ZVDSPAPI_Process(engine.get(), &block.buffers, &surround, &stereo);
    ZVDSPAPI_Record(engine.get(), &block.buffers, &stereo);
    EXPECT_TRUE(block.SameSamples(original));
    EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::Process).empty());
    EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::Record).empty());
    // The counters still advance.
    EXPECT_EQ(engine.Context().processedFrames, 3u * 512u);
    EXPECT_EQ(engine.Context().process.busy.load(), 0);

    Recorder().Release(DoubleEntry::CreateComponent);
    control.join();
    block.FillDistinct();
    ZVDSPAPI_Process(engine.get(), &block.buffers, &stereo, &stereo);
    ASSERT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::Process).size(), 1u);
    EXPECT_EQ(block.samples[0][0], 1.5f);
}
