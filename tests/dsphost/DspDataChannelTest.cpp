// Parameters and data blocks: what goes to the engines, what the library
// answers itself, and the requests it refuses.
#include "tests/dsphost/DspTestSupport.h"

#include <cstring>
#include <vector>

namespace {
// The tests drive ZVDSPAPI_SetParameterEx, ZVDSPAPI_SetParameter and ZVDSPAPI_ReadWriteData on a
// CTestEngine whose engine modules are doubles, and tell from three sides what became of a
// request: the returned number, the bytes in the reply block and the calls that Recorder() noted
// per module and entry. Where nothing comes back, the state in DspLibraryContext is read instead.
// Recorder() is shared by both modules, so the forwarding tests reset it before each id and then
// set the doubles' results again. A second engine takes part only after SetHybridMode on an engine
// made with the Hybrid() options.
class DspDataChannelTest : public DspHostTest {
protected:
    // Host type 4 allows a second engine but does not start with one: data id -29 still answers 0
    // until SetHybridMode is called, so a test that wants both engines needs both steps.
    static CTestEngine::Options Hybrid()
    {
        CTestEngine::Options options;
        options.hostType = 4;
        return options;
    }

    // Engine results that tell the engines apart.
    void GiveEnginesResults()
    {
        // The tens digit names the engine and the units digit the entry, so 21 can only be the
        // second engine's answer to a parameter and 12 only the first engine's answer to a data
        // request. The reply bytes 0x11 and 0x22 do the same for the block.
        DoubleBehaviour first;
        first.setParameterResult = 11;
        first.readWriteDataResult = 12;
        std::memset(first.reply, 0x11, sizeof(first.reply));
        DoubleBehaviour second;
        second.setParameterResult = 21;
        second.readWriteDataResult = 22;
        std::memset(second.reply, 0x22, sizeof(second.reply));
        Recorder().SetBehaviour(kFloatModule, first);
        Recorder().SetBehaviour(kSecondModule, second);
    }

    static std::vector<int64_t> IdsSent(const wchar_t* module, DoubleEntry entry)
    {
        // The id is argument 1 of both forwarding entries. Repeats are kept in the list, so
        // comparing it with a one-element vector also proves that the engine was called just once.
        std::vector<int64_t> ids;
        for (const DoubleCall& call : Recorder().Calls(module, entry))
            ids.push_back(call.args[1]);
        return ids;
    }
};
}

TEST_F(DspDataChannelTest, EngineParametersReachBothEngines)
{
    GiveEnginesResults();
    CTestEngine engine(Hybrid());
    ASSERT_NE(engine.get(), nullptr);
    const uint8_t data[5] = {0xA5, 1, 2, 3, 4};
    // Parameter ids and data ids are numbered apart: -12 goes through to the engines here, while
    // ZVDSPAPI_ReadWriteData answers its own -12 inside the library.
    const int32_t forwarded[] = {0, 7, 100, -5, -7, -12, -18, -24, -27, -30, -1000};
    // One engine has to come first, because the mode is switched on for the same CTestEngine and
    // stays on for the second pass.
    for (bool hybrid : {false, true}) {
        SCOPED_TRACE(hybrid ? "two engines" : "one engine");
        if (hybrid)
            SetHybridMode(engine.get(), 1);
        for (int32_t id : forwarded) {
            SCOPED_TRACE(id);
            // Drops the calls of the previous id, and on the first id of the second pass whatever
            // the mode switch itself sent.
            Recorder().Reset();
            GiveEnginesResults();
            // With two engines both are called, but the caller gets the second one's result.
            EXPECT_EQ(ZVDSPAPI_SetParameterEx(engine.get(), 3, id, 2, data, sizeof(data), 1), hybrid ? 21u : 11u);
            for (const wchar_t* module : {kFloatModule, kSecondModule}) {
                const std::vector<DoubleCall> calls = Recorder().Calls(module, DoubleEntry::SetParameter);
                // Comparing the pointers is enough, since the list above holds this very constant.
                if (module == kSecondModule && !hybrid) {
                    EXPECT_TRUE(calls.empty());
                    continue;
                }
                // Has to stop the test on a mismatch, as the lines below index the first call.
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].args[0], 3);
                EXPECT_EQ(calls[0].args[1], id);
                EXPECT_EQ(calls[0].args[2], 2);
                EXPECT_EQ(calls[0].args[3], 5);
                EXPECT_EQ(calls[0].data[0], 0xA5);
            }
        }
    }
}

