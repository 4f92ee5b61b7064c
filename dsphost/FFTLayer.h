// A small complex FFT layer with the semantics that the FFT users of the DSP
// host rely on: an opaque plan built into caller-allocated memory,
// forward transform in place and unscaled (e^-i), inverse in place scaled by
// 1/N (e^+i), and 64-byte-aligned buffers.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr size_t kFFTBufferAlignment = 64;
inline constexpr int32_t kMaxFFTOrder = 27;

// 64-byte-aligned storage; null when it cannot be had. Free with FreeAligned.
void* AllocateAligned(size_t bytes);
void FreeAligned(void* buffer);

struct AlignedFree {
    void operator()(void* buffer) const { FreeAligned(buffer); }
};
template <typename T>
using AlignedArray = std::unique_ptr<T[], AlignedFree>;

// `count` default-initialised values, or null when they cannot be had.
template <typename T>
AlignedArray<T> AllocateAlignedArray(size_t count)
{
    return AlignedArray<T>(static_cast<T*>(AllocateAligned(sizeof(T) * count)));
}

// What a transform of one order needs. A size of 0 means that the buffer is
// not used and may be null.
struct FFTBufferSizes {
    size_t specBytes;
    size_t initBytes;
    size_t workBytes;
};

// Lives in the plan buffer; built by InitComplexFFT.
template <typename Real>
struct ComplexFFTSpec;

// False for an order outside 0..kMaxFFTOrder.
template <typename Real>
bool GetComplexFFTSizes(int32_t order, FFTBufferSizes* sizes);

// Builds the plan in `specBuffer` (aligned, of the size asked for)
// and returns it; null for a bad order or a missing buffer.
template <typename Real>
ComplexFFTSpec<Real>* InitComplexFFT(int32_t order, void* specBuffer, void* initBuffer);

// In place on the 2^order points of `data`; false, touching nothing, without
// a plan or data. Real-time safe.
template <typename Real>
bool ComplexFFTForward(std::complex<Real>* data, const ComplexFFTSpec<Real>* plan, void* workBuffer);
template <typename Real>
bool ComplexFFTInverse(std::complex<Real>* data, const ComplexFFTSpec<Real>* plan, void* workBuffer);

extern template bool GetComplexFFTSizes<float>(int32_t, FFTBufferSizes*);
extern template bool GetComplexFFTSizes<double>(int32_t, FFTBufferSizes*);
extern template ComplexFFTSpec<float>* InitComplexFFT<float>(int32_t, void*, void*);
extern template ComplexFFTSpec<double>* InitComplexFFT<double>(int32_t, void*, void*);
extern template bool ComplexFFTForward<float>(std::complex<float>*, const ComplexFFTSpec<float>*, void*);
extern template bool ComplexFFTForward<double>(std::complex<double>*, const ComplexFFTSpec<double>*, void*);
extern template bool ComplexFFTInverse<float>(std::complex<float>*, const ComplexFFTSpec<float>*, void*);
extern template bool ComplexFFTInverse<double>(std::complex<double>*, const ComplexFFTSpec<double>*, void*);

// Real transforms of N = 2^order points (kMinRealFFTOrder <= order <= kMaxRealFFTOrder),
// made of a complex transform of M = N/2 points on x[2n] + i x[2n+1] with the
// halves kept apart ("split": real parts in one array, imaginary parts in
// another), so that every butterfly is plain vector arithmetic. Spectra
// stay in this packed form, in bit-reversed order, between the transforms;
// the convolution step works on it directly. The transforms run in place in
// the caller's work buffer of 2N floats; they neither allocate nor lock and
// are real-time safe.
inline constexpr int32_t kMinRealFFTOrder = 5;
inline constexpr int32_t kMaxRealFFTOrder = 24;

struct SplitComplex {
    float* re;
    float* im;
};

// The vector units the transforms run on: SSE2, which every x86-64
// processor has, and AVX2 with FMA where the processor and the operating
// system have them.
enum class RealFFTUnit { kSse2, kAvx2 };
RealFFTUnit WidestRealFFTUnit();

// Lives in the plan buffer; built by InitRealFFT.
struct RealFFTPlan;

// Plan bytes in the first field, work floats (as bytes) in workBytes. False
// for an order out of range.
bool GetRealFFTSizes(int32_t order, FFTBufferSizes* sizes);
// Null for an order out of range, a missing buffer, or a unit this
// processor lacks.
RealFFTPlan* InitRealFFT(int32_t order, void* planBuffer, RealFFTUnit unit = WidestRealFFTUnit());

// The filter side of a convolution: bins 0 .. M of an N-point spectrum,
// times `scale`, joined with the steps around the product into the
// coefficients that RealFFTMultiplyPacked reads, RealFFTFilterFloats of them
// in a 64-byte-aligned array. Computed in double precision.
size_t RealFFTFilterFloats(const RealFFTPlan& plan);
void RealFFTPackFilter(const std::complex<float>* spectrum, float scale, float* filter, const RealFFTPlan& plan);

// Packed transform of x[0 .. count-1], zero beyond (count <= N/2): the
// M-point transform of x[2n] + i x[2n+1], inside `work`. Inputs that are
// known to be zero are not transformed.
SplitComplex RealFFTForwardPacked(const float* x, int32_t count, const RealFFTPlan& plan, float* work);

// Turns the packed transform of x into the packed form in which the inverse
// takes the spectrum H * X, in place; H as RealFFTPackFilter gives it. The
// products are formed in double precision and stored as floats.
void RealFFTMultiplyPacked(SplitComplex packed, const float* filter, const RealFFTPlan& plan);

// Samples 0 .. count-1 (count <= N) of the unscaled inverse of a packed
// spectrum from RealFFTMultiplyPacked; returns them inside `work`.
const float* RealFFTInversePacked(SplitComplex packed, int32_t count, const RealFFTPlan& plan, float* work);
