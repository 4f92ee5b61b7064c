// The band integration of the spectrum analysers, offered on a spectrum that
// the caller supplies.
#include "ZVDSPAPI.h"

#include "dsphost/realtime/SpectrumBands.h"
#include "zvdsplib/ProcessGlobals.h"

// Passes the global g_rtaBandTable, so all callers work with the same table;
// ZVDSPAPI_RTA_FFTToBands takes its edges and centres from the caller instead.
extern "C" uint32_t ZVDSPAPI_RTA_CalcSpectrum(const float* power, int32_t fftSize, float* bands, uint32_t sampleRate,
                                              uint32_t resolutionCode, int32_t integrate)
{
    return CalcSpectrum(g_rtaBandTable, power, fftSize, bands, sampleRate, resolutionCode, integrate);
}

extern "C" uint32_t ZVDSPAPI_RTA_FFTToBands(const float* power, int32_t bins, const float* edges,
                                            const float* centres, uint32_t count, float* bands,
                                            uint32_t sampleRate, int32_t integrate)
{
    // Any non-zero integrate, 1 or -1 alike, becomes true here, while CalcSpectrum receives the
    // number as it is.
    return FFTToBands(power, bins, edges, centres, count, bands, sampleRate, integrate != 0);
}
