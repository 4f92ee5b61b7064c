// The per-block steps of the real transforms on AVX2 with FMA, eight lanes
// wide, for the processors that have them (the plan chooses at run time).
// Every function of this file is built for those instructions, and only
// those: the headers whose functions other files share come first.
#include "dsphost/RealFFTPlan.h"

#include <immintrin.h>

#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "dsphost/RealFFTPasses.h"

namespace {
// Supplies the templates of RealFFTPasses.h with their eight-lane operations: V holds eight floats
// and D four doubles, the widened half of a V. LastTwoPasses falls back to Narrower when a
// transform has fewer than 32 points, since one sweep there takes four full vectors.
struct EightLanes {
    using V = __m256;
    using D = __m256d;
    using Narrower = FourLanes;
    static constexpr int32_t kLanes = 8;

    // Faults unless p lies on a 32-byte boundary; the caller's samples, which need not, go through
    // LoadUnaligned.
    static V Load(const float* p) { return _mm256_load_ps(p); }
    static V LoadUnaligned(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, V v) { _mm256_store_ps(p, v); }
    // Reads four floats only, so one row of 16-point twiddles serves the two transforms lying side
    // by side.
    static V LoadRepeated(const float* p) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)); }
    static V LowHalves(V a, V b) { return _mm256_permute2f128_ps(a, b, 0x20); }
    static V HighHalves(V a, V b) { return _mm256_permute2f128_ps(a, b, 0x31); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    // Rounded once, where FourLanes rounds product and sum separately, so the two units can differ
    // in the last bits.
    static V MulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V MulSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
    static V Reverse(V v) { return _mm256_permutevar8x32_ps(v, _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
    // Within each half, as _MM_TRANSPOSE4_PS.
    static void Transpose(V& a, V& b, V& c, V& d)
    {
        // All four temporaries are taken before a to d are overwritten. With them, a ends as a0 b0
        // c0 d0 | a4 b4 c4 d4.
        const V t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d);
        const V t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, d);
        a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
    // The shuffles work within halves; the 64-bit quarters then go in order.
    static V QuartersInOrder(V v)
    {
        // For pairs numbered 0 to 15, the first shuffle gives 0 2 8 10 | 4 6 12 14; swapping the
        // middle quarters gives 0 2 4 up to 14.
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    static void Deinterleave(V lo, V hi, V& first, V& second)
    {
        first = QuartersInOrder(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        second = QuartersInOrder(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static void Interleave(V first, V second, V& lo, V& hi)
    {
        // The unpacks leave pairs 0, 1, 4, 5 in low and 2, 3, 6, 7 in high, so lo joins their
        // lower halves.
        const V low = _mm256_unpacklo_ps(first, second), high = _mm256_unpackhi_ps(first, second);
        lo = _mm256_permute2f128_ps(low, high, 0x20);
        hi = _mm256_permute2f128_ps(low, high, 0x31);
    }

    // Needs 16-byte alignment only, as MultiplyPacked moves in steps of four floats.
    static D LoadWide(const float* p) { return _mm256_cvtps_pd(_mm_load_ps(p)); }
    static D LoadWideReversed(const float* p) { return Reverse(LoadWide(p)); }
    static void StoreNarrow(float* p, D v) { _mm_store_ps(p, _mm256_cvtpd_ps(v)); }
    static void StoreNarrowReversed(float* p, D v) { StoreNarrow(p, Reverse(v)); }
    static D Reverse(D v) { return _mm256_permute4x64_pd(v, _MM_SHUFFLE(0, 1, 2, 3)); }
    static D Splat(double x) { return _mm256_set1_pd(x); }
    static double First(D v) { return _mm_cvtsd_f64(_mm256_castpd256_pd128(v)); }
    static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D MulAdd(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
    static D MulSub(D a, D b, D c) { return _mm256_fmsub_pd(a, b, c); }
    // c - a * b.
    static D NegMulAdd(D a, D b, D c) { return _mm256_fnmadd_pd(a, b, c); }
};
}  // namespace

// Instantiating here builds the passes for AVX2; InitRealFFT hands out this table only after
// HasAvx2 succeeds, as its functions would raise an illegal instruction elsewhere.
const RealFFTKernels kRealFFTKernelsAvx2 = KernelsOf<EightLanes>();

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
