// Integration of a power spectrum into the bands of an analyser grid.
#pragma once

#include "dsphost/realtime/AnalyserBandTables.h"

#include <cstdint>

// power holds bins + 1 values (bin 0 up to the Nyquist bin `bins`, half the
// FFT size). Writes count - 1 band values: with `integrate` the integral of
// the linearly interpolated spectrum between each band's edges, in bins,
// otherwise the interpolated power at each band's centre. Returns the number
// of values written; nothing is written for a null pointer, fewer than two
// edges or a negative bin count.
uint32_t FFTToBands(const float* power, int32_t bins, const float* edges, const float* centres, uint32_t count,
                    float* bands, uint32_t sampleRate, bool integrate);

// FFTToBands on the grid of a resolution with fftSize / 2 bins. Returns the
// grid's edge count, one more than the number of band values written.
uint32_t CalcSpectrum(const RTABandTable& table, const float* power, int32_t fftSize, float* bands,
                      uint32_t sampleRate, uint32_t resolutionCode, int32_t integrate);
