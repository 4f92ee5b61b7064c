// The real transforms of the FFT layer: a radix-4 complex FFT of N/2 points
// in split form, in place, by decimation in frequency forward (natural order
// in, bit-reversed out) and by decimation in time back (bit-reversed in,
// natural out), so that a convolution never reorders its data; the packing
// of a real signal into it; and the product step of a convolution on the
// packed, bit-reversed spectra. One buffer of N/2 complex values serves a
// whole transform and stays in the first-level cache. SSE2 throughout,
// which every x86-64 processor has: the buffers are 64-byte aligned and
// every pass works on groups of four.
#include "dsphost/FFTLayer.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

struct RealFFTPlan {
    // One pass: it splits transforms of `length` points into `radix` of
    // length/radix.
    struct Stage {
        int32_t length;
        int32_t radix;  // 4, or 2 for the outermost pass of an odd order
        // Radix 4 from length 16 on: w^p, w^2p, w^3p for p < length/4, real
        // parts then imaginary parts of each; radix 2: w^p for p < length/2.
        const float* twiddles;
    };

    int32_t order;  // of N
    int32_t half;   // M = N/2, the complex transform's size
    int32_t stageCount;
    Stage stages[kMaxRealFFTOrder];  // outermost first, as the forward transform runs them
    // W_N^k = cos(2 pi k / N) - i sin(2 pi k / N), which join and part the
    // even and odd halves of the signal, at the bit-reversed places of k.
    const float* packRe;
    const float* packIm;
};

