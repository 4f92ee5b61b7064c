// One 512-frame block through a 4096-tap FFT FIR filter (N = 8192), against
// what a user would pick instead: an overlap-add of the same taps and block
// size over FFTW3's single-precision real transforms (r2c and c2r, planned
// with FFTW_MEASURE). Our side is compiled as the shipped DLL compiles it
// (bench/CMakeLists.txt); the two outputs are compared in the same run.
// Each side runs in several rounds, interleaved at random with the other's;
// the ratio table gives the median of the rounds' ratios and their spread.
#include "bench/BenchRatio.h"
#include "bench/BlockTimer.h"
#include "dsphost/FFTFIR.h"
#include "tests/dsphost/RandomSignal.h"

#include <fftw3.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {
constexpr int32_t kTaps = 4096;
constexpr int32_t kSize = 8192;
constexpr int32_t kBins = kSize / 2 + 1;
constexpr int32_t kFrames = 512;
constexpr int kRounds = 15;
// Blocks of one stream through both sides for the comparison of their output.
constexpr int32_t kCompareBlocks = 64;

// The real-time paths run with denormals flushed; so do both sides here.
class CFlushDenormals {
public:
    CFlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8840); }
    ~CFlushDenormals() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

template <typename T>
struct FftwFree {
    void operator()(T* p) const { fftwf_free(p); }
};
template <typename T>
using FftwArray = std::unique_ptr<T[], FftwFree<T>>;

template <typename T>
FftwArray<T> FftwAllocate(int32_t count)
{
    return FftwArray<T>(static_cast<T*>(fftwf_malloc(sizeof(T) * static_cast<size_t>(count))));
}

struct PlanDestroy {
    void operator()(fftwf_plan plan) const { fftwf_destroy_plan(plan); }
};
using FftwPlan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanDestroy>;

// The overlap-add on FFTW's real transforms, as a user would write it: the
// input's zero padding stays in place between blocks (the out-of-place r2c
// leaves its input alone), the filter spectrum carries the 1/N that FFTW's
// unscaled inverse leaves out, and the product is a single-precision one.
class CFftwOverlapAdd {
public:
    explicit CFftwOverlapAdd(const std::vector<float>& taps)
        : input(FftwAllocate<float>(kSize)), output(FftwAllocate<float>(kSize)),
          spectrum(FftwAllocate<fftwf_complex>(kBins)), filter(FftwAllocate<fftwf_complex>(kBins)),
          forward(fftwf_plan_dft_r2c_1d(kSize, input.get(), spectrum.get(), FFTW_MEASURE)),
          inverse(fftwf_plan_dft_c2r_1d(kSize, spectrum.get(), output.get(), FFTW_MEASURE)), overlap(kSize / 2, 0.0f)
    {
        // Planning with FFTW_MEASURE overwrites the arrays.
        std::fill(input.get(), input.get() + kSize, 0.0f);
        std::copy(taps.begin(), taps.end(), input.get());
        fftwf_execute(forward.get());
        for (int32_t k = 0; k < kBins; ++k) {
            filter[k][0] = spectrum[k][0] / kSize;
            filter[k][1] = spectrum[k][1] / kSize;
        }
        std::fill(input.get(), input.get() + kSize, 0.0f);
    }

    void Process(const float* in, float* out)
    {
        std::copy(in, in + kFrames, input.get());
        fftwf_execute(forward.get());
        for (int32_t k = 0; k < kBins; ++k) {
            const float ar = spectrum[k][0], ai = spectrum[k][1];
            const float br = filter[k][0], bi = filter[k][1];
            spectrum[k][0] = ar * br - ai * bi;
            spectrum[k][1] = ar * bi + ai * br;
        }
        fftwf_execute(inverse.get());
        const float* y = output.get();
        const int32_t half = kSize / 2;
        for (int32_t k = 0; k < kFrames; ++k)
            out[k] = y[k] + overlap[k];
        for (int32_t k = kFrames; k < half; ++k)
            overlap[k - kFrames] = y[k] + overlap[k];
        for (int32_t k = half; k < half + kFrames; ++k)
            overlap[k - kFrames] = y[k];
    }

private:
    FftwArray<float> input;
    FftwArray<float> output;
    FftwArray<fftwf_complex> spectrum;
    FftwArray<fftwf_complex> filter;
    FftwPlan forward;
    FftwPlan inverse;
    std::vector<float> overlap;
};

