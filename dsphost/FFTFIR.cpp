/*
 * Filters a stream by multiplying spectra and carries the part of each result beyond the current
 * chunk over to the next one. Loading taps sizes the buffers, builds the transforms and computes
 * the filter spectrum; processing cuts the input into chunks of at most N/2 and sends each down a
 * packed real path or a full complex path. Both paths end in the same overlap-add step and share
 * its tail, so they can alternate between calls. Loading also uses the work buffer that processing
 * uses, so the two must not overlap in time.
 */
#include "dsphost/FFTFIR.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {
// The resampler's windowed sinc reaches this many input taps around each
// output position.
constexpr int32_t kResampleNeighbours = 510;
constexpr double kResampleWindowLength = 511.0;

// Rounds the tap count up to a power of two and doubles it, so that N/2 holds all the taps. 32
// taps give 5 bits and order 6 (N = 64); 33 give 6 bits and order 7 (N = 128).
int32_t OrderFor(int32_t tapCount)
{
    int32_t bits = 0;
    while ((int32_t{1} << bits) < tapCount)
        ++bits;
    return bits + 1;
}

// A callback expects N complex values, which the packed path never lays out, so setting either one
// forces the full path.
bool UsesPackedTransforms(const FFTFIR& fir)
{
    return fir.plan->realFFT != nullptr && fir.preTransform.function == nullptr &&
           fir.postTransform.function == nullptr;
}

// The plan and buffers of size N; false when any part cannot be had.
bool Build(FFTFIR& fir, int32_t count)
{
    // On failure the fields stay partly filled, and the caller disposes of them. The tap count is
    // left for the caller to set after success.
    fir.order = OrderFor(count);
    fir.size = int32_t{1} << fir.order;
    const size_t n = static_cast<size_t>(fir.size);
    fir.plan.reset(new (std::nothrow) FFTFIRPlan{});
    fir.taps = AllocateAlignedArray<float>(static_cast<size_t>(count));
    fir.spectrum = AllocateAlignedArray<std::complex<float>>(n);
    fir.work = AllocateAlignedArray<std::complex<float>>(n);
    fir.overlap = AllocateAlignedArray<float>(n / 2);
    if (!fir.plan || !fir.taps || !fir.spectrum || !fir.work || !fir.overlap ||
        !fir.plan->complexFFT.Create(fir.size))
        return false;
    std::fill(fir.overlap.get(), fir.overlap.get() + n / 2, 0.0f);
    FFTBufferSizes sizes{};
    // A size the real transforms don't take is no failure: realFFT stays null and the complex path
    // does the work.
    if (GetRealFFTSizes(fir.order, &sizes)) {
        fir.plan->realPlanBuffer = AllocateAlignedArray<uint8_t>(sizes.specBytes);
        if (!fir.plan->realPlanBuffer)
            return false;
        fir.plan->realFFT = InitRealFFT(fir.order, fir.plan->realPlanBuffer.get());
        if (!fir.plan->realFFT)
            return false;
        fir.plan->packedFilter = AllocateAlignedArray<float>(RealFFTFilterFloats(*fir.plan->realFFT));
        if (!fir.plan->packedFilter)
            return false;
    }
    return true;
}

// The spectrum of the taps, computed in the work buffer.
void ComputeSpectrum(FFTFIR& fir)
{
    const int32_t n = fir.size;
    std::complex<float>* work = fir.work.get();
    for (int32_t k = 0; k < n; ++k)
        work[k] = {k < fir.tapCount ? fir.taps[k] : 0.0f, 0.0f};
    fir.plan->complexFFT.Forward(work);
    std::copy(work, work + n, fir.spectrum.get());
    // The factor 1/N goes into the packed filter here, while the plain spectrum stays unscaled
    // because the full path scales in its inverse transform.
    if (fir.plan->realFFT)
        RealFFTPackFilter(fir.spectrum.get(), 1.0f / static_cast<float>(n), fir.plan->packedFilter.get(),
                          *fir.plan->realFFT);
}

