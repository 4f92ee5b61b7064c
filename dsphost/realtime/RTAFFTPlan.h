// The analysers' own transform: an in-place radix-2 complex FFT in float
// arithmetic. It runs on control threads only.
#pragma once

#include <cstdint>

inline constexpr int32_t kRTAMinFFTSize = 4;
inline constexpr int32_t kRTAMaxFFTSize = 1 << 30;  // the largest power of two an i32 holds

struct RTAFFTPlan {
    int32_t size;  // points, a power of two
};

inline bool IsRTAFFTSize(int64_t size)
{
    return size >= kRTAMinFFTSize && size <= kRTAMaxFFTSize && (size & (size - 1)) == 0;
}

// data holds plan.size complex values, real and imaginary interleaved.
// Computes X[k] = sum of x[n] * e^(+2 pi i k n / N), unscaled.
void TransformRTAFFT(const RTAFFTPlan& plan, float* data);