namespace {
size_t RoundUp(size_t bytes)
{
    return (bytes + kFFTBufferAlignment - 1) / kFFTBufferAlignment * kFFTBufferAlignment;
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

// The passes of an M-point transform, outermost first, and the twiddle
// floats they need.
int32_t PlanStages(int32_t half, RealFFTPlan::Stage* stages, size_t* floats)
{
    int32_t count = 0;
    *floats = 0;
    int32_t length = half;
    if (Log2(half) % 2 != 0) {
        stages[count++] = {length, 2, nullptr};
        *floats += static_cast<size_t>(length);
        length /= 2;
    }
    for (; length >= 4; length /= 4) {
        stages[count++] = {length, 4, nullptr};
        if (length >= 16)
            *floats += 6 * static_cast<size_t>(length / 4);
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

// a * b, on four complex values at a time.
inline void Multiply(__m128 ar, __m128 ai, __m128 br, __m128 bi, __m128& r, __m128& i)
{
    r = _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
    i = _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(ai, br));
}

// Four complex values each of a radix-4 butterfly's four points.
struct Quad {
    __m128 r[4];
    __m128 i[4];
};

// The four-point transform (e^-i) of a.
inline Quad FourPoint(const Quad& a)
{
    const __m128 t0r = _mm_add_ps(a.r[0], a.r[2]), t0i = _mm_add_ps(a.i[0], a.i[2]);
    const __m128 t1r = _mm_sub_ps(a.r[0], a.r[2]), t1i = _mm_sub_ps(a.i[0], a.i[2]);
    const __m128 t2r = _mm_add_ps(a.r[1], a.r[3]), t2i = _mm_add_ps(a.i[1], a.i[3]);
    // (a1 - a3) * -i
    const __m128 t3r = _mm_sub_ps(a.i[1], a.i[3]), t3i = _mm_sub_ps(a.r[3], a.r[1]);
    Quad y;
    y.r[0] = _mm_add_ps(t0r, t2r);
    y.i[0] = _mm_add_ps(t0i, t2i);
    y.r[1] = _mm_add_ps(t1r, t3r);
    y.i[1] = _mm_add_ps(t1i, t3i);
    y.r[2] = _mm_sub_ps(t0r, t2r);
    y.i[2] = _mm_sub_ps(t0i, t2i);
    y.r[3] = _mm_sub_ps(t1r, t3r);
    y.i[3] = _mm_sub_ps(t1i, t3i);
    return y;
}

// Points 1 to 3 times w^p, w^2p, w^3p of rows p .. p+3.
inline void Twiddle(Quad& q, const float* tw, int32_t m, int32_t p)
{
    for (int j = 1; j < 4; ++j)
        Multiply(q.r[j], q.i[j], _mm_load_ps(tw + (2 * j - 2) * m + p), _mm_load_ps(tw + (2 * j - 1) * m + p),
                 q.r[j], q.i[j]);
}

// A pass's four quarters in bit-reversed order hold the points 0, 2, 1, 3.
constexpr int kQuarterOf[4] = {0, 2, 1, 3};

inline Quad LoadQuarters(SplitComplex d, size_t at, int32_t m, bool bitReversed)
{
    Quad q;
    for (int j = 0; j < 4; ++j) {
        const size_t quarter = at + static_cast<size_t>(m) * (bitReversed ? kQuarterOf[j] : j);
        q.r[j] = _mm_load_ps(d.re + quarter);
        q.i[j] = _mm_load_ps(d.im + quarter);
    }
    return q;
}

inline void StoreQuarters(SplitComplex d, size_t at, int32_t m, const Quad& q, bool bitReversed)
{
    for (int j = 0; j < 4; ++j) {
        const size_t quarter = at + static_cast<size_t>(m) * (bitReversed ? kQuarterOf[j] : j);
        _mm_store_ps(d.re + quarter, q.r[j]);
        _mm_store_ps(d.im + quarter, q.i[j]);
    }
}

// The innermost pass, of four-point transforms on consecutive values: four
// of them at a time, turned so that each vector holds one point of four
// transforms.
void InnermostPass(SplitComplex d, int32_t half, bool forward)
{
    for (int32_t g = 0; g < half; g += 16) {
        Quad q = LoadQuarters(d, static_cast<size_t>(g), 4, false);
        _MM_TRANSPOSE4_PS(q.r[0], q.r[1], q.r[2], q.r[3]);
        _MM_TRANSPOSE4_PS(q.i[0], q.i[1], q.i[2], q.i[3]);
        Quad y = FourPoint(forward ? q : Quad{{q.r[0], q.r[2], q.r[1], q.r[3]}, {q.i[0], q.i[2], q.i[1], q.i[3]}});
        if (forward)
            y = Quad{{y.r[0], y.r[2], y.r[1], y.r[3]}, {y.i[0], y.i[2], y.i[1], y.i[3]}};
        _MM_TRANSPOSE4_PS(y.r[0], y.r[1], y.r[2], y.r[3]);
        _MM_TRANSPOSE4_PS(y.i[0], y.i[1], y.i[2], y.i[3]);
        StoreQuarters(d, static_cast<size_t>(g), 4, y, false);
    }
}

// Radix 4 by decimation in frequency: point j of each four-point transform
// is twiddled by w^jp and goes to the bit-reversed quarter of j.
void ForwardRadixFour(SplitComplex d, int32_t half, int32_t length, const float* tw)
{
    const int32_t m = length / 4;
    for (int32_t g = 0; g < half; g += length)
        for (int32_t p = 0; p < m; p += 4) {
            const size_t at = static_cast<size_t>(g + p);
            Quad y = FourPoint(LoadQuarters(d, at, m, false));
            Twiddle(y, tw, m, p);
            StoreQuarters(d, at, m, y, true);
        }
}

// The same where only rows p < rows of each transform can be non-zero and
// rows <= length / 4: the points beyond the first are zero, so point j is
// the first one times w^jp; rows from `rows` on stay zero.
void ForwardRadixFourSparse(SplitComplex d, int32_t half, int32_t length, int32_t rows, const float* tw)
{
    const int32_t m = length / 4;
    for (int32_t g = 0; g < half; g += length)
        for (int32_t p = 0; p < rows; p += 4) {
            const size_t at = static_cast<size_t>(g + p);
            Quad y;
            for (int j = 0; j < 4; ++j) {
                y.r[j] = _mm_load_ps(d.re + at);
                y.i[j] = _mm_load_ps(d.im + at);
            }
            Twiddle(y, tw, m, p);
            StoreQuarters(d, at, m, y, true);
        }
}

// The outermost pass of an odd order, by decimation in frequency, on input
// whose second half is zero: the first half stays, the second is the first
// times w^p.
void ForwardRadixTwoSparse(SplitComplex d, int32_t half, int32_t rows, const float* tw)
{
    const int32_t m = half / 2;
    for (int32_t p = 0; p < rows; p += 4) {
        __m128 r, i;
        Multiply(_mm_load_ps(d.re + p), _mm_load_ps(d.im + p), _mm_load_ps(tw + p), _mm_load_ps(tw + m + p), r, i);
        _mm_store_ps(d.re + m + p, r);
        _mm_store_ps(d.im + m + p, i);
    }
}

// Radix 4 by decimation in time: the quarters hold the transforms of the
// points 0, 2, 1, 3; each is twiddled by w^jp before the four-point
// transform, whose points go to the quarters in natural order.
void BackwardRadixFour(SplitComplex d, int32_t half, int32_t length, const float* tw)
{
    const int32_t m = length / 4;
    for (int32_t g = 0; g < half; g += length)
        for (int32_t p = 0; p < m; p += 4) {
            const size_t at = static_cast<size_t>(g + p);
            Quad q = LoadQuarters(d, at, m, true);
            Twiddle(q, tw, m, p);
            StoreQuarters(d, at, m, FourPoint(q), false);
        }
}

void BackwardRadixTwo(SplitComplex d, int32_t half, const float* tw)
{
    const int32_t m = half / 2;
    for (int32_t p = 0; p < m; p += 4) {
        const __m128 ar = _mm_load_ps(d.re + p), ai = _mm_load_ps(d.im + p);
        __m128 br, bi;
        Multiply(_mm_load_ps(d.re + m + p), _mm_load_ps(d.im + m + p), _mm_load_ps(tw + p), _mm_load_ps(tw + m + p),
                 br, bi);
        _mm_store_ps(d.re + p, _mm_add_ps(ar, br));
        _mm_store_ps(d.im + p, _mm_add_ps(ai, bi));
        _mm_store_ps(d.re + m + p, _mm_sub_ps(ar, br));
        _mm_store_ps(d.im + m + p, _mm_sub_ps(ai, bi));
    }
}

// The forward transform (e^-i) in place, natural order in, bit-reversed
// out; rows from `rows` on (a multiple of 4) are zero, and passes over
// transforms that hold no more than their first quarter of non-zero rows
// multiply instead of adding.
void ForwardTransform(SplitComplex d, int32_t rows, const RealFFTPlan& plan)
{
    for (int32_t k = 0; k < plan.stageCount; ++k) {
        const RealFFTPlan::Stage& stage = plan.stages[k];
        if (stage.radix == 2) {
            ForwardRadixTwoSparse(d, plan.half, rows, stage.twiddles);
        } else if (stage.length == 4) {
            InnermostPass(d, plan.half, true);
        } else if (rows <= stage.length / 4) {
            ForwardRadixFourSparse(d, plan.half, stage.length, rows, stage.twiddles);
        } else {
            ForwardRadixFour(d, plan.half, stage.length, stage.twiddles);
            rows = plan.half;
        }
    }
}

// The forward transform (e^-i) in place, bit-reversed order in, natural out.
void BackwardOrderTransform(SplitComplex d, const RealFFTPlan& plan)
{
    for (int32_t k = plan.stageCount - 1; k >= 0; --k) {
        const RealFFTPlan::Stage& stage = plan.stages[k];
        if (stage.radix == 2)
            BackwardRadixTwo(d, plan.half, stage.twiddles);
        else if (stage.length == 4)
            InnermostPass(d, plan.half, false);
        else
            BackwardRadixFour(d, plan.half, stage.length, stage.twiddles);
    }
}

// Reverses the four lanes.
inline __m128 Reversed(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// h * x in double precision, stored as floats, on four values.
inline void ProductInDouble(__m128 xr, __m128 xi, __m128 hr, __m128 hi, __m128& yr, __m128& yi)
{
    const __m128d xr0 = _mm_cvtps_pd(xr), xr1 = _mm_cvtps_pd(_mm_movehl_ps(xr, xr));
    const __m128d xi0 = _mm_cvtps_pd(xi), xi1 = _mm_cvtps_pd(_mm_movehl_ps(xi, xi));
    const __m128d hr0 = _mm_cvtps_pd(hr), hr1 = _mm_cvtps_pd(_mm_movehl_ps(hr, hr));
    const __m128d hi0 = _mm_cvtps_pd(hi), hi1 = _mm_cvtps_pd(_mm_movehl_ps(hi, hi));
    const __m128d r0 = _mm_sub_pd(_mm_mul_pd(hr0, xr0), _mm_mul_pd(hi0, xi0));
    const __m128d r1 = _mm_sub_pd(_mm_mul_pd(hr1, xr1), _mm_mul_pd(hi1, xi1));
    const __m128d i0 = _mm_add_pd(_mm_mul_pd(hr0, xi0), _mm_mul_pd(hi0, xr0));
    const __m128d i1 = _mm_add_pd(_mm_mul_pd(hr1, xi1), _mm_mul_pd(hi1, xr1));
    yr = _mm_movelh_ps(_mm_cvtpd_ps(r0), _mm_cvtpd_ps(r1));
    yi = _mm_movelh_ps(_mm_cvtpd_ps(i0), _mm_cvtpd_ps(i1));
}

// Bins k and j = M - k of a packed transform Z of x, turned into bins k and
// j of the packed form of H * X. With E and O the transforms of the even
// and odd samples, Z = E + iO, X[k] = E[k] + W^k O[k] and X[j] = conj(E[k] -
// W^k O[k]); the inverse wants U[k] = Y[k] + conj(Y[j]) + i conj(W^k) (Y[k]
// - conj(Y[j])) and U[j] the same with k and j exchanged. Four bin pairs at
// a time.
struct PackedBins {
    __m128 kr, ki, jr, ji;
};

inline PackedBins MultiplyBins(PackedBins z, __m128 hkr, __m128 hki, __m128 hjr, __m128 hji, __m128 wr, __m128 wi)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 er = _mm_mul_ps(half, _mm_add_ps(z.kr, z.jr));
    const __m128 ei = _mm_mul_ps(half, _mm_sub_ps(z.ki, z.ji));
    const __m128 orr = _mm_mul_ps(half, _mm_add_ps(z.ki, z.ji));
    const __m128 oi = _mm_mul_ps(half, _mm_sub_ps(z.jr, z.kr));
    __m128 tr, ti;
    Multiply(wr, wi, orr, oi, tr, ti);
    __m128 pr, pi, qr, qi;
    ProductInDouble(_mm_add_ps(er, tr), _mm_add_ps(ei, ti), hkr, hki, pr, pi);
    ProductInDouble(_mm_sub_ps(er, tr), _mm_sub_ps(ti, ei), hjr, hji, qr, qi);
    const __m128 fer = _mm_add_ps(pr, qr), fei = _mm_sub_ps(pi, qi);
    const __m128 dr = _mm_sub_ps(pr, qr), di = _mm_add_ps(pi, qi);
    // D * conj(W)
    const __m128 forr = _mm_add_ps(_mm_mul_ps(dr, wr), _mm_mul_ps(di, wi));
    const __m128 foi = _mm_sub_ps(_mm_mul_ps(di, wr), _mm_mul_ps(dr, wi));
    return {_mm_sub_ps(fer, foi), _mm_add_ps(fei, forr), _mm_add_ps(fer, foi), _mm_sub_ps(forr, fei)};
}

// The bins at place p and at their partner's places (zj in Z, hj in H),
// one pair in lane 0: the places of bins 0 (whose partner M is bin 0 of Z
// and bin M of H) and M/2 (its own partner), and the pairs that fill no
// group of four. The partner is stored only when asked.
void MultiplyBinPair(SplitComplex z, int32_t p, int32_t zj, int32_t hj, const float* hRe, const float* hIm,
                     const RealFFTPlan& plan, bool storePartner)
{
    const PackedBins in = {_mm_set1_ps(z.re[p]), _mm_set1_ps(z.im[p]), _mm_set1_ps(z.re[zj]), _mm_set1_ps(z.im[zj])};
    const PackedBins out = MultiplyBins(in, _mm_set1_ps(hRe[p]), _mm_set1_ps(hIm[p]), _mm_set1_ps(hRe[hj]),
                                        _mm_set1_ps(hIm[hj]), _mm_set1_ps(plan.packRe[p]),
                                        _mm_set1_ps(plan.packIm[p]));
    z.re[p] = _mm_cvtss_f32(out.kr);
    z.im[p] = _mm_cvtss_f32(out.ki);
    if (storePartner) {
        z.re[zj] = _mm_cvtss_f32(out.jr);
        z.im[zj] = _mm_cvtss_f32(out.ji);
    }
}
}  // namespace

bool GetRealFFTSizes(int32_t order, FFTBufferSizes* sizes)
{
    if (sizes == nullptr || !OrderInRange(order))
        return false;
    const int32_t half = 1 << (order - 1);
    sizes->specBytes = RoundUp(sizeof(RealFFTPlan)) + RoundUp(sizeof(float) * StageTwiddleFloats(half)) +
                       2 * RoundUp(sizeof(float) * static_cast<size_t>(half));
    sizes->initBytes = 0;
    sizes->workBytes = sizeof(float) * 4 * static_cast<size_t>(half);
    return true;
}

RealFFTPlan* InitRealFFT(int32_t order, void* planBuffer)
{
    if (planBuffer == nullptr || !OrderInRange(order))
        return nullptr;
    const int32_t n = 1 << order;
    const int32_t half = n / 2;
    auto* bytes = static_cast<uint8_t*>(planBuffer);
    auto* plan = new (bytes) RealFFTPlan{};
    plan->order = order;
    plan->half = half;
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
            tw += stage.length;
        } else if (stage.length >= 16) {
            const int32_t m = stage.length / 4;
            stage.twiddles = tw;
            for (int j = 1; j < 4; ++j)
                for (int32_t p = 0; p < m; ++p) {
                    const double angle = 2.0 * std::numbers::pi * j * p / stage.length;
                    tw[(2 * j - 2) * m + p] = static_cast<float>(std::cos(angle));
                    tw[(2 * j - 1) * m + p] = static_cast<float>(-std::sin(angle));
                }
            tw += 6 * m;
        }
    }