TEST_F(DspDataChannelTest, EngineDataReachesBothEngines)
{
    GiveEnginesResults();
    CTestEngine engine(Hybrid());
    ASSERT_NE(engine.get(), nullptr);
    const uint8_t request[3] = {9, 8, 7};
    const int32_t forwarded[] = {0, 5, -4, -5, -6, -16, -23, -24, -25, -30, -500};
    for (bool hybrid : {false, true}) {
        SCOPED_TRACE(hybrid ? "two engines" : "one engine");
        if (hybrid)
            SetHybridMode(engine.get(), 1);
        for (int32_t id : forwarded) {
            SCOPED_TRACE(id);
            Recorder().Reset();
            GiveEnginesResults();
            uint8_t reply[8] = {};
            EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 4, id, request, sizeof(request), reply), hybrid ? 22u : 12u);
            // Both doubles have a reply to give; what the caller finds in its block afterwards is
            // the second engine's whenever there is one.
            EXPECT_EQ(reply[0], hybrid ? 0x22 : 0x11);
            EXPECT_EQ(IdsSent(kFloatModule, DoubleEntry::ReadWriteData), std::vector<int64_t>{id});
            EXPECT_EQ(IdsSent(kSecondModule, DoubleEntry::ReadWriteData), hybrid ? std::vector<int64_t>{id}
                                                                                 : std::vector<int64_t>{});
            const std::vector<DoubleCall> calls = Recorder().Calls(kFloatModule, DoubleEntry::ReadWriteData);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args[0], 4);
            EXPECT_EQ(calls[0].args[2], 3);
            EXPECT_EQ(calls[0].data[0], 9);
        }
    }
}

TEST_F(DspDataChannelTest, LocalDataIdsAndTheirReplies)
{
    CTestEngine engine(Hybrid());
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    const DspIOFormat format = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    ZVDSPAPI_CreateComponent(engine.get(), 1, 1, 48000, 48000);

    uint8_t reply[64];
    // The block is filled with 0xEE before each read, so a byte the library did not write can be
    // told from a 0 it did write. Component 77 is not one this test sets up, and the answers come
    // all the same.
    auto read = [&](int32_t id) {
        std::memset(reply, 0xEE, sizeof(reply));
        return ZVDSPAPI_ReadWriteData(engine.get(), 77, id, nullptr, 0, reply);
    };
    EXPECT_EQ(read(-29), 1u);
    EXPECT_EQ(reply[0], 0);  // no second engine
    EXPECT_EQ(reply[1], 0xEE);
    // The versions are read for a start with a preset path only
    // (dsphost_mirror_*_test).
    for (int32_t id : {-28, -27}) {
        EXPECT_EQ(read(id), 8u) << id;
        EXPECT_EQ(ReadAt<uint64_t>(reply, 0), 0u) << id;
    }
    EXPECT_EQ(read(-26), 1u);
    EXPECT_EQ(reply[0], 0);

    SetHybridMode(engine.get(), 1);
    EXPECT_EQ(read(-26), 1u);
    EXPECT_EQ(reply[0], 1);
    EXPECT_EQ(read(-29), 1u);
    EXPECT_EQ(reply[0], 2);  // no component enabled on the first engine
    // Parameter -6 enables component 1. It runs on the first engine until told otherwise, so the
    // answer to -29 goes from 2 to 1.
    SetParameterByte(engine.get(), 1, -6, 1);
    EXPECT_EQ(read(-29), 1u);
    EXPECT_EQ(reply[0], 1);
    // Parameter -26 moves component 1 to the second engine. That leaves the first with nothing
    // enabled, and -29 falls back to 2.
    SetParameterByte(engine.get(), 1, -26, 1);
    EXPECT_EQ(read(-29), 1u);
    EXPECT_EQ(reply[0], 2);

    const uint8_t channel = 5;
    // A return of 0 means no reply bytes here, but a refused request returns 0 too, so the stored
    // channel is what shows that the request was taken. 5 differs from the 2 that a new context
    // holds.
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, -8, &channel, 1, nullptr), 0u);
    EXPECT_EQ(context.analyserChannel, 5u);
    const uint8_t values[8] = {};
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, -12, values, 8, nullptr), 0u);
    EXPECT_EQ(context.process.stopRequest.load(), 0);
    // None of these went to an engine.
    EXPECT_TRUE(Recorder().Calls(kFloatModule, DoubleEntry::ReadWriteData).empty());
    EXPECT_TRUE(Recorder().Calls(kSecondModule, DoubleEntry::ReadWriteData).empty());
}

