// ZVDSPAPI_Process through the DLL's exports, with a platform module double
// that does nothing as the engine ("Zelvor.Pellis" on "Float"), against a
// plain copy of the same samples.
#include "ZVDSPAPI.h"
#include "bench/BenchRatio.h"
#include "bench/BlockTimer.h"
#include "bench/CopyBaseline.h"
#include "dsphost/realtime/ChannelMap.h"

#include <windows.h>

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
                     ReportAsRatio("Process/8/manual_time", "CopyBlock/8/manual_time");

}  // namespace
