// The stop handshake between control calls and the real-time paths, with
// two real threads and a platform module double that holds a call inside
// itself until the test lets it go.
#include "tests/dsphost/DspTestSupport.h"
#include "tests/support/Waiting.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {
// Lets held calls go when a test ends early, so that its threads can end.
class CReleaseHolds {
public:
    // Must be declared after the thread it serves. Locals are destroyed in reverse order, so the
    // hold is released first and the destructor of std::jthread can then join a thread that is
    // able to end. When a test runs to its end it has already released the hold, and this is a
    // second release.
    ~CReleaseHolds()
    {
        CPlatformDoubleRecorder::Instance().Release(DoubleEntry::Process);
        CPlatformDoubleRecorder::Instance().Release(DoubleEntry::Record);
        CPlatformDoubleRecorder::Instance().Release(DoubleEntry::CreateComponent);
    }
};

class DspHandshakeTest : public DspHostTest {
protected:
    void SetUp() override
    {
        // The engine is a member and was created before SetUp runs. If it has no handle, the fatal
        // assertion here keeps the test body from running.
        DspHostTest::SetUp();
        ASSERT_NE(engine.get(), nullptr);
        ZVDSPAPI_SetIOFormat(engine.get(), &stereo, &stereo);
    }
    // The control side has raised its stop request and spins on the busy flag.
    bool WaitForStopRequest()
    {
        // Watches the render path's flag alone; the record path has a stop request of its own.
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
    // Both cases run on the fixture's one engine: the dispose case takes away the component that
    // the create case made, so their order matters.
    const Case cases[] = {
        {"create", [](DspEngineHandle h) { ZVDSPAPI_CreateComponent(h, 1, 4, 48000, 48000); },
         DoubleEntry::CreateComponent},
        {"dispose", [](DspEngineHandle h) { ZVDSPAPI_DisposeComponent(h, 1, 4); }, DoubleEntry::DisposeComponent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts an empty log for the case, because the check on Entries below expects exactly two
        // calls.
        Recorder().Reset();
        Recorder().Hold(DoubleEntry::Process);
        TestBlock block;
        std::jthread audio([&] { ZVDSPAPI_Process(engine.get(), &block.buffers, &stereo, &stereo); });
        CReleaseHolds releaseAudio;
        // The control thread may start once the block is known to be inside the module. Otherwise
        // the change could finish first and there would be nothing to wait for.
        ASSERT_TRUE(Recorder().WaitUntilHeld(DoubleEntry::Process));
        std::jthread control([&] { c.change(engine.get()); });
        // A second guard is needed because control is destroyed before releaseAudio. Without it, a
        // failed assertion below would join control while the block is still held, and control
        // waits for that very block.
        CReleaseHolds releaseControl;
        // The control call has raised its request and spins on the busy flag.
        ASSERT_TRUE(WaitForStopRequest());
        // Gives a change that doesn't wait the time to reach the module. A slow machine can make
        // the check weaker but can't make it fail wrongly.
        Sleep(50);
        EXPECT_TRUE(Recorder().Calls(kFloatModule, c.entry).empty());
        EXPECT_EQ(engine.Context().process.busy.load(), 1);
        Recorder().Release(DoubleEntry::Process);
        audio.join();
        control.join();
        // The exact order counts: the block entered first and the change followed once it was out.
        EXPECT_EQ(Recorder().Entries(kFloatModule), (std::vector<DoubleEntry>{DoubleEntry::Process, c.entry}));
        EXPECT_EQ(Recorder().ControlCallsDuringBlocks(), 0);
        // Both requests must be lowered again, or later blocks would be passed over.
        EXPECT_EQ(engine.Context().process.stopRequest.load(), 0);
        EXPECT_EQ(engine.Context().record.stopRequest.load(), 0);
    }
}

TEST_F(DspHandshakeTest, BlocksDuringAChangePassThroughUnchanged)
{
    DoubleBehaviour behaviour;
    // Any block that reached the module would come back shifted by 0.5, so unchanged samples show
    // that none did.
    behaviour.processOffset = 0.5f;
    Recorder().SetBehaviour(kFloatModule, behaviour);
    // Configured for stereo but fed 5.1: a block that ran would be folded
    // and offset.
    const DspIOFormat surround = MakeFormat(6, 0x60F, 48000);
    Recorder().Hold(DoubleEntry::CreateComponent);
    std::jthread control([&] { ZVDSPAPI_CreateComponent(engine.get(), 1, 4, 48000, 48000); });
    CReleaseHolds releaseControl;
    // The reverse of the test above: here the change is inside the module, and the blocks arriving
    // meanwhile must not wait for it.
    ASSERT_TRUE(Recorder().WaitUntilHeld(DoubleEntry::CreateComponent));

    TestBlock block;
    block.FillDistinct(0x60F);
    const TestBlock original = block;
    // Runs on the test's own thread, while the release comes further down. If a block waited for
    // the change, the test would hang here.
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
    // One call, not four: the blocks passed over earlier are not made up for later.
    ASSERT_EQ(Recorder().Calls(kFloatModule, DoubleEntry::Process).size(), 1u);
    // The first input sample, 1.0, plus the offset of 0.5 shows that processing has resumed.
    EXPECT_EQ(block.samples[0][0], 1.5f);
}

// Every control call that changes what a path uses, or reads what it
// writes, waits out a block that is inside the platform module: started on
// another thread, it is still running while the block is held there, and
// ends once the block is let go.
TEST_F(DspHandshakeTest, ControlCallsWaitForTheBlockInTheModule)
{
    using Call = std::function<void(CTestEngine&)>;
    auto data = [](int32_t id, PackedBytes request) {
        // The id and the bytes are captured by value because the returned call runs long after the
        // arguments of this lambda are gone.
        return [id, request](CTestEngine& e) {
            uint8_t reply[64];
            SendData(e.get(), id, request, reply);
        };
    };
    auto parameter = [](int32_t id, PackedBytes block) {
        return [id, block](CTestEngine& e) { SetParameterBlock(e.get(), id, block); };
    };
    PackedBytes sweep;
    sweep.U8(1).U8(0).U16(100).U16(1000).U16(100).U16(10).U16(10).U16(3);
    PackedBytes capture;
    capture.U8(0).U32(100);
    struct Case {
        const char* what;
        DoubleEntry held;  // Process or Record
        Call call;
        // Host type 1 loads no second engine, so the hybrid mode case sets 4 to have a change that
        // must wait.
        uint32_t hostType = 1;
    };
    // The tone and the sweep appear twice because both paths use them: the call has to wait
    // whichever path holds the block. For the analyser switch the first byte picks the path, 2 for
    // record and 0 for the input side.
    const Case cases[] = {
        {"hybrid mode (parameter -25)", DoubleEntry::Process, parameter(-25, PackedBytes().U32(1)), 4},
        {"pink noise on channel 0 (parameter -17)", DoubleEntry::Process, parameter(-17, PackedBytes().U8(1))},
        {"play taps (parameter -16)", DoubleEntry::Process, parameter(-16, PackedBytes().U16(1).F32(0.5f))},
        {"record taps (parameter -14)", DoubleEntry::Record, parameter(-14, PackedBytes().U16(1).F32(0.5f))},
        {"polarity tone (data -21), render side", DoubleEntry::Process, data(-21, PackedBytes().U8(1).U8(0).U8(0).U16(5))},
        {"polarity tone (data -21), record side", DoubleEntry::Record, data(-21, PackedBytes().U8(1).U8(0).U8(0).U16(5))},
        {"sweep (data -17), render side", DoubleEntry::Process, data(-17, sweep)},
        {"sweep (data -17), record side", DoubleEntry::Record, data(-17, sweep)},
        {"capture stop (data -19)", DoubleEntry::Record, data(-19, PackedBytes())},
        {"capture set-up (data -18)", DoubleEntry::Record, data(-18, capture)},
        {"render hold (data -12)", DoubleEntry::Process, data(-12, PackedBytes().U32(0).U32(0))},
        {"record load (data -11)", DoubleEntry::Record, data(-11, PackedBytes())},
        {"render load (data -10)", DoubleEntry::Process, data(-10, PackedBytes())},
        {"record analyser switch (data -7)", DoubleEntry::Record, data(-7, PackedBytes().U8(2).U8(1))},
        {"input analyser switch (data -7)", DoubleEntry::Process, data(-7, PackedBytes().U8(0).U8(1))},
        {"output meter (data -3)", DoubleEntry::Process, data(-3, PackedBytes())},
        {"input meter (data -2)", DoubleEntry::Process, data(-2, PackedBytes())},
        {"record meter (data -1)", DoubleEntry::Record, data(-1, PackedBytes())},
        {"ZVDSPAPI_FreeLibrary, render side", DoubleEntry::Process, [](CTestEngine& e) { e.Free(); }},
        {"ZVDSPAPI_FreeLibrary, record side", DoubleEntry::Record, [](CTestEngine& e) { e.Free(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().Reset();
        CTestEngine::Options options;
        options.hostType = c.hostType;
        // A new engine for each case, since two of the cases free it. It is declared before the
        // threads and so outlives them.
        CTestEngine held(options);
        ASSERT_NE(held.get(), nullptr);
        ZVDSPAPI_SetIOFormat(held.get(), &stereo, &stereo);
        Recorder().Hold(c.held);
        // The handle is copied before any thread starts. The cases that free the engine clear the
        // one kept in held on the control thread, and the audio thread must not read it at the
        // same time.
        const DspEngineHandle handle = held.get();
        std::jthread audio([&] {
            TestBlock block;
            if (c.held == DoubleEntry::Process)
                ZVDSPAPI_Process(handle, &block.buffers, &stereo, &stereo);
            else
                ZVDSPAPI_Record(handle, &block.buffers, &stereo);
        });
        CReleaseHolds releaseAudio;
        ASSERT_TRUE(Recorder().WaitUntilHeld(c.held));
        std::atomic<bool> finished{false};
        // This thread needs no guard of its own: no fatal assertion stands between here and the
        // release, so the test can't return early while it waits.
        std::jthread control([&] {
            c.call(held);
            finished = true;
        });
        Sleep(100);
        // Still false while the block is held. A thread that is slow to start would pass as well,
        // so the delay above affects how much this proves, not whether it holds.
        EXPECT_FALSE(finished.load());
        Recorder().Release(c.held);
        audio.join();
        control.join();
        // Read after both joins, so the call has certainly returned by then.
        EXPECT_TRUE(finished.load());
    }
}
