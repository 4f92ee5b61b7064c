// The real transforms of the FFT layer: the plan (the passes of the N/2-point
// complex transform with their twiddles, and the vector unit whose kernels
// run the per-block steps, RealFFTPasses.h), the packing of a filter for the
// product step, and the calls into the kernels. One buffer of N/2 complex
// values serves a whole transform and stays in the first-level cache.
#include "dsphost/FFTLayer.h"

#include "dsphost/CpuFeatures.h"
#include "dsphost/RealFFTPlan.h"

#include <cmath>
#include <complex>
#include <new>
#include <numbers>

namespace {
// Floats of 64 bytes: every table and array starts on a boundary of them.
constexpr size_t kAlignedFloats = kFFTBufferAlignment / sizeof(float);

size_t RoundUp(size_t bytes)
{
    return (bytes + kFFTBufferAlignment - 1) / kFFTBufferAlignment * kFFTBufferAlignment;
}

size_t RoundUpFloats(size_t floats)
{
    return (floats + kAlignedFloats - 1) / kAlignedFloats * kAlignedFloats;
}

bool OrderInRange(int32_t order)
{
    return order >= kMinRealFFTOrder && order <= kMaxRealFFTOrder;
}

int32_t Log2(int32_t value)
{
    int32_t bits = 0;
    while ((int32_t{1} << bits) < value)
        ++bits;
    return bits;
}

// The twiddle floats of one pass, rounded so that the next pass's start
// aligned too.
size_t StageFloats(const RealFFTPlan::Stage& stage)
{
    if (stage.radix == 2)
        return RoundUpFloats(static_cast<size_t>(stage.length));
    return stage.length >= 16 ? RoundUpFloats(6 * static_cast<size_t>(stage.length / 4)) : 0;
}

// The passes of an M-point transform, outermost first, and the twiddle
// floats they need.
int32_t PlanStages(int32_t half, RealFFTPlan::Stage* stages, size_t* floats)
{
    int32_t count = 0;
    *floats = 0;
    int32_t length = half;
    if (Log2(half) % 2 != 0) {
        stages[count] = {length, 2, nullptr};
        *floats += StageFloats(stages[count++]);
        length /= 2;
    }
    for (; length >= 4; length /= 4) {
        stages[count] = {length, 4, nullptr};
        *floats += StageFloats(stages[count++]);
    }
    return count;
}

size_t StageTwiddleFloats(int32_t half)
{
    RealFFTPlan::Stage stages[kMaxRealFFTOrder];
    size_t floats = 0;
    PlanStages(half, stages, &floats);
    return floats;
}

uint32_t BitReversed(uint32_t value, int32_t bits)
{
    uint32_t r = 0;
    for (int32_t b = 0; b < bits; ++b)
        r |= ((value >> b) & 1u) << (bits - 1 - b);
    return r;
}

size_t FilterStride(int32_t half)
{
    return RoundUpFloats(static_cast<size_t>(half / 2) + 1);
}

bool HasAvx2()
{
    return CpuHasAvx2() && CpuHasFma();
}

// The coefficients of the bin pair k, M - k (RealFFTPlan.h), from the
// filter spectrum times `scale`, in double precision. With A = H[k], B =
// conj(H[M - k]) and W^k = c + i s (W = e^(-2 pi i / N)): G11 = (1 + s) A +
// (1 - s) B, G12 = i c (A - B), G22 = (1 - s) A + (1 + s) B. They join the
// parting of the packed transform into the spectra of the even and odd
// samples, the product with H, and the packing of the result for the inverse.
void PackBinPair(const std::complex<float>* spectrum, double scale, int32_t k, int32_t half, float* filter,
                 size_t stride, size_t slot)
{
    const double angle = std::numbers::pi * k / half;
    const double c = std::cos(angle), s = -std::sin(angle);
    const std::complex<double> a = std::complex<double>(spectrum[k]) * scale;
    const std::complex<double> b = std::conj(std::complex<double>(spectrum[half - k])) * scale;
    const std::complex<double> g[] = {(1.0 + s) * a + (1.0 - s) * b, std::complex<double>(0.0, c) * (a - b),
                                      (1.0 - s) * a + (1.0 + s) * b};
    for (int n = 0; n < 3; ++n) {
        filter[(2 * n) * stride + slot] = static_cast<float>(g[n].real());
        filter[(2 * n + 1) * stride + slot] = static_cast<float>(g[n].imag());
    }
}
}  // namespace

