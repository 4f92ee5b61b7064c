// The inside of a real-transform plan (FFTLayer.h), shared by the plan's
// builder and the kernel files that run the per-block steps on one vector
// unit each. Plain data only: the kernel files are built for different
// instruction sets, so nothing here may be a function they could share.
#pragma once

#include "dsphost/FFTLayer.h"

#include <cstddef>
#include <cstdint>

struct RealFFTPlan;

// The per-block steps of FFTLayer.h on one vector unit.
struct RealFFTKernels {
    SplitComplex (*forward)(const float* x, int32_t count, const RealFFTPlan& plan, float* work);
    void (*multiply)(SplitComplex packed, const float* filter, const RealFFTPlan& plan);
    const float* (*inverse)(SplitComplex packed, int32_t count, const RealFFTPlan& plan, float* work);
};

extern const RealFFTKernels kRealFFTKernelsSse2;
extern const RealFFTKernels kRealFFTKernelsAvx2;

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
    const RealFFTKernels* kernels;
    // Floats between the six coefficient arrays of a packed filter.
    size_t filterStride;
};

// The coefficient arrays of a packed filter, in this order, at filterStride
// floats from each other: for the bin pair of slot q, G11, G12 and G22, real
// parts and imaginary parts of each, such that the packed product takes the
// packed transform's values a = Z[k] and b = conj(Z[M - k]) to U[k] = G11 a
// + G12 b and conj(U[M - k]) = G22 b - G12 a. Slot 0 holds bin 0, slot M/2
// bin M/2, and slot p - c/2 the bin at bit-reversed place p for the places
// c <= p < c + c/2 (c a power of two from 2 on).
enum RealFFTFilterArray { kG11Re, kG11Im, kG12Re, kG12Im, kG22Re, kG22Im, kFilterArrays };
