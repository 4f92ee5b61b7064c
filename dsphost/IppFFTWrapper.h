// Owns one complex FFT plan: its plan, initialisation and work
// buffers (64-byte aligned), the size and the order.
#pragma once

#include "dsphost/FFTLayer.h"

#include <complex>
#include <cstdint>
#include <memory>

template <typename Real>
class IppFFTWrapper {
public:
    IppFFTWrapper() = default;
    IppFFTWrapper(const IppFFTWrapper&) = delete;
    IppFFTWrapper& operator=(const IppFFTWrapper&) = delete;

    // Builds the plan for n points, n a power of two; releases any plan held
    // first. False, holding nothing, for another n or when memory runs out.
    bool Create(int32_t n);
    void Release();

    bool IsCreated() const { return plan != nullptr; }
    int32_t Size() const { return size; }
    int32_t Order() const { return order; }

    // In place on Size() points; unscaled forward, inverse scaled by 1/N.
    // False, touching nothing, without a plan. Real-time safe.
    bool Forward(std::complex<Real>* data);
    bool Inverse(std::complex<Real>* data);

private:
    using Buffer = std::unique_ptr<void, AlignedFree>;

    Buffer specBuffer;
    Buffer initBuffer;
    Buffer workBuffer;
    ComplexFFTSpec<Real>* plan = nullptr;
    int32_t size = 0;
    int32_t order = 0;
};

extern template class IppFFTWrapper<float>;
extern template class IppFFTWrapper<double>;