// Samples 0 .. L-1 of a chunk's convolution y (at `stride` floats apart)
// plus the tail so far go out; the rest of y up to N/2 + L becomes the new
// tail.
void OverlapAdd(FFTFIR& fir, const float* y, int32_t stride, float* out, int32_t length)
{
    const int32_t half = fir.size / 2;
    float* overlap = fir.overlap.get();
    for (int32_t k = 0; k < length; ++k)
        out[k] = y[stride * k] + overlap[k];
    // Moves the tail forward in place; ascending order matters, since each read lies at or ahead
    // of its write. With N = 64 and L = 10, y[10..31] plus the old tail fills overlap[0..21], then
    // y[32..41] fills overlap[22..31]. Nothing is lost beyond that, as L + T - 1 is less than N/2
    // + L.
    for (int32_t k = length; k < half; ++k)
        overlap[k - length] = y[stride * k] + overlap[k];
    for (int32_t k = half; k < half + length; ++k)
        overlap[k - length] = y[stride * k];
}

// One chunk as the steps go: the chunk as real parts, forward transform,
// the product with the spectrum in double precision, inverse transform
// (scaled by 1/N); the callbacks see the work buffer around the forward
// transform.
void ProcessChunkInFull(FFTFIR& fir, const float* in, float* out, int32_t length)
{
    const int32_t n = fir.size;
    std::complex<float>* work = fir.work.get();
    for (int32_t k = 0; k < length; ++k)
        work[k] = {in[k], 0.0f};
    // Clears what the previous chunk left in the work buffer; the zeros also keep the circular
    // convolution from wrapping round.
    std::fill(work + length, work + n, std::complex<float>{});
    if (fir.preTransform.function)
        fir.preTransform.function(fir.preTransform.context, work, n);
    fir.plan->complexFFT.Forward(work);
    if (fir.postTransform.function)
        fir.postTransform.function(fir.postTransform.context, work, n);
    const std::complex<float>* h = fir.spectrum.get();
    for (int32_t k = 0; k < n; ++k) {
        const double ar = work[k].real(), ai = work[k].imag();
        const double br = h[k].real(), bi = h[k].imag();
        work[k] = {static_cast<float>(ar * br - ai * bi), static_cast<float>(ar * bi + ai * br)};
    }
    fir.plan->complexFFT.Inverse(work);
    // Stride 2 picks the real parts out of the interleaved complex values.
    OverlapAdd(fir, reinterpret_cast<const float*>(work), 2, out, length);
}

// The same chunk through the packed real transforms: the input is real and
// at most half the transform long, so half the points and only the non-zero
// rows are transformed.
void ProcessChunkPacked(FFTFIR& fir, const float* in, float* out, int32_t length)
{
    const RealFFTPlan& transforms = *fir.plan->realFFT;
    float* work = reinterpret_cast<float*>(fir.work.get());
    const SplitComplex packed = RealFFTForwardPacked(in, length, transforms, work);
    RealFFTMultiplyPacked(packed, fir.plan->packedFilter.get(), transforms);
    const float* y = RealFFTInversePacked(packed, fir.size / 2 + length, transforms, work);
    OverlapAdd(fir, y, 1, out, length);
}

// sin(pi t) / (pi t) under the raised-cosine window of the resampler.
double WindowedSinc(double t)
{
    // The window is 1 at t = 0 and falls to 0 at t = ±255.5, just past the farthest tap used,
    // which is at most 255 away.
    const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (t / kResampleWindowLength + 0.5));
    const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    return sinc * window;
}
}

bool CreateFFTFIR(FFTFIR& fir)
{
    // Also clears the callback slots, which disposing leaves set.
    fir = FFTFIR{};
    float impulse[kFFTFIRDefaultTaps] = {1.0f};
    return LoadFFTFIRTaps(fir, impulse, kFFTFIRDefaultTaps, kFFTFIRDefaultRate);
}

