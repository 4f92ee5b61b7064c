// Second-order designs after the Audio EQ Cookbook, their guarded forms and
// the filter-type switch over these and the higher-order designs.
//
// All designs compute in double precision and store floats normalised to
// a0 = 1. With w0 = 2*pi*f/rate and alpha = sin(w0)/(2Q); the gain designs
// use A = 10^(gainDb/40).
#pragma once

#include "dsphost/BiquadCoefficients.h"

#include <cstdint>

void DesignPeakingEQ(BiquadCoefficients* out, double f, double Q, double gainDb, double rate);
void DesignLowShelf(BiquadCoefficients* out, double f, double Q, double gainDb, double rate);
void DesignHighShelf(BiquadCoefficients* out, double f, double Q, double gainDb, double rate);
void DesignLowPass(BiquadCoefficients* out, double f, double Q, double rate);
void DesignHighPass(BiquadCoefficients* out, double f, double Q, double rate);
// Constant 0 dB peak gain.
void DesignBandPass(BiquadCoefficients* out, double f, double Q, double rate);
void DesignNotch(BiquadCoefficients* out, double f, double Q, double rate);

// Guarded forms: enable 0 gives the pass-through record; a frequency at or
// above half the rate gives the filter's limit there (pass-through, all
// zeros for the high-pass and the band-pass, and the flat shelf gain for the
// low shelf).
void DesignPeakingEQGuarded(BiquadCoefficients* out, double f, double Q, double gainDb, double rate,
                            int32_t enable);
void DesignLowShelfGuarded(BiquadCoefficients* out, double f, double Q, double gainDb, double rate,
                           int32_t enable);
void DesignHighShelfGuarded(BiquadCoefficients* out, double f, double Q, double gainDb, double rate,
                            int32_t enable);
void DesignLowPassGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable);
void DesignHighPassGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable);
void DesignBandPassGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable);
void DesignNotchGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable);

// Filter types of DesignFilter; any other value designs as kFilterPeaking.
enum FilterType : int32_t {
    kFilterPeaking = 0,
    kFilterLowShelf = 1,
    kFilterHighShelf = 2,
    kFilterLowPass = 3,
    kFilterHighPass = 4,
    kFilterBandPass = 5,
};

// Order 1 (and below) writes one guarded second-order record; order 2 and
// above writes the stages of the higher-order design (at most
// kMaxFilterStages records; orders above a design's maximum are limited to
// it). A disabled filter is one pass-through record. Returns the number of
// records written.
int32_t DesignFilter(BiquadCoefficients* out, double frequency, double width, double Q, double gainDb,
                     double ripple, double rate, int32_t enable, int32_t type, int32_t order);
