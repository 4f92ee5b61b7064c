// ZVDSPAPI_Process through the DLL's exports, with a platform module double
// that does nothing as the engine ("Zelvor.Pellis" on "Float"), against a
// plain copy of the same samples.
#include "ZVDSPAPI.h"
#include "bench/BenchRatio.h"
#include "bench/BlockTimer.h"
#include "bench/CopyBaseline.h"
#include "dsphost/realtime/ChannelMap.h"
#include "dsphost/realtime/SteadyClock.h"

#include <windows.h>
#include <xmmintrin.h>

#include <memory>
#include <type_traits>

namespace {

template <class Fn>
Fn Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct ModuleCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModulePtr = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// The library loaded from the benchmark's folder, with an engine whose
// input and output formats are the same layout of `channels` channels.
class CEngine {
public:
    explicit CEngine(int channels) : m_dll(LoadLibraryW(L"ZVCOMN64.dll"))
    {
        if (!m_dll)
            return;
        const auto initialize = Resolve<decltype(&ZVDSPAPI_InitializeLibrary)>(m_dll.get(), "ZVDSPAPI_InitializeLibrary");
        const auto setFormat = Resolve<decltype(&ZVDSPAPI_SetIOFormat)>(m_dll.get(), "ZVDSPAPI_SetIOFormat");
        m_free = Resolve<decltype(&ZVDSPAPI_FreeLibrary)>(m_dll.get(), "ZVDSPAPI_FreeLibrary");
        process = Resolve<decltype(&ZVDSPAPI_Process)>(m_dll.get(), "ZVDSPAPI_Process");
        if (!initialize || !setFormat || !m_free || !process)
            return;
        m_handle = initialize("Zelvor.Pellis", "Float", 0, "", nullptr, 48000, 0);
        if (!m_handle)
            return;
        format.channels = static_cast<uint32_t>(channels);
        format.speakerMask = channels == 8 ? 0x63F : 0x3;
        format.framesPerBlock = kBenchFrames;
        format.sampleRate = 48000;
        BuildChannelMap(format.speakerMask, format.slotCodes, format.positionCodes);
        setFormat(m_handle, &format, &format);
    }

    ~CEngine()
    {
        if (m_handle)
            m_free(m_handle);
    }

    DspEngineHandle Handle() const { return m_handle; }

    decltype(&ZVDSPAPI_Process) process = nullptr;
    DspIOFormat format{};

private:
    ModulePtr m_dll;
    decltype(&ZVDSPAPI_FreeLibrary) m_free = nullptr;
    DspEngineHandle m_handle = nullptr;
};

void CopyBlock(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    BenchBlock block(channels);
    TimeBlocks(state, [&] { block.CopyIn(channels); });
}
BENCHMARK(CopyBlock)->Arg(2)->Arg(8)->UseManualTime();

// The least a path that touches every sample does: read it, scale it, write
// it back, four samples at a time as the library's own passes go.
void CopyScaleBlock(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    BenchBlock block(channels);
    const __m128 gain = _mm_set1_ps(0.5f);
    TimeBlocks(state, [&] {
        for (int c = 0; c < channels; ++c) {
            const float* in = block.samples[c].data();
            float* out = block.pointers[c];
            for (int i = 0; i < kBenchFrames; i += 4)
                _mm_storeu_ps(out + i, _mm_mul_ps(gain, _mm_loadu_ps(in + i)));
        }
        benchmark::ClobberMemory();
    });
}
BENCHMARK(CopyScaleBlock)->Arg(2)->Arg(8)->UseManualTime();

// The two reads of the steady clock that time every block for the load
// reading, on their own.
void ClockReads(benchmark::State& state)
{
    int64_t sum = 0;
    TimeBlocks(state, [&] {
        const int64_t start = SteadyClockNanoseconds();
        sum += SteadyClockNanoseconds() - start;
        benchmark::DoNotOptimize(sum);
    });
}
BENCHMARK(ClockReads)->UseManualTime();

void Process(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    CEngine engine(channels);
    if (!engine.Handle()) {
        state.SkipWithError("ZVCOMN64.dll or its platform module double did not load");
        return;
    }
    BenchBlock block(channels);
    DspBuffers buffers{block.pointers.data(), 0, 0, 0};
    // The double leaves the samples alone, so every block sees the same input.
    TimeBlocks(state, [&] {
        engine.process(engine.Handle(), &buffers, &engine.format, &engine.format);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(Process)->Arg(2)->Arg(8)->UseManualTime();

const bool kRatios = ReportAsRatio("Process/2/manual_time", "CopyBlock/2/manual_time") &&
                     ReportAsRatio("Process/8/manual_time", "CopyBlock/8/manual_time") &&
                     ReportAsRatio("Process/2/manual_time", "CopyScaleBlock/2/manual_time") &&
                     ReportAsRatio("Process/8/manual_time", "CopyScaleBlock/8/manual_time") &&
                     ReportAsRatio("ClockReads/manual_time", "CopyScaleBlock/8/manual_time");

}  // namespace
