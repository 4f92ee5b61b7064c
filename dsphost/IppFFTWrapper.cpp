/*
 * Builds and runs in-place complex FFTs on top of the FFT layer. Create must succeed before
 * Forward or Inverse can work, since they use the plan and work buffer that it sets up; Release
 * returns the object to its empty state.
 */
#include "dsphost/IppFFTWrapper.h"

namespace {
// log2(n) for a power of two in range, else -1.
int32_t OrderOf(int32_t n)
{
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 12 & 11 is 8 and gives
    // -1. For 8 the loop below stops at order 3, for 1 at order 0.
    if (n <= 0 || (n & (n - 1)) != 0)
        return -1;
    int32_t order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}

// A buffer of `bytes`, or none when the layer needs none. False when the
// allocation fails.
template <typename Buffer>
bool Allocate(Buffer& buffer, size_t bytes)
{
    if (bytes == 0)
        return true;
    buffer.reset(AllocateAligned(bytes));
    return buffer != nullptr;
}
}

template <typename Real>
bool IppFFTWrapper<Real>::Create(int32_t n)
{
    Release();
    const int32_t newOrder = OrderOf(n);
    FFTBufferSizes sizes{};
    if (newOrder < 0 || !GetComplexFFTSizes<Real>(newOrder, &sizes))
        return false;
    // Buffers obtained before a failure are freed by Release.
    if (!Allocate(specBuffer, sizes.specBytes) || !Allocate(initBuffer, sizes.initBytes) ||
        !Allocate(workBuffer, sizes.workBytes)) {
        Release();
        return false;
    }
    plan = InitComplexFFT<Real>(newOrder, specBuffer.get(), initBuffer.get());
    if (plan == nullptr) {
        Release();
        return false;
    }
    // Set only once the plan exists, so a failed Create leaves both at 0.
    size = n;
    order = newOrder;
    return true;
}

template <typename Real>
void IppFFTWrapper<Real>::Release()
{
    plan = nullptr;
    specBuffer.reset();
    initBuffer.reset();
    workBuffer.reset();
    size = 0;
    order = 0;
}

template <typename Real>
bool IppFFTWrapper<Real>::Forward(std::complex<Real>* data)
{
    return ComplexFFTForward<Real>(data, plan, workBuffer.get());
}

template <typename Real>
bool IppFFTWrapper<Real>::Inverse(std::complex<Real>* data)
{
    return ComplexFFTInverse<Real>(data, plan, workBuffer.get());
}

// The header declares these two instantiations extern, so they have to be emitted here; the member
// definitions are not visible to other sources.
template class IppFFTWrapper<float>;
template class IppFFTWrapper<double>;
