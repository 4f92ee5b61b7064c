/*
 * Starts and frees engines through the library's exported calls, and builds the formats, sample
 * blocks and packed requests that tests feed to them. A CTestEngine owns its handle but sets no
 * stream format, which is left to the test. A TestBlock owns its samples and exposes them through
 * pointers into itself. The sending helpers return the library's result unchanged, so tests can
 * check it directly.
 */
#include "tests/dsphost/DspTestSupport.h"

#include "dsphost/realtime/ChannelMap.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

CTestEngine::CTestEngine(const Options& options)
{
    handle = ZVDSPAPI_InitializeLibrary(options.engineName, options.platformName, options.hardware,
                                        options.commandLine, options.presetPath, options.recordSampleRate,
                                        options.hostType);
}

void CTestEngine::Free()
{
    if (handle)
        ZVDSPAPI_FreeLibrary(handle);
    // Makes a second call harmless, as when the destructor runs after an explicit Free.
    handle = nullptr;
}

DspIOFormat MakeFormat(uint32_t channels, uint32_t speakerMask, uint32_t sampleRate, uint32_t frames)
{
    DspIOFormat format{};
    format.channels = channels;
    format.speakerMask = speakerMask;
    format.framesPerBlock = frames;
    format.sampleRate = sampleRate;
    BuildChannelMap(speakerMask, format.slotCodes, format.positionCodes);
    return format;
}

TestBlock::TestBlock() : samples{}, buffers{}
{
    for (int slot = 0; slot < DspSlot_Count; ++slot)
        slots[slot] = samples[slot];
    buffers.channels = slots;
}

TestBlock::TestBlock(const TestBlock& other) : TestBlock()
{
    *this = other;
}

TestBlock& TestBlock::operator=(const TestBlock& other)
{
    // The slot pointers are left out: copying them would make this block's buffers refer to the
    // other block's samples.
    std::memcpy(samples, other.samples, sizeof(samples));
    buffers.silence = other.buffers.silence;
    return *this;
}

void TestBlock::Fill(int slot, float value, uint32_t frames)
{
    std::fill(samples[slot], samples[slot] + frames, value);
}

void TestBlock::FillDistinct(uint32_t speakerMask, uint32_t frames)
{
    // Indexed by slot; the speaker bits jump from 0x20 to 0x200 after the sixth.
    const uint32_t slotSpeakers[DspSlot_Count] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400};
    for (int slot = 0; slot < DspSlot_Count; ++slot)
        for (uint32_t i = 0; i < kFrames; ++i)
            samples[slot][i] = (speakerMask & slotSpeakers[slot]) && i < frames
                                   ? static_cast<float>(slot + 1) + static_cast<float>(i) / 1000.0f
                                   : 0.0f;
}

bool TestBlock::SameSamples(const TestBlock& other) const
{
    // Compares bits over all 1024 frames, so writes beyond the processed length count too, and 0.0
    // differs from -0.0.
    return std::memcmp(samples, other.samples, sizeof(samples)) == 0;
}

bool IsModuleLoaded(const wchar_t* fileName)
{
    return GetModuleHandleW(fileName) != nullptr;
}

uint32_t SetParameterByte(DspEngineHandle handle, int32_t componentId, int32_t paramId, uint8_t value)
{
    return ZVDSPAPI_SetParameter(handle, componentId, paramId, 0, &value, 1);
}

uint32_t SetHybridMode(DspEngineHandle handle, uint32_t mode)
{
    // Low byte first: mode 0x102 is sent as 02 01 00 00.
    uint8_t data[4];
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<uint8_t>(mode >> (8 * i));
    return ZVDSPAPI_SetParameter(handle, -1, -25, 0, data, sizeof(data));
}

PackedBytes& PackedBytes::F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return U32(bits);
}

uint32_t SetParameterBlock(DspEngineHandle handle, int32_t paramId, const PackedBytes& block)
{
    return ZVDSPAPI_SetParameter(handle, 0, paramId, 0, block.data(), block.size());
}

uint32_t SendData(DspEngineHandle handle, int32_t dataId, const PackedBytes& request, uint8_t* reply)
{
    return ZVDSPAPI_ReadWriteData(handle, 0, dataId, request.data(), request.size(), reply);
}
