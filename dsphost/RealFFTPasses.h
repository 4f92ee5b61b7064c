// The per-block steps of the real transforms, written once for a vector unit
// U and compiled by each kernel file for its own instruction set: a radix-4
// complex FFT of M = N/2 points in split form, in place, by decimation in
// frequency forward (natural order in, bit-reversed out) and by decimation
// in time back (bit-reversed in, natural out), so that a convolution never
// reorders its data; the packing of a real signal into it; and the product
// step of a convolution on the packed, bit-reversed spectra.
//
// A unit gives its vector type V of kLanes floats with loads, stores and
// arithmetic, a 4 x 4 transpose within each group of four lanes, the
// (de)interleaving of pairs, and the same arithmetic on the double-precision
// halves of a vector, and a load that repeats four floats across the
// vector. Narrower is a unit of four lanes for transforms too short to fill
// wider vectors; a unit of more lanes also joins the low halves and the high
// halves of two vectors.
//
// Everything here has internal linkage on purpose: a function shared between
// the kernel files could hand the SSE2 path code built for AVX2. Include it
// only from a kernel file, after the standard headers.
#pragma once

#include "dsphost/RealFFTPlan.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// SSE2, which every x86-64 processor has.
struct FourLanes {
    using V = __m128;
    using D = __m128d;
    using Narrower = FourLanes;
    static constexpr int32_t kLanes = 4;

