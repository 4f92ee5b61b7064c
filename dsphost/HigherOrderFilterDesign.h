// Higher-order IIR designs: Butterworth, Chebyshev type I and elliptic
// analog prototypes, moved to the wanted band by the usual frequency
// transformations and to the z-plane by the bilinear transform with
// pre-warped edges, then written as cascaded second-order stages.
//
// Each design writes its stages into consecutive records (the overall gain
// in the first one) and returns the number written. An order below 1 writes
// nothing; an order above the design's maximum is limited to it. Low-pass,
// high-pass and shelf designs of order N write (N + 1) / 2 stages (one of them
// first-order when N is odd); band designs write N stages.
#pragma once

#include "dsphost/BiquadCoefficients.h"

#include <cstdint>

// Most stages that any design here writes.
inline constexpr int32_t kMaxFilterStages = 6;

inline constexpr int32_t kMaxButterworthOrder = 6;
inline constexpr int32_t kMaxButterworthHighPassOrder = 4;
inline constexpr int32_t kMaxChebyshevOrder = 6;
inline constexpr int32_t kMaxEllipticOrder = 6;
inline constexpr int32_t kMaxEllipticBandPassOrder = 4;

// Butterworth: -3 dB at the cut-off. Shelves reach half their gain (in dB)
// at the cut-off and gainDb beyond it, 0 dB on the other side.
int32_t DesignButterworthLowPass(BiquadCoefficients* out, int32_t order, double rate, double cutoff);
int32_t DesignButterworthHighPass(BiquadCoefficients* out, int32_t order, double rate, double cutoff);
// Pass band from centre - width/2 to centre + width/2 (-3 dB edges).
int32_t DesignButterworthBandPass(BiquadCoefficients* out, int32_t order, double rate, double centre,
                                  double width);
int32_t DesignButterworthLowShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                  double gainDb);
int32_t DesignButterworthHighShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                   double gainDb);

// Chebyshev type I shelves: the shelf band ripples by rippleDb below (for a
// boost) or above (for a cut) gainDb and ends at the cut-off; the ripple is
// limited to half of |gainDb|, beyond which no such shelf exists.
int32_t DesignChebyshevLowShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                double gainDb, double rippleDb);
int32_t DesignChebyshevHighShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                 double gainDb, double rippleDb);

// Elliptic designs: pass band ripple rippleDb up to the pass band edge(s),
// stop band at least stopbandDb down; the transition is as narrow as the
// order allows.
int32_t DesignEllipticFilter(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                             double rippleDb, double stopbandDb);
// Stop band from centre - width/2 to centre + width/2 (pass band edges).
int32_t DesignEllipticBandStop(BiquadCoefficients* out, int32_t order, double rate, double centre,
                               double width, double rippleDb, double stopbandDb);
int32_t DesignEllipticBandPass(BiquadCoefficients* out, int32_t order, double rate, double centre,
                               double width, double rippleDb, double stopbandDb);
