/*
 * Computes power-of-two complex FFTs in place, by bit-reversed reordering followed by radix-2
 * butterflies. A plan is one caller-owned block: GetComplexFFTSizes gives its byte count,
 * InitComplexFFT lays the tables out in it, and the transforms then read it without changing it,
 * so one plan can serve several data buffers. Forward and inverse share Transform and differ in
 * the sign of the twiddle angle and in the final scaling.
 */
#include "dsphost/FFTLayer.h"

#include <cmath>
#include <new>
#include <numbers>
#include <utility>

// The nothrow form reports failure as null, so no exception reaches the callers.
void* AllocateAligned(size_t bytes)
{
    return ::operator new(bytes, std::align_val_t{kFFTBufferAlignment}, std::nothrow);
}

// Memory from the aligned operator new must go back through the matching aligned delete, with the
// same alignment value.
void FreeAligned(void* buffer)
{
    ::operator delete(buffer, std::align_val_t{kFFTBufferAlignment});
}

// The plan buffer holds this header, then n/2 twiddles
// e^(-2 pi i k / n) and the n bit-reversed indices.
template <typename Real>
struct ComplexFFTSpec {
    int32_t order;
    int32_t n;
    std::complex<Real>* twiddles;
    uint32_t* reversed;
};

namespace {
// Rounds up to a multiple of the alignment: 24 becomes 64, 64 stays 64 and 65 becomes 128. Each
// table that follows thus starts aligned if the buffer itself does.
size_t RoundUp(size_t bytes)
{
    return (bytes + kFFTBufferAlignment - 1) / kFFTBufferAlignment * kFFTBufferAlignment;
}

template <typename Real>
size_t HeaderBytes()
{
    return RoundUp(sizeof(ComplexFFTSpec<Real>));
}

template <typename Real>
size_t TwiddleBytes(int32_t n)
{
    // For n = 1 this is 0 bytes; the single-point transform needs no twiddles.
    return RoundUp(sizeof(std::complex<Real>) * static_cast<size_t>(n / 2));
}

template <typename Real>
void Transform(std::complex<Real>* data, const ComplexFFTSpec<Real>& plan, bool inverse)
{
    const int32_t n = plan.n;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = static_cast<int32_t>(plan.reversed[i]);
        // Bit reversal is its own inverse, so each pair is swapped from its lower index alone;
        // swapping at both ends would undo it. For n = 8, 1 trades with 4 and 3 with 6.
        if (j > i)
            std::swap(data[i], data[j]);
    }
    // Each pass joins blocks of step / 2 points into blocks of step. The stride picks e^(-2 pi i m
    // / step) from the one table of size n: for n = 8, the steps 2, 4, 8 use strides 4, 2, 1.
    for (int32_t step = 2, stride = n / 2; step <= n; step <<= 1, stride >>= 1) {
        const int32_t half = step / 2;
        for (int32_t start = 0; start < n; start += step) {
            for (int32_t m = 0; m < half; ++m) {
                const std::complex<Real> t = plan.twiddles[m * stride];
                const std::complex<Real> w = inverse ? std::conj(t) : t;
                std::complex<Real>& a = data[start + m];
                std::complex<Real>& b = data[start + m + half];
                // Written out: the library product's NaN recovery costs a call per butterfly.
                const std::complex<Real> product(w.real() * b.real() - w.imag() * b.imag(),
                                                 w.real() * b.imag() + w.imag() * b.real());
                // b goes first because it needs the old value of a.
                b = a - product;
                a += product;
            }
        }
    }
}
}

template <typename Real>
bool GetComplexFFTSizes(int32_t order, FFTBufferSizes* sizes)
{
    if (sizes == nullptr || order < 0 || order > kMaxFFTOrder)
        return false;
    const int32_t n = 1 << order;
    // The index table comes last and needs no rounding. This sum must match the offsets that
    // InitComplexFFT uses.
    sizes->specBytes = HeaderBytes<Real>() + TwiddleBytes<Real>(n) + sizeof(uint32_t) * static_cast<size_t>(n);
    // The tables are computed directly into the plan and the
    // transforms run in place.
    sizes->initBytes = 0;
    sizes->workBytes = 0;
    return true;
}

template <typename Real>
ComplexFFTSpec<Real>* InitComplexFFT(int32_t order, void* specBuffer, void*)
{
    if (specBuffer == nullptr || order < 0 || order > kMaxFFTOrder)
        return nullptr;
    const int32_t n = 1 << order;
    auto* bytes = static_cast<uint8_t*>(specBuffer);
    auto* plan = new (bytes) ComplexFFTSpec<Real>{};
    plan->order = order;
    plan->n = n;
    // These pointers are absolute, so a plan copied bytewise to another buffer would still refer
    // to the first one.
    plan->twiddles = reinterpret_cast<std::complex<Real>*>(bytes + HeaderBytes<Real>());
    plan->reversed = reinterpret_cast<uint32_t*>(bytes + HeaderBytes<Real>() + TwiddleBytes<Real>(n));
    for (int32_t k = 0; k < n / 2; ++k) {
        // Each twiddle straight from the angle: no error builds up along the table.
        const double angle = -2.0 * std::numbers::pi * k / n;
        new (&plan->twiddles[k]) std::complex<Real>(static_cast<Real>(std::cos(angle)),
                                                    static_cast<Real>(std::sin(angle)));
    }
    for (int32_t i = 0; i < n; ++i) {
        // Mirrors the low `order` bits of i: for order 3, 3 (011) gives 6 (110).
        uint32_t r = 0;
        for (int32_t b = 0; b < order; ++b)
            r |= ((static_cast<uint32_t>(i) >> b) & 1u) << (order - 1 - b);
        new (&plan->reversed[i]) uint32_t(r);
    }
    return plan;
}

template <typename Real>
bool ComplexFFTForward(std::complex<Real>* data, const ComplexFFTSpec<Real>* plan, void*)
{
    if (data == nullptr || plan == nullptr)
        return false;
    Transform(data, *plan, false);
    return true;
}

template <typename Real>
bool ComplexFFTInverse(std::complex<Real>* data, const ComplexFFTSpec<Real>* plan, void*)
{
    if (data == nullptr || plan == nullptr)
        return false;
    Transform(data, *plan, true);
    // Forward then inverse multiplies by n, which this factor takes out again.
    const Real scale = Real(1) / static_cast<Real>(plan->n);
    for (int32_t i = 0; i < plan->n; ++i)
        data[i] *= scale;
    return true;
}

template bool GetComplexFFTSizes<float>(int32_t, FFTBufferSizes*);
template bool GetComplexFFTSizes<double>(int32_t, FFTBufferSizes*);
template ComplexFFTSpec<float>* InitComplexFFT<float>(int32_t, void*, void*);
template ComplexFFTSpec<double>* InitComplexFFT<double>(int32_t, void*, void*);
template bool ComplexFFTForward<float>(std::complex<float>*, const ComplexFFTSpec<float>*, void*);
template bool ComplexFFTForward<double>(std::complex<double>*, const ComplexFFTSpec<double>*, void*);
template bool ComplexFFTInverse<float>(std::complex<float>*, const ComplexFFTSpec<float>*, void*);
template bool ComplexFFTInverse<double>(std::complex<double>*, const ComplexFFTSpec<double>*, void*);