    uint8_t* pack = bytes + RoundUp(sizeof(RealFFTPlan)) + RoundUp(sizeof(float) * twiddleFloats);
    auto* packRe = reinterpret_cast<float*>(pack);
    auto* packIm = reinterpret_cast<float*>(pack + RoundUp(sizeof(float) * static_cast<size_t>(half)));
    const int32_t bits = order - 1;
    for (int32_t p = 0; p < half; ++p) {
        const double angle = 2.0 * std::numbers::pi * BitReversed(static_cast<uint32_t>(p), bits) / n;
        packRe[p] = static_cast<float>(std::cos(angle));
        packIm[p] = static_cast<float>(-std::sin(angle));
    }
    plan->packRe = packRe;
    plan->packIm = packIm;
    return plan;
}

void RealFFTPackSpectrum(const std::complex<float>* spectrum, float scale, float* re, float* im,
                         const RealFFTPlan& plan)
{
    const int32_t bits = plan.order - 1;
    for (int32_t p = 0; p < plan.half; ++p) {
        const std::complex<float> h = spectrum[BitReversed(static_cast<uint32_t>(p), bits)];
        re[p] = h.real() * scale;
        im[p] = h.imag() * scale;
    }
    re[plan.half] = spectrum[plan.half].real() * scale;
    im[plan.half] = spectrum[plan.half].imag() * scale;
}

