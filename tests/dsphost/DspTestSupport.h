// Engines, formats and blocks for the tests of the DSP host, which run the
// platform module doubles as their engines.
#pragma once

#include "ZVDSPAPI.h"
#include "dsphost/DspLibraryContext.h"
#include "tests/dsphost/PlatformDoubleRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// First engine of "Zelvor.Pellis" on "Float", its second engine, and the
// others the doubles are copied as.
inline constexpr wchar_t kFloatModule[] = L"Zelvor.Pellis.DSP.dll";
inline constexpr wchar_t kSecondModule[] = L"Zelvor.Pellis.DSP.HiFi2.dll";

// An engine started by ZVDSPAPI_InitializeLibrary and freed at the end.
class CTestEngine {
public:
    struct Options {
        const char* engineName = "Zelvor.Pellis";
        const char* platformName = "Float";
        uint32_t hardware = 0;
        const char* commandLine = nullptr;
        const char* presetPath = nullptr;
        uint32_t recordSampleRate = 16000;
        uint32_t hostType = 1;
    };
    CTestEngine() : CTestEngine(Options{}) {}
    explicit CTestEngine(const Options& options);
    ~CTestEngine() { Free(); }
    CTestEngine(const CTestEngine&) = delete;
    CTestEngine& operator=(const CTestEngine&) = delete;

    DspEngineHandle get() const { return handle; }
    DspLibraryContext& Context() const { return *ContextOf(handle); }
    void Free();

private:
    DspEngineHandle handle = nullptr;
};

DspIOFormat MakeFormat(uint32_t channels, uint32_t speakerMask, uint32_t sampleRate, uint32_t frames = 512);

// Eight slot buffers of one block, longer than any block the library takes.
struct TestBlock {
    static constexpr uint32_t kFrames = 1024;

    TestBlock();
    TestBlock(const TestBlock& other);
    TestBlock& operator=(const TestBlock& other);

    void Fill(int slot, float value, uint32_t frames = 512);
    // The slots of the speakers in the mask hold slot + 1 + i / 1000 at frame
    // i; the others hold silence, as the host keeps them.
    void FillDistinct(uint32_t speakerMask = 0x3, uint32_t frames = 512);
    bool SameSamples(const TestBlock& other) const;

    float samples[DspSlot_Count][kFrames];
    float* slots[DspSlot_Count];
    DspBuffers buffers;
};

// A parameter or request block: packed little-endian fields.
class PackedBytes {
public:
    PackedBytes& U8(uint8_t value) { return Put(value, 1); }
    PackedBytes& U16(uint16_t value) { return Put(value, 2); }
    PackedBytes& U32(uint32_t value) { return Put(value, 4); }
    PackedBytes& U64(uint64_t value) { return Put(value, 8); }
    PackedBytes& F32(float value);
    PackedBytes& Address(const void* address) { return U64(reinterpret_cast<uintptr_t>(address)); }

    const uint8_t* data() const { return bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
    std::vector<uint8_t>& Bytes() { return bytes; }

private:
    PackedBytes& Put(uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }

    std::vector<uint8_t> bytes;
};

// A field of a reply block, at its byte offset.
template <class T>
T ReadAt(const uint8_t* block, size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

uint32_t SetParameterBlock(DspEngineHandle handle, int32_t paramId, const PackedBytes& block);
uint32_t SendData(DspEngineHandle handle, int32_t dataId, const PackedBytes& request, uint8_t* reply = nullptr);

bool IsModuleLoaded(const wchar_t* fileName);

uint32_t SetParameterByte(DspEngineHandle handle, int32_t componentId, int32_t paramId, uint8_t value);
uint32_t SetHybridMode(DspEngineHandle handle, uint32_t mode);

// Resets the recorder around each test.
class DspHostTest : public testing::Test {
protected:
    void SetUp() override { Recorder().Reset(); }
    void TearDown() override { Recorder().Reset(); }
    static CPlatformDoubleRecorder& Recorder() { return CPlatformDoubleRecorder::Instance(); }
};

// A host test with one engine whose input and output are stereo at kRate.
class DspStereoHostTest : public DspHostTest {
protected:
    static constexpr uint32_t kRate = 48000;

    void SetUp() override
    {
        DspHostTest::SetUp();
        ASSERT_NE(engine.get(), nullptr);
        const DspIOFormat format = MakeFormat(2, 0x3, kRate);
        ZVDSPAPI_SetIOFormat(engine.get(), &format, &format);
    }

    CTestEngine engine;
};
