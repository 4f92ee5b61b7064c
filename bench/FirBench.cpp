// One 512-frame block through a 4096-tap FFT FIR filter (N = 8192), against
// the same overlap-add steps on FFTW3's single-precision in-place complex
// transforms, planned with FFTW_MEASURE: the chunk as real parts, forward
// transform, the product with the filter spectrum in double precision,
// inverse transform, and the tail carried to the next block.
#include "bench/BenchRatio.h"
#include "bench/BlockTimer.h"
#include "dsphost/FFTFIR.h"
#include "tests/dsphost/RandomSignal.h"

#include <fftw3.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kTaps = 4096;
constexpr int32_t kSize = 8192;
constexpr int32_t kFrames = 512;

// The real-time paths run with denormals flushed; so do both sides here.
class CFlushDenormals {
public:
    CFlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8840); }
    ~CFlushDenormals() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

// The steps on FFTW's transforms. FFTW's inverse is unscaled: 1/N joins the
// product, in double precision.
class CFftwOverlapAdd {
public:
    explicit CFftwOverlapAdd(const std::vector<float>& taps)
        : work(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kSize))),
          spectrum(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kSize))),
          overlap(kSize / 2, 0.0f)
    {
        forward = fftwf_plan_dft_1d(kSize, work, work, FFTW_FORWARD, FFTW_MEASURE);
        inverse = fftwf_plan_dft_1d(kSize, work, work, FFTW_BACKWARD, FFTW_MEASURE);
        for (int32_t k = 0; k < kSize; ++k) {
            work[k][0] = k < kTaps ? taps[k] : 0.0f;
            work[k][1] = 0.0f;
        }
        fftwf_execute(forward);
        std::memcpy(spectrum, work, sizeof(fftwf_complex) * kSize);
    }

    ~CFftwOverlapAdd()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(work);
        fftwf_free(spectrum);
    }

    CFftwOverlapAdd(const CFftwOverlapAdd&) = delete;
    CFftwOverlapAdd& operator=(const CFftwOverlapAdd&) = delete;

    void Process(const float* in, float* out, int32_t length)
    {
        for (int32_t k = 0; k < length; ++k) {
            work[k][0] = in[k];
            work[k][1] = 0.0f;
        }
        std::memset(work + length, 0, sizeof(fftwf_complex) * static_cast<size_t>(kSize - length));
        fftwf_execute(forward);
        const double scale = 1.0 / kSize;
        for (int32_t k = 0; k < kSize; ++k) {
            const double ar = work[k][0], ai = work[k][1];
            const double br = spectrum[k][0], bi = spectrum[k][1];
            work[k][0] = static_cast<float>((ar * br - ai * bi) * scale);
            work[k][1] = static_cast<float>((ar * bi + ai * br) * scale);
        }
        fftwf_execute(inverse);
        const int32_t half = kSize / 2;
        for (int32_t k = 0; k < length; ++k)
            out[k] = work[k][0] + overlap[k];
        for (int32_t k = length; k < half; ++k)
            overlap[k - length] = work[k][0] + overlap[k];
        for (int32_t k = half; k < half + length; ++k)
            overlap[k - length] = work[k][0];
    }

private:
    fftwf_complex* work;
    fftwf_complex* spectrum;
    std::vector<float> overlap;
    fftwf_plan forward;
    fftwf_plan inverse;
};

void FftwOverlapAddBlock(benchmark::State& state)
{
    const std::vector<float> taps = RandomSignal(kTaps, 1);
    const std::vector<float> in = RandomSignal(kFrames, 2);
    std::vector<float> out(kFrames);
    CFftwOverlapAdd reference(taps);
    CFlushDenormals flush;
    TimeBlocks(state, [&] {
        reference.Process(in.data(), out.data(), kFrames);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(FftwOverlapAddBlock)->UseManualTime();

void FirBlock(benchmark::State& state)
{
    const std::vector<float> taps = RandomSignal(kTaps, 1);
    const std::vector<float> in = RandomSignal(kFrames, 2);
    std::vector<float> out(kFrames);
    FFTFIR fir;
    if (!CreateFFTFIR(fir) || !LoadFFTFIRTaps(fir, taps.data(), kTaps, 48000) || fir.size != kSize) {
        state.SkipWithError("the filter could not be built");
        return;
    }
    CFlushDenormals flush;
    TimeBlocks(state, [&] {
        ProcessFFTFIR(fir, in.data(), out.data(), kFrames);
        benchmark::ClobberMemory();
    });
    DisposeFFTFIR(fir);
}
BENCHMARK(FirBlock)->UseManualTime();

const bool kRatios = ReportAsRatio("FirBlock/manual_time", "FftwOverlapAddBlock/manual_time");
}  // namespace