void DisposeFFTFIR(FFTFIR& fir)
{
    fir.taps.reset();
    fir.spectrum.reset();
    fir.work.reset();
    fir.overlap.reset();
    fir.plan.reset();
    fir.tapCount = 0;
    fir.order = 0;
    fir.size = 0;
}

bool LoadFFTFIRTaps(FFTFIR& fir, const float* taps, int32_t count, int32_t sampleRate)
{
    if (count < 0 || count > kFFTFIRMaxTaps || (count > 0 && !taps))
        return false;
    // A missing plan forces a rebuild even for an equal count, which is how a filter recovers
    // after its plan was freed alone.
    if (count != fir.tapCount || !fir.plan) {
        DisposeFFTFIR(fir);
        if (count > 0 && !Build(fir, count)) {
            DisposeFFTFIR(fir);
            return false;
        }
        // Must be set before the spectrum is computed, which pads with zeros from this index on.
        fir.tapCount = count;
    }
    fir.tapSampleRate = sampleRate;
    if (count == 0)
        return true;
    std::copy(taps, taps + count, fir.taps.get());
    ComputeSpectrum(fir);
    return true;
}

void ClearFFTFIR(FFTFIR& fir)
{
    if (fir.overlap)
        std::fill(fir.overlap.get(), fir.overlap.get() + fir.size / 2, 0.0f);
}

void ProcessFFTFIR(FFTFIR& fir, const float* in, float* out, int32_t frames)
{
    if (fir.tapCount == 0 || !fir.taps || !fir.plan)
        return;
    const int32_t block = fir.size / 2;
    const bool packed = UsesPackedTransforms(fir);
    for (int32_t p = 0; p < frames; p += block) {
        // A short last chunk needs no padding by the caller, because the tail advances by the
        // chunk's own length. With N = 64, 100 frames run as 32, 32, 32 and 4.
        const int32_t length = std::min(frames - p, block);
        if (packed)
            ProcessChunkPacked(fir, in + p, out + p, length);
        else
            ProcessChunkInFull(fir, in + p, out + p, length);
    }
}

bool ResampleFFTFIR(FFTFIR& fir, int32_t sampleRate)
{
    if (fir.tapCount == 0 || !fir.taps || fir.tapSampleRate <= 0)
        return false;
    const int32_t ratio = sampleRate / fir.tapSampleRate;
    if (ratio == 1)
        return true;
    // Widened to 64 bits so the product can't overflow before the limit check. 2048 taps at ratio
    // 2 give 4096 and pass; 2049 give 4098 and are refused.
    const int64_t count = static_cast<int64_t>(fir.tapCount) * ratio;
    if (ratio < 1 || count > kFFTFIRMaxTaps)
        return false;
    AlignedArray<float> resampled = AllocateAlignedArray<float>(static_cast<size_t>(count));
    if (!resampled)
        return false;
    const int32_t reach = kResampleNeighbours / 2;
    for (int64_t j = 0; j < count; ++j) {
        const double position = static_cast<double>(j) / ratio;
        const int64_t centre = static_cast<int64_t>(std::floor(position));
        // Takes up to 510 taps, from centre - 254 to centre + 255, clipped to the ones that exist.
        // At ratio 2, output 5 sits at position 2.5, so its centre is 2 and the range starts at 0.
        const int64_t first = std::max<int64_t>(centre - reach + 1, 0);
        const int64_t last = std::min<int64_t>(centre + reach, fir.tapCount - 1);
        double sum = 0.0;
        for (int64_t m = first; m <= last; ++m)
            sum += fir.taps[m] * WindowedSinc(position - static_cast<double>(m));
        resampled[j] = static_cast<float>(sum);
    }
    // The count has grown at least twofold, so loading frees the old taps and starts with an empty
    // tail; the result therefore needs a buffer of its own.
    return LoadFFTFIRTaps(fir, resampled.get(), static_cast<int32_t>(count), sampleRate);
}

void FreeFFTFIRPlan(FFTFIR& fir)
{
    fir.plan.reset();
}