SplitComplex RealFFTForwardPacked(const float* x, int32_t count, const RealFFTPlan& plan, float* work)
{
    const int32_t half = plan.half;
    const SplitComplex z = {work, work + half};
    const int32_t pairs = count / 2;
    int32_t n = 0;
    for (; n + 4 <= pairs; n += 4) {
        const __m128 v0 = _mm_loadu_ps(x + 2 * n);
        const __m128 v1 = _mm_loadu_ps(x + 2 * n + 4);
        _mm_store_ps(z.re + n, _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_store_ps(z.im + n, _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; n < pairs; ++n) {
        z.re[n] = x[2 * n];
        z.im[n] = x[2 * n + 1];
    }
    if (count % 2 != 0) {
        z.re[n] = x[count - 1];
        z.im[n] = 0.0f;
        ++n;
    }
    // The zero padding, which the sparse passes rely on.
    std::memset(z.re + n, 0, sizeof(float) * static_cast<size_t>(half - n));
    std::memset(z.im + n, 0, sizeof(float) * static_cast<size_t>(half - n));
    ForwardTransform(z, (n + 3) / 4 * 4, plan);
    return z;
}

void RealFFTMultiplyPacked(SplitComplex z, const float* hRe, const float* hIm, const RealFFTPlan& plan)
{
    const int32_t half = plan.half;
    // In bit-reversed order bin 0 is at place 0, bin M/2 at place 1, and the
    // other bins of the places b .. 2b-1 (b a power of two) pair up from both
    // ends of that range.
    MultiplyBinPair(z, 0, 0, half, hRe, hIm, plan, false);
    MultiplyBinPair(z, 1, 1, 1, hRe, hIm, plan, false);
    for (int32_t b = 2; b < 8 && b < half; b *= 2)
        for (int32_t p = b; p < b + b / 2; ++p)
            MultiplyBinPair(z, p, 3 * b - 1 - p, 3 * b - 1 - p, hRe, hIm, plan, true);
    for (int32_t b = 8; b < half; b *= 2)
        for (int32_t p = b; p < b + b / 2; p += 4) {
            const int32_t j = 3 * b - 4 - p;  // partners j .. j+3 of p+3 .. p
            const PackedBins in = {_mm_load_ps(z.re + p), _mm_load_ps(z.im + p), Reversed(_mm_load_ps(z.re + j)),
                                   Reversed(_mm_load_ps(z.im + j))};
            const PackedBins out =
                MultiplyBins(in, _mm_load_ps(hRe + p), _mm_load_ps(hIm + p), Reversed(_mm_loadu_ps(hRe + j)),
                             Reversed(_mm_loadu_ps(hIm + j)), _mm_load_ps(plan.packRe + p),
                             _mm_load_ps(plan.packIm + p));
            _mm_store_ps(z.re + p, out.kr);
            _mm_store_ps(z.im + p, out.ki);
            _mm_store_ps(z.re + j, Reversed(out.jr));
            _mm_store_ps(z.im + j, Reversed(out.ji));
        }
}

const float* RealFFTInversePacked(SplitComplex packed, int32_t count, const RealFFTPlan& plan, float* work)
{
    const int32_t half = plan.half;
    // The forward transform of the spectrum with its halves exchanged is the
    // inverse with its halves exchanged: the arrays end up holding their own
    // parts again.
    BackwardOrderTransform({packed.im, packed.re}, plan);
    const float* uRe = packed.re;
    const float* uIm = packed.im;
    float* y = work + 2 * static_cast<size_t>(half);
    const int32_t pairs = (count + 1) / 2;
    int32_t n = 0;
    for (; n + 4 <= pairs; n += 4) {
        const __m128 r = _mm_load_ps(uRe + n), i = _mm_load_ps(uIm + n);
        _mm_store_ps(y + 2 * n, _mm_unpacklo_ps(r, i));
        _mm_store_ps(y + 2 * n + 4, _mm_unpackhi_ps(r, i));
    }
    for (; n < pairs; ++n) {
        y[2 * n] = uRe[n];
        y[2 * n + 1] = uIm[n];
    }
    return y;
}
