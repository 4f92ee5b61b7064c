/*
 * Puts the complex points into bit-reversed order, then combines them in place in passes of
 * butterflies, the group doubling from 2 points up to the whole size. The twiddle factors are
 * computed afresh in each pass, so the plan supplies nothing but the size. Null data or a size
 * that fails the check leaves the buffer untouched.
 */
#include "dsphost/realtime/RTAFFTPlan.h"

#include <cmath>
#include <utility>

namespace {
void BitReverse(float* data, int32_t points)
{
    const int64_t floats = 2 * static_cast<int64_t>(points);
    int64_t j = 0;
    for (int64_t i = 0; i < floats; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        // Adds one to a bit-reversed counter, the carry running from the top bit down. With 4
        // points j goes 0, 4, 2, 6, so points 1 and 2 change places, once, because of the test
        // above.
        int64_t m = points;
        while (m >= 2 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
}
}

void TransformRTAFFT(const RTAFFTPlan& plan, float* data)
{
    if (!data || !IsRTAFFTSize(plan.size))
        return;
    BitReverse(data, plan.size);
    const int64_t floats = 2 * static_cast<int64_t>(plan.size);
    // span counts floats: a group of span points, its halves span floats apart.
    for (int64_t span = 2; span < floats; span *= 2) {
        const int64_t step = 2 * span;
        const double theta = 2.0 * 3.14159265358979323846 / static_cast<double>(span);
        const double half = std::sin(0.5 * theta);
        // The twiddle advances by a small rotation (wpr is cos(theta) - 1) so
        // that its rounding stays small for large spans.
        const float wpr = static_cast<float>(-2.0 * half * half);
        const float wpi = static_cast<float>(std::sin(theta));
        float wr = 1.0f;
        float wi = 0.0f;
        for (int64_t m = 0; m < span; m += 2) {
            for (int64_t i = m; i < floats; i += step) {
                const int64_t j = i + span;
                const float tr = wr * data[j] - wi * data[j + 1];
                const float ti = wr * data[j + 1] + wi * data[j];
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            // The new wi needs the old real part. For span 4 the twiddle goes from 1 to i.
            const float previous = wr;
            wr = wr + (wr * wpr - wi * wpi);
            wi = wi + (wi * wpr + previous * wpi);
        }
    }
}
