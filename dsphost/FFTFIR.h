// Block convolver for impulse responses of up to 4096 taps: overlap-add by
// FFT in blocks of N/2 >= T samples, so it adds no delay. One filters the
// render path's pink noise, four the record channels.
//
// Loading, resampling and disposing allocate and belong to control threads
// while the real-time path that owns the filter is kept off it; process and
// clear are real-time safe (no allocation, lock, wait or trace).
#pragma once

#include "dsphost/FFTLayer.h"
#include "dsphost/IppFFTWrapper.h"

#include <complex>
#include <cstdint>
#include <memory>

inline constexpr int32_t kFFTFIRMaxTaps = 4096;
// What create loads: a unit impulse of 32 taps at 44,100 Hz (N = 64).
inline constexpr int32_t kFFTFIRDefaultTaps = 32;
inline constexpr int32_t kFFTFIRDefaultRate = 44100;

// Called with the N complex values of the work buffer around the forward
// transform.
using FFTFIRCallback = void (*)(void* context, std::complex<float>* work, int32_t size);

struct FFTFIRCallbackSlot {
    FFTFIRCallback function;
    void* context;
};

// The transforms of one size N. The packed real transforms serve blocks
// when no callback is set and N is large enough for them; the complex
// transform computes the spectrum and serves everything else.
struct FFTFIRPlan {
    IppFFTWrapper<float> complexFFT;
    AlignedArray<uint8_t> realPlanBuffer;
    const RealFFTPlan* realFFT;
    // Bins 0 .. N/2 of the filter spectrum divided by N (exact: N is a power
    // of two), packed for the product step (RealFFTPackFilter).
    AlignedArray<float> packedFilter;
};

struct FFTFIR {
    AlignedArray<float> taps;  // copy of the impulse response
    int32_t tapCount;          // T, 0 to 4096
    int32_t tapSampleRate;
    FFTFIRCallbackSlot preTransform;
    FFTFIRCallbackSlot postTransform;
    AlignedArray<std::complex<float>> spectrum;  // FFT of the taps zero-padded to N
    AlignedArray<std::complex<float>> work;      // N complex values
    AlignedArray<float> overlap;                 // N/2: the tail of the blocks so far
    std::unique_ptr<FFTFIRPlan> plan;
    int32_t order;  // ceil(log2 T) + 1
    int32_t size;   // N = 2^order
};

// All fields cleared, then the default impulse. False when its storage
// cannot be had; the filter is then empty.
bool CreateFFTFIR(FFTFIR& fir);

// Frees everything; the tap count becomes 0.
void DisposeFFTFIR(FFTFIR& fir);

// Installs `count` taps taken at `sampleRate`. A count other than the
// filter's own rebuilds it for its size, with an empty overlap; the same
// count keeps the overlap. False, with the filter untouched, for a count
// outside 0 .. 4096; false, with the filter empty (it passes blocks
// through), when storage cannot be had. A count of 0 empties it.
bool LoadFFTFIRTaps(FFTFIR& fir, const float* taps, int32_t count, int32_t sampleRate);

// Forgets the tail of the blocks so far.
void ClearFFTFIR(FFTFIR& fir);

// Convolves `frames` samples; `in` and `out` may be the same buffer. An
// empty filter, or one without a plan, leaves `out` alone.
void ProcessFFTFIR(FFTFIR& fir, const float* in, float* out, int32_t frames);

// Interpolates the taps to `sampleRate`, an integer multiple of their own
// rate, by windowed sinc, and loads the result. False, with the filter
// untouched, for a rate below the taps' rate or a result above 4096 taps.
bool ResampleFFTFIR(FFTFIR& fir, int32_t sampleRate);

// Frees the plan alone; the filter keeps its taps and buffers and passes
// blocks through until taps are loaded again.
void FreeFFTFIRPlan(FFTFIR& fir);
