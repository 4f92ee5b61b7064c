#include "dsphost/RadixTwoFFT.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {
void SwapPairs(float* data, int32_t a, int32_t b)
{
    std::swap(data[2 * a], data[2 * b]);
    std::swap(data[2 * a + 1], data[2 * b + 1]);
}

void BitReverse(float* data, int32_t n)
{
    int32_t j = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (j > i)
            SwapPairs(data, i, j);
        int32_t bit = n >> 1;
        while (bit >= 1 && (j & bit) != 0) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}
}

void RadixTwoFFT(float* data, int32_t n, int32_t sign)
{
    if (n < 2)
        return;
    BitReverse(data, n);
    // Butterflies of span `half` in groups of `step` points. The twiddle
    // w = e^(i m theta) advances by the recurrence w += w (cos theta - 1) +
    // i w sin theta, with cos theta - 1 = -2 sin^2(theta / 2) kept exact for
    // small angles; computed in double so that the error stays small over
    // the n/2 steps of the last stage.
    for (int32_t step = 2; step <= n; step <<= 1) {
        const int32_t half = step >> 1;
        const double theta = sign * 2.0 * std::numbers::pi / step;
        const double s = std::sin(theta / 2.0);
        const double wpr = -2.0 * s * s;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int32_t m = 0; m < half; ++m) {
            const float fr = static_cast<float>(wr);
            const float fi = static_cast<float>(wi);
            for (int32_t i = m; i < n; i += step) {
                const int32_t j = i + half;
                const float tr = fr * data[2 * j] - fi * data[2 * j + 1];
                const float ti = fr * data[2 * j + 1] + fi * data[2 * j];
                data[2 * j] = data[2 * i] - tr;
                data[2 * j + 1] = data[2 * i + 1] - ti;
                data[2 * i] += tr;
                data[2 * i + 1] += ti;
            }
            const double t = wr;
            wr += wr * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
}

void RadixTwoFFTPositive(float* data, int32_t n)
{
    RadixTwoFFT(data, n, +1);
}
