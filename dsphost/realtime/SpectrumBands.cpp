#include "dsphost/realtime/SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace {
// The fractional bin of a frequency, at most the Nyquist bin. Without a
// sample rate every frequency lies at the top. Grids come from callers too,
// so a negative frequency is held at bin 0 and a NaN lands at the top, and
// every position indexes the spectrum.
double BinPosition(float frequency, int32_t bins, uint32_t sampleRate)
{
    if (sampleRate == 0)
        return bins;
    const double x = std::min<double>(bins, static_cast<double>(frequency) * 2.0 * bins / sampleRate);
    return std::max(0.0, x);
}

// The spectrum between whole bins is a straight line; at and beyond the top
// bin it is the top value.
double Interpolate(const float* power, int32_t bins, double x)
{
    const double whole = std::floor(x);
    const int32_t k = static_cast<int32_t>(whole);
    if (k >= bins)
        return power[bins];
    return power[k] + (x - whole) * (static_cast<double>(power[k + 1]) - power[k]);
}

double Integrate(const float* power, int32_t bins, double a, double b)
{
    if (a >= bins)
        return 0.0;
    const int32_t ka = static_cast<int32_t>(std::floor(a));
    const int32_t kb = static_cast<int32_t>(std::floor(b));
    if (ka == kb)
        return (b - a) * Interpolate(power, bins, 0.5 * (a + b));
    double sum = (ka + 1 - a) * 0.5 * (Interpolate(power, bins, a) + power[ka + 1]);
    for (int32_t k = ka + 1; k < kb; ++k)
        sum += 0.5 * (static_cast<double>(power[k]) + power[k + 1]);
    // b is the top bin at most, so a last partial interval of zero width
    // there reads nothing beyond it.
    sum += (b - kb) * 0.5 * (power[kb] + Interpolate(power, bins, b));
    return sum;
}
}

uint32_t FFTToBands(const float* power, int32_t bins, const float* edges, const float* centres, uint32_t count,
                    float* bands, uint32_t sampleRate, bool integrate)
{
    if (!power || !edges || !centres || !bands || count < 2 || bins < 0)
        return 0;
    for (uint32_t j = 0; j + 1 < count; ++j) {
        double value;
        if (integrate)
            value = Integrate(power, bins, BinPosition(edges[j], bins, sampleRate),
                              BinPosition(edges[j + 1], bins, sampleRate));
        else
            value = Interpolate(power, bins, BinPosition(centres[j], bins, sampleRate));
        bands[j] = static_cast<float>(value);
    }
    return count - 1;
}

uint32_t CalcSpectrum(const RTABandTable& table, const float* power, int32_t fftSize, float* bands,
                      uint32_t sampleRate, uint32_t resolutionCode, int32_t integrate)
{
    const float* edges = nullptr;
    const float* centres = nullptr;
    uint32_t count = 0;
    GetRTABands(table, resolutionCode, &edges, &centres, &count);
    FFTToBands(power, fftSize / 2, edges, centres, count, bands, sampleRate, integrate != 0);
    return count;
}