TEST_F(DspDataChannelTest, MetersReportAndReset)
{
    DoubleBehaviour behaviour;
    // The double adds this to the samples it processes: 0.5 becomes 0.625 and -0.75 becomes
    // -0.625. These values are exact in binary, so the meters can be compared without a tolerance.
    behaviour.processOffset = 0.125f;
    Recorder().SetBehaviour(kFloatModule, behaviour);
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    const DspIOFormat format = MakeFormat(2, 0x3, 48000, 64);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    TestBlock block;
    block.Fill(0, 0.5f, 64);
    block.Fill(1, -0.75f, 64);
    ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    // The render has already changed these buffers in place, which is why the record meter below
    // expects 0.625 on both channels and not the filled values.
    ZVDSPAPI_Record(engine.get(), &block.buffers, &format);

    struct Case {
        int32_t id;
        float first, second;
    };
    // The input meter sees the block before the engine, the output meter after.
    for (const Case& c : {Case{-2, 0.5f, 0.75f}, Case{-3, 0.625f, 0.625f}, Case{-1, 0.625f, 0.625f}}) {
        SCOPED_TRACE(c.id);
        // A channel count and room for eight floats. Two channels use 4 + 2 * 4 = 12 bytes, the
        // number returned.
        uint8_t reply[4 + 4 * 8] = {};
        EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, c.id, nullptr, 0, reply), 12u);
        EXPECT_EQ(ReadAt<uint32_t>(reply, 0), 2u);
        EXPECT_EQ(ReadAt<float>(reply, 4), c.first);
        EXPECT_EQ(ReadAt<float>(reply, 8), c.second);
        // Reading a meter clears its peaks but not its channel count, so the second read gives 2
        // and two zeros. The values are magnitudes: -0.75 was reported as 0.75.
        EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, c.id, nullptr, 0, reply), 12u);
        EXPECT_EQ(ReadAt<uint32_t>(reply, 0), 2u);
        EXPECT_EQ(ReadAt<float>(reply, 4), 0.0f);
        EXPECT_EQ(ReadAt<float>(reply, 8), 0.0f);
    }
}

TEST_F(DspDataChannelTest, LoadReadingNeedsAQuarterSecond)
{
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    const DspIOFormat format = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    ZVDSPAPI_CreateComponent(engine.get(), 0, -1, 48000, 16000);
    TestBlock block;
    auto load = [&](int32_t id) {
        uint8_t reply[4] = {};
        EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, id, nullptr, 0, reply), 4u);
        return ReadAt<float>(reply, 0);
    };
    for (int i = 0; i < 20; ++i)
        ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    EXPECT_EQ(load(-10), 0.0f);  // 10240 frames: not yet a quarter of 48000
    // Four more blocks of 512 make 12288 frames, just past the 12000 that are a quarter of a
    // second at 48000.
    for (int i = 0; i < 4; ++i)
        ZVDSPAPI_Process(engine.get(), &block.buffers, &format, &format);
    engine.Context().processTiming.seconds = 0.125;  // as if the 12288 frames took that long
    const float measured = load(-10);
    // The load is time spent over time played, in percent: 12288 frames last 0.256 s, and 0.125 s
    // of work on them is about 48.83.
    EXPECT_NEAR(measured, 48000.0 * 0.125 / 12288.0 * 100.0, 1e-3);
    // Taking a figure starts a new measurement, so the next read has no frames to go by and
    // repeats the old figure.
    EXPECT_EQ(engine.Context().processTiming.framesTimed, 0u);
    EXPECT_EQ(load(-10), measured);  // the last figure until enough is timed again
    EXPECT_EQ(engine.Context().processTiming.pause.load(), 0);

    // The record path's figure is taken at the record rate.
    const DspIOFormat recorded = MakeFormat(1, 0x4, 16000, 500);
    // Eight blocks of 500 are exactly a quarter of 16000, so the limit itself counts as enough.
    // Measured against 48000 these 4000 frames would fall short and the reading would stay 0.
    for (int i = 0; i < 8; ++i)
        ZVDSPAPI_Record(engine.get(), &block.buffers, &recorded);
    engine.Context().recordTiming.seconds = 0.01;
    EXPECT_NEAR(load(-11), 16000.0 * 0.01 / 4000.0 * 100.0, 1e-3);
}