    static V Load(const float* p) { return _mm_load_ps(p); }
    static V LoadUnaligned(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V v) { _mm_store_ps(p, v); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V MulAdd(V a, V b, V c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static V MulSub(V a, V b, V c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
    static V Reverse(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
    static void Transpose(V& a, V& b, V& c, V& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
    static V LoadRepeated(const float* p) { return _mm_load_ps(p); }
    // Pairs (x0, x1), (x2, x3), ... of lo then hi into their first and second values.
    static void Deinterleave(V lo, V hi, V& first, V& second)
    {
        first = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        second = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void Interleave(V first, V second, V& lo, V& hi)
    {
        lo = _mm_unpacklo_ps(first, second);
        hi = _mm_unpackhi_ps(first, second);
    }

    // Half a vector of floats, kLanes / 2 from p, in double precision (the
    // 64-bit moves go through __m128i, which may alias the floats).
    static D LoadWide(const float* p)
    {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static D LoadWideReversed(const float* p) { return Reverse(LoadWide(p)); }
    static void StoreNarrow(float* p, D v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    static void StoreNarrowReversed(float* p, D v) { StoreNarrow(p, Reverse(v)); }
    static D Reverse(D v) { return _mm_shuffle_pd(v, v, 1); }
    static D Splat(double x) { return _mm_set1_pd(x); }
    static double First(D v) { return _mm_cvtsd_f64(v); }
    static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D MulAdd(D a, D b, D c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
    static D MulSub(D a, D b, D c) { return _mm_sub_pd(_mm_mul_pd(a, b), c); }
    static D NegMulAdd(D a, D b, D c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
};

// a * b on kLanes complex values.
template <class U>
inline void Multiply(typename U::V ar, typename U::V ai, typename U::V br, typename U::V bi, typename U::V& r,
                     typename U::V& i)
{
    const typename U::V aibi = U::Mul(ai, bi), aibr = U::Mul(ai, br);
    r = U::MulSub(ar, br, aibi);
    i = U::MulAdd(ar, bi, aibr);
}

// kLanes complex values each of a radix-4 butterfly's four points.
template <class U>
struct Quad {
    typename U::V r[4];
    typename U::V i[4];
};

// The four-point transform (e^-i) of a.
template <class U>
inline Quad<U> FourPoint(const Quad<U>& a)
{
    const typename U::V t0r = U::Add(a.r[0], a.r[2]), t0i = U::Add(a.i[0], a.i[2]);
    const typename U::V t1r = U::Sub(a.r[0], a.r[2]), t1i = U::Sub(a.i[0], a.i[2]);
    const typename U::V t2r = U::Add(a.r[1], a.r[3]), t2i = U::Add(a.i[1], a.i[3]);
    // (a1 - a3) * -i
    const typename U::V t3r = U::Sub(a.i[1], a.i[3]), t3i = U::Sub(a.r[3], a.r[1]);
    Quad<U> y;
    y.r[0] = U::Add(t0r, t2r);
    y.i[0] = U::Add(t0i, t2i);
    y.r[1] = U::Add(t1r, t3r);
    y.i[1] = U::Add(t1i, t3i);
    y.r[2] = U::Sub(t0r, t2r);
    y.i[2] = U::Sub(t0i, t2i);
    y.r[3] = U::Sub(t1r, t3r);
    y.i[3] = U::Sub(t1i, t3i);
    return y;
}

// Points 1 to 3 times w^p, w^2p, w^3p of the rows from p on.
template <class U>
inline void Twiddle(Quad<U>& q, const float* tw, int32_t m, int32_t p)
{
    for (int j = 1; j < 4; ++j)
        Multiply<U>(q.r[j], q.i[j], U::Load(tw + (2 * j - 2) * m + p), U::Load(tw + (2 * j - 1) * m + p), q.r[j],
                    q.i[j]);
}

// A pass's four quarters in bit-reversed order hold the points 0, 2, 1, 3.
constexpr int kQuarterOf[4] = {0, 2, 1, 3};

template <class U>
inline Quad<U> InBitReversedOrder(const Quad<U>& q)
{
    return {{q.r[0], q.r[2], q.r[1], q.r[3]}, {q.i[0], q.i[2], q.i[1], q.i[3]}};
}

template <class U>
inline Quad<U> LoadQuarters(SplitComplex d, size_t at, int32_t m, bool bitReversed)
{
    Quad<U> q;
    for (int j = 0; j < 4; ++j) {
        const size_t quarter = at + static_cast<size_t>(m) * (bitReversed ? kQuarterOf[j] : j);
        q.r[j] = U::Load(d.re + quarter);
        q.i[j] = U::Load(d.im + quarter);
    }
    return q;
}

template <class U>
inline void StoreQuarters(SplitComplex d, size_t at, int32_t m, const Quad<U>& q, bool bitReversed)
{
    for (int j = 0; j < 4; ++j) {
        const size_t quarter = at + static_cast<size_t>(m) * (bitReversed ? kQuarterOf[j] : j);
        U::Store(d.re + quarter, q.r[j]);
        U::Store(d.im + quarter, q.i[j]);
    }
}

// Radix 4. Forward by decimation in frequency: point j of each four-point
// transform is twiddled by w^jp and goes to the bit-reversed quarter of j.
// Back by decimation in time: the quarters hold the transforms of the points
// 0, 2, 1, 3; each is twiddled by w^jp before the four-point transform,
// whose points go to the quarters in natural order.
template <class U, bool kForward>
void RadixFourPass(SplitComplex d, int32_t half, int32_t length, const float* tw)
{
    const int32_t m = length / 4;
    for (int32_t g = 0; g < half; g += length)
        for (int32_t p = 0; p < m; p += U::kLanes) {
            const size_t at = static_cast<size_t>(g + p);
            Quad<U> q = LoadQuarters<U>(d, at, m, !kForward);
            if constexpr (kForward) {
                q = FourPoint<U>(q);
                Twiddle<U>(q, tw, m, p);
            } else {
                Twiddle<U>(q, tw, m, p);
                q = FourPoint<U>(q);
            }
            StoreQuarters<U>(d, at, m, q, kForward);
        }
}

// The forward pass where only rows p < rows of each transform can be
// non-zero and rows <= length / 4: the points beyond the first are zero, so
// point j is the first one times w^jp; rows from `rows` on stay zero.
template <class U>
void ForwardRadixFourSparse(SplitComplex d, int32_t half, int32_t length, int32_t rows, const float* tw)
{
    const int32_t m = length / 4;
    for (int32_t g = 0; g < half; g += length)
        for (int32_t p = 0; p < rows; p += U::kLanes) {
            const size_t at = static_cast<size_t>(g + p);
            Quad<U> y;
            for (int j = 0; j < 4; ++j) {
                y.r[j] = U::Load(d.re + at);
                y.i[j] = U::Load(d.im + at);
            }
            Twiddle<U>(y, tw, m, p);
            StoreQuarters<U>(d, at, m, y, true);
        }
}

// The outermost pass of an odd order, by decimation in frequency, on input
// whose second half is zero: the first half stays, the second is the first
// times w^p.
template <class U>
void ForwardRadixTwoSparse(SplitComplex d, int32_t half, int32_t rows, const float* tw)
{
    const int32_t m = half / 2;
    for (int32_t p = 0; p < rows; p += U::kLanes) {
        typename U::V r, i;
        Multiply<U>(U::Load(d.re + p), U::Load(d.im + p), U::Load(tw + p), U::Load(tw + m + p), r, i);
        U::Store(d.re + m + p, r);
        U::Store(d.im + m + p, i);
    }
}

template <class U>
void BackwardRadixTwo(SplitComplex d, int32_t half, const float* tw)
{
    const int32_t m = half / 2;
    for (int32_t p = 0; p < m; p += U::kLanes) {
        const typename U::V ar = U::Load(d.re + p), ai = U::Load(d.im + p);
        typename U::V br, bi;
        Multiply<U>(U::Load(d.re + m + p), U::Load(d.im + m + p), U::Load(tw + p), U::Load(tw + m + p), br, bi);
        U::Store(d.re + p, U::Add(ar, br));
        U::Store(d.im + p, U::Add(ai, bi));
        U::Store(d.re + m + p, U::Sub(ar, br));
        U::Store(d.im + m + p, U::Sub(ai, bi));
    }
}

// The four-point transforms of consecutive values in v (as loaded, kLanes
// values a vector), turned within each group of four lanes so that each
// vector holds one point of kLanes transforms, and turned back.
template <class U>
inline void InnermostStep(Quad<U>& v, bool forward)
{
    U::Transpose(v.r[0], v.r[1], v.r[2], v.r[3]);
    U::Transpose(v.i[0], v.i[1], v.i[2], v.i[3]);
    v = forward ? InBitReversedOrder<U>(FourPoint<U>(v)) : FourPoint<U>(InBitReversedOrder<U>(v));
    U::Transpose(v.r[0], v.r[1], v.r[2], v.r[3]);
    U::Transpose(v.i[0], v.i[1], v.i[2], v.i[3]);
}

// 4 x kLanes consecutive values as loaded, turned into the quarters of the
// 16-point transforms they hold (QuartersOf) and back (RowsOf): with four
// lanes a vector is a quarter of one; with eight, quarter n of two side by
// side. The pairs of vectors whose low and high halves make up the other
// form's pair, as loaded and as quarters:
constexpr int kRowPairs[2][2] = {{0, 2}, {1, 3}};
constexpr int kQuarterPairs[2][2] = {{0, 1}, {2, 3}};

template <class U>
inline Quad<U> Regrouped(const Quad<U>& in, const int (&from)[2][2], const int (&to)[2][2])
{
    if constexpr (U::kLanes == 4) {
        return in;
    } else {
        Quad<U> out;
        for (int n = 0; n < 2; ++n) {
            const int a = from[n][0], b = from[n][1], low = to[n][0], high = to[n][1];
            out.r[low] = U::LowHalves(in.r[a], in.r[b]);
            out.r[high] = U::HighHalves(in.r[a], in.r[b]);
            out.i[low] = U::LowHalves(in.i[a], in.i[b]);
            out.i[high] = U::HighHalves(in.i[a], in.i[b]);
        }
        return out;
    }
}

template <class U>
inline Quad<U> QuartersOf(const Quad<U>& v)
{
    return Regrouped<U>(v, kRowPairs, kQuarterPairs);
}

template <class U>
inline Quad<U> RowsOf(const Quad<U>& q)
{
    return Regrouped<U>(q, kQuarterPairs, kRowPairs);
}

// Twiddle for the rows of 16-point transforms as QuartersOf lays them out.
template <class U>
inline void TwiddleSixteen(Quad<U>& q, const float* tw)
{
    for (int j = 1; j < 4; ++j)
        Multiply<U>(q.r[j], q.i[j], U::LoadRepeated(tw + (2 * j - 2) * 4), U::LoadRepeated(tw + (2 * j - 1) * 4),
                    q.r[j], q.i[j]);
}

// The last two passes of every transform, over transforms of 16 and of 4
// points, in one sweep: 4 x kLanes values at a time stay in registers
// between them.
template <class U>
void LastTwoPasses(SplitComplex d, int32_t half, const float* tw16, bool forward)
{
    if constexpr (U::kLanes > 4) {
        if (half < 4 * U::kLanes) {
            LastTwoPasses<typename U::Narrower>(d, half, tw16, forward);
            return;
        }
    }
    for (int32_t g = 0; g < half; g += 4 * U::kLanes) {
        Quad<U> v = LoadQuarters<U>(d, static_cast<size_t>(g), U::kLanes, false);
        if (forward) {
            Quad<U> y = FourPoint<U>(QuartersOf<U>(v));
            TwiddleSixteen<U>(y, tw16);
            v = RowsOf<U>(InBitReversedOrder<U>(y));
            InnermostStep<U>(v, true);
        } else {
            InnermostStep<U>(v, false);
            Quad<U> q = InBitReversedOrder<U>(QuartersOf<U>(v));
            TwiddleSixteen<U>(q, tw16);
            v = RowsOf<U>(FourPoint<U>(q));
        }
        StoreQuarters<U>(d, static_cast<size_t>(g), U::kLanes, v, false);
    }
}

// The forward transform (e^-i) in place, natural order in, bit-reversed
// out; rows from `rows` on (a multiple of kLanes) are zero, and passes over
// transforms that hold no more than their first quarter of non-zero rows
// multiply instead of adding. The passes before the last two are over
// transforms of 32 points and more, whose rows fill the vectors.
template <class U>
void ForwardTransform(SplitComplex d, int32_t rows, const RealFFTPlan& plan)
{
    const int32_t last = plan.stageCount - 2;
    for (int32_t k = 0; k < last; ++k) {
        const RealFFTPlan::Stage& stage = plan.stages[k];
        if (stage.radix == 2) {
            ForwardRadixTwoSparse<U>(d, plan.half, rows, stage.twiddles);
        } else if (rows <= stage.length / 4) {
            ForwardRadixFourSparse<U>(d, plan.half, stage.length, rows, stage.twiddles);
        } else {
            RadixFourPass<U, true>(d, plan.half, stage.length, stage.twiddles);
            rows = plan.half;
        }
    }
    LastTwoPasses<U>(d, plan.half, plan.stages[last].twiddles, true);
}

// The forward transform (e^-i) in place, bit-reversed order in, natural out.
template <class U>
void BackwardOrderTransform(SplitComplex d, const RealFFTPlan& plan)
{
    const int32_t last = plan.stageCount - 2;
    LastTwoPasses<U>(d, plan.half, plan.stages[last].twiddles, false);
    for (int32_t k = last - 1; k >= 0; --k) {
        const RealFFTPlan::Stage& stage = plan.stages[k];
        if (stage.radix == 2)
            BackwardRadixTwo<U>(d, plan.half, stage.twiddles);
        else
            RadixFourPass<U, false>(d, plan.half, stage.length, stage.twiddles);
    }
}

template <class U>
SplitComplex ForwardPacked(const float* x, int32_t count, const RealFFTPlan& plan, float* work)
{
    const int32_t half = plan.half;
    const SplitComplex z = {work, work + half};
    const int32_t pairs = count / 2;
    int32_t n = 0;
    for (; n + U::kLanes <= pairs; n += U::kLanes) {
        typename U::V even, odd;
        U::Deinterleave(U::LoadUnaligned(x + 2 * n), U::LoadUnaligned(x + 2 * n + U::kLanes), even, odd);
        U::Store(z.re + n, even);
        U::Store(z.im + n, odd);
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
    ForwardTransform<U>(z, (n + U::kLanes - 1) / U::kLanes * U::kLanes, plan);
    return z;
}

// The packed product on the bin pairs of one double-precision vector: x
// holds Z[k] (real, imaginary) and Z[M - k], g the filter's coefficients;
// y takes U[k] and U[M - k] in the same order.
template <class U>
inline void MultiplyBins(const typename U::D (&x)[4], const typename U::D (&g)[kFilterArrays], typename U::D (&y)[4])
{
    const typename U::D ar = x[0], ai = x[1], zr = x[2], zi = x[3];
    // U[k] = G11 a + G12 conj(Z[M - k])
    y[0] = U::MulAdd(g[kG12Im], zi, U::MulAdd(g[kG12Re], zr, U::MulSub(g[kG11Re], ar, U::Mul(g[kG11Im], ai))));
    y[1] = U::MulAdd(g[kG12Im], zr, U::NegMulAdd(g[kG12Re], zi, U::MulAdd(g[kG11Re], ai, U::Mul(g[kG11Im], ar))));
    // U[M - k] = conj(G22 conj(Z[M - k]) - G12 a)
    y[2] = U::MulAdd(g[kG12Im], ai, U::NegMulAdd(g[kG12Re], ar, U::MulAdd(g[kG22Re], zr, U::Mul(g[kG22Im], zi))));
    y[3] = U::MulAdd(g[kG12Im], ar, U::MulAdd(g[kG12Re], ai, U::MulSub(g[kG22Re], zi, U::Mul(g[kG22Im], zr))));
}

// One bin pair, in lane 0: the place p, its partner's place j and the
// filter slot q. The partner is stored only when asked (places 0 and 1 have
// no other).
template <class U>
void MultiplyBinPair(SplitComplex z, int32_t p, int32_t j, int32_t q, const float* filter, size_t stride,
                     bool storePartner)
{
    const typename U::D x[4] = {U::Splat(double{z.re[p]}), U::Splat(double{z.im[p]}), U::Splat(double{z.re[j]}),
                                U::Splat(double{z.im[j]})};
    typename U::D g[kFilterArrays], y[4];
    for (int k = 0; k < kFilterArrays; ++k)
        g[k] = U::Splat(double{filter[k * stride + static_cast<size_t>(q)]});
    MultiplyBins<U>(x, g, y);
    z.re[p] = static_cast<float>(U::First(y[0]));
    z.im[p] = static_cast<float>(U::First(y[1]));
    if (storePartner) {
        z.re[j] = static_cast<float>(U::First(y[2]));
        z.im[j] = static_cast<float>(U::First(y[3]));
    }
}

template <class U>
void MultiplyPacked(SplitComplex z, const float* filter, const RealFFTPlan& plan)
{
    constexpr int32_t kHalf = U::kLanes / 2;
    const int32_t half = plan.half;
    const size_t stride = plan.filterStride;
    // In bit-reversed order bin 0 is at place 0, bin M/2 at place 1, and the
    // other bins of the places c .. 2c-1 (c a power of two) pair up from both
    // ends of that range.
    MultiplyBinPair<U>(z, 0, 0, 0, filter, stride, false);
    MultiplyBinPair<U>(z, 1, 1, half / 2, filter, stride, false);
    for (int32_t c = 2; c < half; c *= 2) {
        if (c / 2 < U::kLanes) {
            for (int32_t p = c; p < c + c / 2; ++p)
                MultiplyBinPair<U>(z, p, 3 * c - 1 - p, p - c / 2, filter, stride, true);
            continue;
        }
        // The places p .. p + kLanes - 1 with their partners, from j + kLanes
        // - 1 down to j, in halves of a vector widened to double precision.
        for (int32_t p = c; p < c + c / 2; p += U::kLanes) {
            const int32_t j = 3 * c - U::kLanes - p;
            const float* slot = filter + (p - c / 2);
            for (int32_t h = 0; h < U::kLanes; h += kHalf) {
                const int32_t at = p + h, partner = j + kHalf - h;
                const typename U::D x[4] = {U::LoadWide(z.re + at), U::LoadWide(z.im + at),
                                            U::LoadWideReversed(z.re + partner),
                                            U::LoadWideReversed(z.im + partner)};
                typename U::D g[kFilterArrays], y[4];
                for (int k = 0; k < kFilterArrays; ++k)
                    g[k] = U::LoadWide(slot + k * stride + h);
                MultiplyBins<U>(x, g, y);
                U::StoreNarrow(z.re + at, y[0]);
                U::StoreNarrow(z.im + at, y[1]);
                U::StoreNarrowReversed(z.re + partner, y[2]);
                U::StoreNarrowReversed(z.im + partner, y[3]);
            }
        }
    }
}

template <class U>
const float* InversePacked(SplitComplex packed, int32_t count, const RealFFTPlan& plan, float* work)
{
    const int32_t half = plan.half;
    // The forward transform of the spectrum with its halves exchanged is the
    // inverse with its halves exchanged: the arrays end up holding their own
    // parts again.
    BackwardOrderTransform<U>({packed.im, packed.re}, plan);
    const float* uRe = packed.re;
    const float* uIm = packed.im;
    float* y = work + 2 * static_cast<size_t>(half);
    const int32_t pairs = (count + 1) / 2;
    int32_t n = 0;
    for (; n + U::kLanes <= pairs; n += U::kLanes) {
        typename U::V lo, hi;
        U::Interleave(U::Load(uRe + n), U::Load(uIm + n), lo, hi);
        U::Store(y + 2 * n, lo);
        U::Store(y + 2 * n + U::kLanes, hi);
    }
    for (; n < pairs; ++n) {
        y[2 * n] = uRe[n];
        y[2 * n + 1] = uIm[n];
    }
    return y;
}

template <class U>
constexpr RealFFTKernels KernelsOf()
{
    return {&ForwardPacked<U>, &MultiplyPacked<U>, &InversePacked<U>};
}

}  // namespace
