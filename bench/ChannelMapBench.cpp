// The channel folds against a plain copy of the same samples.
#include "bench/BenchRatio.h"
#include "bench/BlockTimer.h"
#include "bench/CopyBaseline.h"
#include "dsphost/realtime/ChannelMap.h"

namespace {

void Copy(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    BenchBlock block(channels);
    TimeBlocks(state, [&] { block.CopyIn(channels); });
}
BENCHMARK(Copy)->Arg(2)->Arg(8)->UseManualTime();

// Folds in place, block after block; the sums grow but stay far from
// overflow for any run length.
void Fold(benchmark::State& state, uint32_t source, uint32_t target, int channels)
{
    BenchBlock block(channels);
    TimeBlocks(state, [&] {
        MapChannels(block.pointers.data(), source, target, kBenchFrames);
        benchmark::ClobberMemory();
    });
}

void MapChannels71ToStereo(benchmark::State& state)
{
    Fold(state, 0x63F, 0x3, 8);
}
BENCHMARK(MapChannels71ToStereo)->UseManualTime();

void MapChannelsStereoToMono(benchmark::State& state)
{
    Fold(state, 0x3, 0, 2);
}
BENCHMARK(MapChannelsStereoToMono)->UseManualTime();

const bool kRatios = ReportAsRatio("MapChannels71ToStereo/manual_time", "Copy/8/manual_time") &&
                     ReportAsRatio("MapChannelsStereoToMono/manual_time", "Copy/2/manual_time");

}  // namespace
