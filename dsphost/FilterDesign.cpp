/*
 * Turns filter parameters into normalised second-order records, in three layers. The plain designs
 * evaluate closed formulas, the guarded forms replace them where the filter is disabled or its
 * frequency reaches half the rate, and DesignFilter selects a guarded form or a higher-order
 * cascade. No state is kept between calls: each result depends on the arguments alone.
 */
#include "dsphost/FilterDesign.h"

#include "dsphost/HigherOrderFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Stop band depth of the elliptic band-pass that DesignFilter chooses; the
// type switch has no parameter for it.
constexpr double kDesignFilterStopbandDb = 60.0;
// The order-1 shelves keep Q at most this, where their response has no
// overshoot.
constexpr double kMaxShelfQ = 1.0;

struct Angle {
    double cosW0;
    double sinW0;
};

Angle AngleOf(double f, double rate)
{
    const double w0 = 2.0 * std::numbers::pi * f / rate;
    return {std::cos(w0), std::sin(w0)};
}

// Takes the raw coefficients of both polynomials and divides by a0, so the designs need not
// normalise. a1 and a2 keep their denominator signs, so a recursion has to subtract them.
void Store(BiquadCoefficients* out, double b0, double b1, double b2, double a0, double a1, double a2)
{
    out->b0 = static_cast<float>(b0 / a0);
    out->b1 = static_cast<float>(b1 / a0);
    out->b2 = static_cast<float>(b2 / a0);
    out->a1 = static_cast<float>(a1 / a0);
    out->a2 = static_cast<float>(a2 / a0);
}

// Silence: the limit of a filter whose pass band has moved out of reach.
constexpr BiquadCoefficients kBiquadZero = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Equality counts too: at half the rate sin(w0) is 0, so alpha vanishes and the poles land on the
// unit circle. Just above it alpha turns negative and they move outside.
bool AtOrAboveNyquist(double f, double rate)
{
    return f >= rate / 2.0;
}
}

void DesignPeakingEQ(BiquadCoefficients* out, double f, double Q, double gainDb, double rate)
{
    const Angle w = AngleOf(f, rate);
    const double alpha = w.sinW0 / (2.0 * Q);
    // A is the square root of the linear gain, because the response at f is (alpha A) / (alpha /
    // A) = A^2. For 12 dB, A is about 1.995 and the peak about 3.98. At 0 dB both polynomials are
    // equal and the filter passes its input; a negated gain swaps them, giving the exact inverse.
    const double A = std::pow(10.0, gainDb / 40.0);
    Store(out, 1.0 + alpha * A, -2.0 * w.cosW0, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * w.cosW0,
          1.0 - alpha / A);
}

