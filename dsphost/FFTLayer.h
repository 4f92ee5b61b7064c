// A small complex FFT layer with the semantics that the FFT users of the DSP
// host rely on: an opaque plan built into caller-allocated memory,
// forward transform in place and unscaled (e^-i), inverse in place scaled by
// 1/N (e^+i), and 64-byte-aligned buffers.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kFFTBufferAlignment = 64;
inline constexpr int32_t kMaxFFTOrder = 27;

// 64-byte-aligned storage; null when it cannot be had. Free with FreeAligned.
void* AllocateAligned(size_t bytes);
void FreeAligned(void* buffer);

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
