// In-place radix-2 complex FFTs on n interleaved (real, imaginary) float
// pairs, n a power of two: X[k] = sum x[j] e^(sign 2 pi i j k / n), unscaled.
#pragma once

#include <cstdint>

void RadixTwoFFT(float* data, int32_t n, int32_t sign);

// The transform with sign +1.
void RadixTwoFFTPositive(float* data, int32_t n);