void DesignLowShelf(BiquadCoefficients* out, double f, double Q, double gainDb, double rate)
{
    const Angle w = AngleOf(f, rate);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double beta = std::sqrt(A) / Q * w.sinW0;  // 2 sqrt(A) alpha
    const double c = w.cosW0;
    // At DC the coefficient sums are 4 A^2 (1 - c) over 4 (1 - c), a gain of A^2; at Nyquist the
    // ratio is 1.
    Store(out, A * ((A + 1.0) - (A - 1.0) * c + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
          A * ((A + 1.0) - (A - 1.0) * c - beta), (A + 1.0) + (A - 1.0) * c + beta,
          -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - beta);
}

void DesignHighShelf(BiquadCoefficients* out, double f, double Q, double gainDb, double rate)
{
    const Angle w = AngleOf(f, rate);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double beta = std::sqrt(A) / Q * w.sinW0;
    const double c = w.cosW0;
    // The low shelf with the sign of c reversed, which mirrors the spectrum: gain 1 at DC and A^2
    // at Nyquist.
    Store(out, A * ((A + 1.0) + (A - 1.0) * c + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
          A * ((A + 1.0) + (A - 1.0) * c - beta), (A + 1.0) - (A - 1.0) * c + beta,
          2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - beta);
}

void DesignLowPass(BiquadCoefficients* out, double f, double Q, double rate)
{
    const Angle w = AngleOf(f, rate);
    const double alpha = w.sinW0 / (2.0 * Q);
    const double c = w.cosW0;
    // At a quarter of the rate with Q = 0.5, c = 0 and alpha = 1, so a0 = 2 and the stored record
    // is b = 0.25, 0.5, 0.25 and a = 0, 0. The b values sum to 1, the unity gain at DC.
    Store(out, (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void DesignHighPass(BiquadCoefficients* out, double f, double Q, double rate)
{
    const Angle w = AngleOf(f, rate);
    const double alpha = w.sinW0 / (2.0 * Q);
    const double c = w.cosW0;
    // The numerator has a double zero at z = 1, so its coefficients sum to 0 and DC is blocked.
    Store(out, (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void DesignBandPass(BiquadCoefficients* out, double f, double Q, double rate)
{
    const Angle w = AngleOf(f, rate);
    const double alpha = w.sinW0 / (2.0 * Q);
    // The numerator alpha (1 - z^-2) has zeros at DC and Nyquist. At f the denominator reduces to
    // the same expression, hence the gain of 1.
    Store(out, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * w.cosW0, 1.0 - alpha);
}

void DesignNotch(BiquadCoefficients* out, double f, double Q, double rate)
{
    *out = kBiquadPassThrough;
    const Angle w = AngleOf(f, rate);
    const double alpha = w.sinW0 / (2.0 * Q);
    // The numerator is the denominator without its alpha terms, which puts the zeros on the unit
    // circle exactly at f.
    Store(out, 1.0, -2.0 * w.cosW0, 1.0, 1.0 + alpha, -2.0 * w.cosW0, 1.0 - alpha);
}

void DesignPeakingEQGuarded(BiquadCoefficients* out, double f, double Q, double gainDb, double rate,
                            int32_t enable)
{
    if (enable == 0 || AtOrAboveNyquist(f, rate))
        *out = kBiquadPassThrough;
    else
        DesignPeakingEQ(out, f, Q, gainDb, rate);
}

void DesignLowShelfGuarded(BiquadCoefficients* out, double f, double Q, double gainDb, double rate,
                           int32_t enable)
{
    if (enable == 0) {
        *out = kBiquadPassThrough;
    } else if (AtOrAboveNyquist(f, rate)) {
        // The shelf then covers the whole band: a flat gain.
        *out = kBiquadPassThrough;
        // Divided by 20, not 40, as this is the full linear gain A^2: 6 dB gives about 1.995.
        out->b0 = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    } else {
        DesignLowShelf(out, f, Q, gainDb, rate);
    }
}

void DesignHighShelfGuarded(BiquadCoefficients* out, double f, double Q, double gainDb, double rate,
                            int32_t enable)
{
    // A shelf that starts at or above Nyquist leaves the whole band in its unity part.
    if (enable == 0 || AtOrAboveNyquist(f, rate))
        *out = kBiquadPassThrough;
    else
        DesignHighShelf(out, f, Q, gainDb, rate);
}

void DesignLowPassGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable)
{
    if (enable == 0 || AtOrAboveNyquist(f, rate))
        *out = kBiquadPassThrough;
    else
        DesignLowPass(out, f, Q, rate);
}

void DesignHighPassGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable)
{
    // The enable test must come first: a disabled high-pass passes its input even at a frequency
    // where an enabled one would be silent.
    if (enable == 0)
        *out = kBiquadPassThrough;
    else if (AtOrAboveNyquist(f, rate))
        *out = kBiquadZero;
    else
        DesignHighPass(out, f, Q, rate);
}

void DesignBandPassGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable)
{
    if (enable == 0)
        *out = kBiquadPassThrough;
    else if (AtOrAboveNyquist(f, rate))
        *out = kBiquadZero;
    else
        DesignBandPass(out, f, Q, rate);
}

void DesignNotchGuarded(BiquadCoefficients* out, double f, double Q, double rate, int32_t enable)
{
    if (enable == 0 || AtOrAboveNyquist(f, rate))
        *out = kBiquadPassThrough;
    else
        DesignNotch(out, f, Q, rate);
}

// `out` needs room for the whole cascade. Within the design's order limit, an order n gives (n +
// 1) / 2 records, rounded down, for shelves, low-pass and high-pass, and n for band designs: order
// 4 gives 2 or 4.
int32_t DesignFilter(BiquadCoefficients* out, double frequency, double width, double Q, double gainDb,
                     double ripple, double rate, int32_t enable, int32_t type, int32_t order)
{
    // A disabled filter takes this branch at any order, so the guarded form writes its single
    // pass-through record and no cascade is computed.
    if (order < 2 || enable == 0) {
        switch (type) {
        case kFilterLowShelf:
            DesignLowShelfGuarded(out, frequency, std::min(Q, kMaxShelfQ), gainDb, rate, enable);
            break;
        case kFilterHighShelf:
            DesignHighShelfGuarded(out, frequency, std::min(Q, kMaxShelfQ), gainDb, rate, enable);
            break;
        case kFilterLowPass:
            DesignLowPassGuarded(out, frequency, Q, rate, enable);
            break;
        case kFilterHighPass:
            DesignHighPassGuarded(out, frequency, Q, rate, enable);
            break;
        case kFilterBandPass:
            DesignBandPassGuarded(out, frequency, Q, rate, enable);
            break;
        default:
            DesignPeakingEQGuarded(out, frequency, Q, gainDb, rate, enable);
            break;
        }
        return 1;
    }

    // Ripple below 1 dB selects Butterworth. The Chebyshev designs also limit the ripple to half
    // the size of the gain, so 2 dB asked of a 3 dB shelf becomes 1.5 dB.
    const bool chebyshevShelf = ripple >= 1.0 && gainDb != 0.0;
    switch (type) {
    case kFilterLowShelf:
        return chebyshevShelf ? DesignChebyshevLowShelf(out, order, rate, frequency, gainDb, ripple)
                              : DesignButterworthLowShelf(out, order, rate, frequency, gainDb);
    case kFilterHighShelf:
        return chebyshevShelf ? DesignChebyshevHighShelf(out, order, rate, frequency, gainDb, ripple)
                              : DesignButterworthHighShelf(out, order, rate, frequency, gainDb);
    // From here the edge filters are Butterworth whatever the ripple; Q, gain and width play no
    // part.
    case kFilterLowPass:
        return DesignButterworthLowPass(out, order, rate, frequency);
    case kFilterHighPass:
        return DesignButterworthHighPass(out, order, rate, frequency);
    default: {
        // Here `frequency` is the lower band edge, whereas the second-order forms take it as the
        // centre. 1000 Hz with a width of 400 Hz gives a centre of 1200 Hz and a band from 1000 to
        // 1400 Hz.
        const double centre = frequency + width / 2.0;
        return ripple >= 1.0
                   ? DesignEllipticBandPass(out, order, rate, centre, width, ripple, kDesignFilterStopbandDb)
                   : DesignButterworthBandPass(out, order, rate, centre, width);
    }
    }
}