TEST_F(DspDataChannelTest, RefusedRequests)
{
    CTestEngine::Options options;
    options.hostType = 3;
    CTestEngine engine(options);
    ASSERT_NE(engine.get(), nullptr);
    DspLibraryContext& context = engine.Context();
    const uint8_t one = 1;
    const uint8_t mode[4] = {1, 0, 0, 0};
    uint8_t reply[64] = {};
    struct Case {
        const char* what;
        uint32_t result;
    };
    // The calls run while this array is being built, in the order listed; the loop below only
    // compares their results. Their effects on the context add up and are checked after it.
    const Case cases[] = {
        {"enable of component 100",
         ZVDSPAPI_SetParameter(engine.get(), 100, -6, 0, &one, 1)},
        {"enable of component -1", ZVDSPAPI_SetParameter(engine.get(), -1, -6, 0, &one, 1)},
        {"second-engine flag of component 100", ZVDSPAPI_SetParameter(engine.get(), 100, -26, 0, &one, 1)},
        {"enable without data", ZVDSPAPI_SetParameter(engine.get(), 2, -6, 0, &one, 0)},
        {"enable from a null block", ZVDSPAPI_SetParameter(engine.get(), 2, -6, 0, nullptr, 1)},
        {"hybrid mode from two bytes", ZVDSPAPI_SetParameter(engine.get(), -1, -25, 0, mode, 2)},
        {"data id -29 without a reply block", ZVDSPAPI_ReadWriteData(engine.get(), 0, -29, nullptr, 0, nullptr)},
        {"meter without a reply block", ZVDSPAPI_ReadWriteData(engine.get(), 0, -2, nullptr, 0, nullptr)},
        {"analyser channel without data", ZVDSPAPI_ReadWriteData(engine.get(), 0, -8, nullptr, 0, reply)},
        {"hold with a short request", ZVDSPAPI_ReadWriteData(engine.get(), 0, -12, mode, 4, reply)},
        // Host type 3 without a second engine: the flag is kept, the answer is 0.
        {"second-engine flag without a second engine", ZVDSPAPI_SetParameter(engine.get(), 2, -26, 0, &one, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, 0u) << c.what;
    // Neither the empty block nor the null one enabled component 2, and of all the requests above
    // only the second-engine flag left a trace.
    EXPECT_EQ(context.componentEnable[2], 0);
    EXPECT_EQ(context.componentOnSecond[2], 1);
    EXPECT_EQ(context.hybridProcMode.load(), 0u);
    EXPECT_EQ(context.analyserChannel, 2u);
    // Refused component ids reach no engine; the flag change above did.
    for (const DoubleCall& call : Recorder().Calls(L"Zelvor.Pellis.dll", DoubleEntry::SetParameter))
        EXPECT_NE(call.args[0], 100);

    // A library that is going answers nothing and passes nothing on.
    Recorder().Reset();
    // Lowered by hand to stand for a library on its way out. It is raised again at the end, before
    // the test engine leaves scope.
    context.ready.store(0);
    EXPECT_EQ(ZVDSPAPI_SetParameter(engine.get(), 1, 5, 0, &one, 1), 0u);
    EXPECT_EQ(ZVDSPAPI_SetParameter(engine.get(), 2, -6, 0, &one, 1), 0u);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, 3, &one, 1, reply), 0u);
    EXPECT_EQ(ZVDSPAPI_ReadWriteData(engine.get(), 0, -29, nullptr, 0, reply), 0u);
    EXPECT_TRUE(Recorder().Calls().empty());
    EXPECT_EQ(context.componentEnable[2], 0);
    context.ready.store(1);
}