// Our filter with the benchmark's taps; empty when it could not be built.
class COurFilter {
public:
    explicit COurFilter(const std::vector<float>& taps)
    {
        built = CreateFFTFIR(fir) && LoadFFTFIRTaps(fir, taps.data(), kTaps, 48000) && fir.size == kSize;
    }
    ~COurFilter() { DisposeFFTFIR(fir); }
    COurFilter(const COurFilter&) = delete;
    COurFilter& operator=(const COurFilter&) = delete;

    void Process(const float* in, float* out) { ProcessFFTFIR(fir, in, out, kFrames); }

    FFTFIR fir;
    bool built;
};

const std::vector<float>& Taps()
{
    static const std::vector<float> taps = RandomSignal(kTaps, 1);
    return taps;
}

// The largest difference between the two outputs over a stream, relative to
// the peak of FFTW's.
double LargestRelativeDifference(COurFilter& ours, CFftwOverlapAdd& fftw)
{
    const std::vector<float> x = RandomSignal(static_cast<size_t>(kFrames) * kCompareBlocks, 3);
    std::vector<float> a(kFrames), b(kFrames);
    double peak = 0.0, difference = 0.0;
    for (int32_t block = 0; block < kCompareBlocks; ++block) {
        ours.Process(x.data() + block * kFrames, a.data());
        fftw.Process(x.data() + block * kFrames, b.data());
        for (int32_t k = 0; k < kFrames; ++k) {
            peak = std::max(peak, std::fabs(static_cast<double>(b[k])));
            difference = std::max(difference, std::fabs(static_cast<double>(a[k]) - b[k]));
        }
    }
    return peak > 0.0 ? difference / peak : 0.0;
}

// Measured once for all rounds: the two filters give the same outputs in
// every round.
double FftwRelativeDifference()
{
    static const double difference = [] {
        COurFilter ours(Taps());
        CFftwOverlapAdd fftw(Taps());
        return LargestRelativeDifference(ours, fftw);
    }();
    return difference;
}

void FftwOverlapAddBlock(benchmark::State& state)
{
    const std::vector<float> in = RandomSignal(kFrames, 2);
    std::vector<float> out(kFrames);
    CFftwOverlapAdd reference(Taps());
    CFlushDenormals flush;
    TimeBlocks(state, [&] {
        reference.Process(in.data(), out.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(FftwOverlapAddBlock)->Repetitions(kRounds)->UseManualTime();

void FirBlock(benchmark::State& state)
{
    const std::vector<float> in = RandomSignal(kFrames, 2);
    std::vector<float> out(kFrames);
    COurFilter fir(Taps());
    if (!fir.built) {
        state.SkipWithError("the filter could not be built");
        return;
    }
    CFlushDenormals flush;
    state.counters["fftw_rel_diff"] = FftwRelativeDifference();
    TimeBlocks(state, [&] {
        fir.Process(in.data(), out.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(FirBlock)->Repetitions(kRounds)->UseManualTime();

const bool kContext = (benchmark::AddCustomContext("fir_flags", ZV_SHIPPED_DSP_FLAGS), true);
// Google Benchmark names a run with rounds of its own after their number.
const std::string kRoundsName = "/repeats:" + std::to_string(kRounds) + "/manual_time";
const bool kRatios = ReportAsRatio("FirBlock" + kRoundsName, "FftwOverlapAddBlock" + kRoundsName);
}  // namespace