RealFFTUnit WidestRealFFTUnit()
{
    return HasAvx2() ? RealFFTUnit::kAvx2 : RealFFTUnit::kSse2;
}

bool GetRealFFTSizes(int32_t order, FFTBufferSizes* sizes)
{
    if (sizes == nullptr || !OrderInRange(order))
        return false;
    const int32_t half = 1 << (order - 1);
    sizes->specBytes = RoundUp(sizeof(RealFFTPlan)) + sizeof(float) * StageTwiddleFloats(half);
    sizes->initBytes = 0;
    sizes->workBytes = sizeof(float) * 4 * static_cast<size_t>(half);
    return true;
}

RealFFTPlan* InitRealFFT(int32_t order, void* planBuffer, RealFFTUnit unit)
{
    if (planBuffer == nullptr || !OrderInRange(order) || (unit == RealFFTUnit::kAvx2 && !HasAvx2()))
        return nullptr;
    const int32_t n = 1 << order;
    const int32_t half = n / 2;
    auto* bytes = static_cast<uint8_t*>(planBuffer);
    auto* plan = new (bytes) RealFFTPlan{};
    plan->order = order;
    plan->half = half;
    plan->kernels = unit == RealFFTUnit::kAvx2 ? &kRealFFTKernelsAvx2 : &kRealFFTKernelsSse2;
    plan->filterStride = FilterStride(half);
    size_t twiddleFloats = 0;
    plan->stageCount = PlanStages(half, plan->stages, &twiddleFloats);

    // Each twiddle straight from its angle, in double: no error builds up
    // along a table.
    auto* tw = reinterpret_cast<float*>(bytes + RoundUp(sizeof(RealFFTPlan)));
    for (int32_t k = 0; k < plan->stageCount; ++k) {
        RealFFTPlan::Stage& stage = plan->stages[k];
        if (stage.radix == 2) {
            stage.twiddles = tw;
            for (int32_t p = 0; p < stage.length / 2; ++p) {
                const double angle = 2.0 * std::numbers::pi * p / stage.length;
                tw[p] = static_cast<float>(std::cos(angle));
                tw[stage.length / 2 + p] = static_cast<float>(-std::sin(angle));
            }
        } else if (stage.length >= 16) {
            const int32_t m = stage.length / 4;
            stage.twiddles = tw;
            for (int j = 1; j < 4; ++j)
                for (int32_t p = 0; p < m; ++p) {
                    const double angle = 2.0 * std::numbers::pi * j * p / stage.length;
                    tw[(2 * j - 2) * m + p] = static_cast<float>(std::cos(angle));
                    tw[(2 * j - 1) * m + p] = static_cast<float>(-std::sin(angle));
                }
        }
        tw += StageFloats(stage);
    }
    return plan;
}

size_t RealFFTFilterFloats(const RealFFTPlan& plan)
{
    return kFilterArrays * plan.filterStride;
}

void RealFFTPackFilter(const std::complex<float>* spectrum, float scale, float* filter, const RealFFTPlan& plan)
{
    const int32_t half = plan.half;
    const int32_t bits = plan.order - 1;
    const size_t stride = plan.filterStride;
    PackBinPair(spectrum, scale, 0, half, filter, stride, 0);
    PackBinPair(spectrum, scale, half / 2, half, filter, stride, static_cast<size_t>(half / 2));
    for (int32_t c = 2; c < half; c *= 2)
        for (int32_t p = c; p < c + c / 2; ++p)
            PackBinPair(spectrum, scale, static_cast<int32_t>(BitReversed(static_cast<uint32_t>(p), bits)), half,
                        filter, stride, static_cast<size_t>(p - c / 2));
}

SplitComplex RealFFTForwardPacked(const float* x, int32_t count, const RealFFTPlan& plan, float* work)
{
    return plan.kernels->forward(x, count, plan, work);
}

void RealFFTMultiplyPacked(SplitComplex packed, const float* filter, const RealFFTPlan& plan)
{
    plan.kernels->multiply(packed, filter, plan);
}

const float* RealFFTInversePacked(SplitComplex packed, int32_t count, const RealFFTPlan& plan, float* work)
{
    return plan.kernels->inverse(packed, count, plan, work);
}
