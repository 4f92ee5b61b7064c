// Filter designs checked against the analog prototypes they come from: the
// cookbook's s-domain transfer functions and the closed-form magnitudes of
// the Butterworth, Chebyshev and elliptic responses, evaluated through the
// bilinear frequency map Omega = tan(w / 2) / tan(w0 / 2).
#include "dsphost/FilterDesign.h"
#include "dsphost/HigherOrderFilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {
using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Evaluates the section at z = e^(jw), with a0 taken as 1 and a1, a2 added in the denominator. At
// w = 0 this comes to (b0 + b1 + b2) / (1 + a1 + a2).
Complex StageResponse(const BiquadCoefficients& c, double w)
{
    const Complex zi = std::polar(1.0, -w);
    // Widened to double so that the evaluation adds almost no rounding of its own to the float
    // coefficients.
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    return (b0 + zi * (b1 + zi * b2)) / (1.0 + zi * (a1 + zi * a2));
}

Complex CascadeResponse(const BiquadCoefficients* stages, int32_t count, double w)
{
    // Sections in series multiply, so the product starts at 1, which is also the answer for a
    // count of 0.
    Complex h{1.0, 0.0};
    for (int32_t i = 0; i < count; ++i)
        h *= StageResponse(stages[i], w);
    return h;
}

// Both poles strictly inside the unit circle (the stability triangle).
bool Stable(const BiquadCoefficients& c)
{
    // With a1 = -1.9, a2 = 0.95 passes because 1.9 < 1.95, while a2 = 0.85 fails because 1.9 >
    // 1.85. NaN coefficients compare false and so count as unstable.
    return std::fabs(c.a2) < 1.0f && std::fabs(c.a1) < 1.0f + c.a2;
}

// Compares bits, not values: 0.0 and -0.0 differ here. It therefore suits designs that must run
// the same arithmetic, not ones that are merely close.
bool SameRecord(const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Text(const BiquadCoefficients& c)
{
    // std::to_string prints six decimals, so two records that SameRecord tells apart can still
    // print the same text.
    return "{" + std::to_string(c.b0) + ", " + std::to_string(c.b1) + ", " + std::to_string(c.b2) + ", " +
           std::to_string(c.a1) + ", " + std::to_string(c.a2) + "}";
}

// Pairs a design with the s-domain formula it must reproduce. All designs share one signature
// here, so those without a gain simply ignore that argument.
struct CookbookCase {
    const char* name;
    std::function<void(BiquadCoefficients*, double f, double Q, double gainDb, double rate)> design;
    // The prototype at s, for A = 10^(gain/40).
    std::function<Complex(Complex s, double Q, double A)> prototype;
};

const std::vector<CookbookCase>& CookbookCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<CookbookCase> cases = {
        {"peaking", [](auto* o, double f, double q, double g, double r) { DesignPeakingEQ(o, f, q, g, r); },
         [](Complex s, double q, double A) { return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0); }},
        {"low shelf", [](auto* o, double f, double q, double g, double r) { DesignLowShelf(o, f, q, g, r); },
         [](Complex s, double q, double A) {
             // The low shelf's damping term, used above and below the line. The ratio is A * A =
             // 10^(gain/20) at s = 0 and falls to A / A = 1 for large s.
             const double k = std::sqrt(A) / q;
             return A * (s * s + k * s + A) / (A * s * s + k * s + 1.0);
         }},
        {"high shelf", [](auto* o, double f, double q, double g, double r) { DesignHighShelf(o, f, q, g, r); },
         [](Complex s, double q, double A) {
             // Mirror image of the low shelf: A / A = 1 at s = 0 and A * A = 10^(gain/20) for
             // large s.
             const double k = std::sqrt(A) / q;
             return A * (A * s * s + k * s + 1.0) / (s * s + k * s + A);
         }},
        {"low-pass", [](auto* o, double f, double q, double, double r) { DesignLowPass(o, f, q, r); },
         [](Complex s, double q, double) { return 1.0 / (s * s + s / q + 1.0); }},
        {"high-pass", [](auto* o, double f, double q, double, double r) { DesignHighPass(o, f, q, r); },
         [](Complex s, double q, double) { return s * s / (s * s + s / q + 1.0); }},
        {"band-pass", [](auto* o, double f, double q, double, double r) { DesignBandPass(o, f, q, r); },
         [](Complex s, double q, double) { return (s / q) / (s * s + s / q + 1.0); }},
        {"notch", [](auto* o, double f, double q, double, double r) { DesignNotch(o, f, q, r); },
         [](Complex s, double q, double) { return (s * s + 1.0) / (s * s + s / q + 1.0); }},
    };
    return cases;
}
}

// Draws random parameters for each design, then compares the complex response, phase included,
// with the prototype at s = j tan(w/2) / tan(w0/2).
TEST(CookbookDesigns, MatchTheirAnalogPrototypes)
{
    // A fixed seed repeats the same cases on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // The highest centre, 16 kHz, stays below the lowest Nyquist frequency, 22.05 kHz. The omega
    // range stops short of 0 and pi, since tan(w/2) grows without bound towards pi.
    std::uniform_real_distribution<double> freq(50.0, 16000.0), q(0.3, 6.0), gain(-15.0, 15.0),
        omega(0.001, kPi - 0.001);
    const double rates[] = {44100.0, 48000.0, 96000.0};
    for (const CookbookCase& c : CookbookCases()) {
        for (int trial = 0; trial < 40; ++trial) {
            // The draws happen in this order from one generator, so adding or moving one changes
            // the cases that follow.
            const double f = freq(rng), Q = q(rng), g = gain(rng), rate = rates[trial % 3];
            const double A = std::pow(10.0, g / 40.0);
            BiquadCoefficients coeffs{};
            c.design(&coeffs, f, Q, g, rate);
            // Ends the whole test at once, because a magnitude match says nothing useful about an
            // unstable section.
            ASSERT_TRUE(Stable(coeffs)) << c.name << " " << Text(coeffs);
            // This is tan(w0/2), since w0 = 2 pi f / rate. At f = 12 kHz and 48 kHz it is
            // tan(pi/4) = 1, and the map is then plain tan(w/2).
            const double warp = std::tan(kPi * f / rate);
            for (int k = 0; k < 20; ++k) {
                const double w = omega(rng);
                // At w = w0 the quotient is 1, so the prototype is read at s = j, its own centre
                // or corner.
                const Complex expected = c.prototype(Complex{0.0, std::tan(w / 2.0) / warp}, Q, A);
                const Complex actual = StageResponse(coeffs, w);
                // Float coefficients: the error grows where poles sit close to
                // the unit circle (low f, high Q), so the bound is loose there.
                EXPECT_LT(std::abs(actual - expected), 2e-3 * std::max(1.0, std::abs(expected)) * (1.0 + Q))
                    << c.name << " f=" << f << " Q=" << Q << " g=" << g << " w=" << w;
            }
        }
    }
}

// Looks at the exact centre, which the random frequencies of the previous test would hardly ever
// hit.
TEST(CookbookDesigns, NotchAndBandPassPlaceTheirExtremesAtTheCentre)
{
    BiquadCoefficients notch{}, band{};
    DesignNotch(&notch, 1000.0, 2.0, 48000.0);
    DesignBandPass(&band, 1000.0, 2.0, 48000.0);
    // Here 2 pi / 48, about 0.131 radians per sample.
    const double w0 = 2.0 * kPi * 1000.0 / 48000.0;
    // The zeros lie on the unit circle at w0, so only the rounding of the float coefficients keeps
    // this from being exactly 0.
    EXPECT_LT(std::abs(StageResponse(notch, w0)), 1e-4);
    EXPECT_NEAR(std::abs(StageResponse(notch, 0.0)), 1.0, 1e-5);
    EXPECT_NEAR(std::abs(StageResponse(band, w0)), 1.0, 1e-4);
    // A tolerance of 0.0 asks for equal values. The notch numerator s^2 + 1 turns into a symmetric
    // one, with b1 equal to the denominator's a1.
    EXPECT_NEAR(notch.b0, notch.b2, 0.0);
    EXPECT_EQ(notch.b1, notch.a1);
}

// Each guarded design has three outcomes: pass-through when disabled, a constant limit from
// Nyquist upwards, and otherwise the very bits of the plain design.
TEST(GuardedDesigns, DisabledOrAtNyquistGiveTheFilterLimit)
{
    using Guarded = std::function<void(BiquadCoefficients*, double f, int32_t enable)>;
    constexpr double kQ = 0.9, kGain = 6.0, kRate = 48000.0;
    const BiquadCoefficients pass = kBiquadPassThrough;
    // The limit for high-pass and band-pass, whose pass band has moved out of the representable
    // range. Disabling them still gives pass-through, not silence.
    const BiquadCoefficients zero = {0, 0, 0, 0, 0};
    // A low shelf with its corner at Nyquist covers the whole band, leaving a constant factor of
    // 10^(6/20), about 1.995. It is computed in double and narrowed once, since the comparison is
    // bitwise.
    const BiquadCoefficients flatGain = {static_cast<float>(std::pow(10.0, kGain / 20.0)), 0, 0, 0, 0};
    struct Case {
        const char* name;
        Guarded guarded;
        std::function<void(BiquadCoefficients*, double f)> plain;
        BiquadCoefficients limit;
    };
    // The limit column is the value expected at and above 24 kHz. The high shelf, low-pass,
    // peaking and notch filters have no effect left below Nyquist there, hence pass-through.
    const Case cases[] = {
        {"peaking", [&](auto* o, double f, int32_t e) { DesignPeakingEQGuarded(o, f, kQ, kGain, kRate, e); },
         [&](auto* o, double f) { DesignPeakingEQ(o, f, kQ, kGain, kRate); }, pass},
        {"low shelf", [&](auto* o, double f, int32_t e) { DesignLowShelfGuarded(o, f, kQ, kGain, kRate, e); },
         [&](auto* o, double f) { DesignLowShelf(o, f, kQ, kGain, kRate); }, flatGain},
        {"high shelf", [&](auto* o, double f, int32_t e) { DesignHighShelfGuarded(o, f, kQ, kGain, kRate, e); },
         [&](auto* o, double f) { DesignHighShelf(o, f, kQ, kGain, kRate); }, pass},
        {"low-pass", [&](auto* o, double f, int32_t e) { DesignLowPassGuarded(o, f, kQ, kRate, e); },
         [&](auto* o, double f) { DesignLowPass(o, f, kQ, kRate); }, pass},
        {"high-pass", [&](auto* o, double f, int32_t e) { DesignHighPassGuarded(o, f, kQ, kRate, e); },
         [&](auto* o, double f) { DesignHighPass(o, f, kQ, kRate); }, zero},
        {"band-pass", [&](auto* o, double f, int32_t e) { DesignBandPassGuarded(o, f, kQ, kRate, e); },
         [&](auto* o, double f) { DesignBandPass(o, f, kQ, kRate); }, zero},
        {"notch", [&](auto* o, double f, int32_t e) { DesignNotchGuarded(o, f, kQ, kRate, e); },
         [&](auto* o, double f) { DesignNotch(o, f, kQ, kRate); }, pass},
    };
    // Filled in before each guarded call, so a field the design fails to write shows up as a 9.
    const BiquadCoefficients junk = {9, 9, 9, 9, 9};
    for (const Case& c : cases) {
        BiquadCoefficients out = junk, expected{};
        c.guarded(&out, 1000.0, 0);
        EXPECT_TRUE(SameRecord(out, pass)) << c.name << " disabled: " << Text(out);
        // Nyquist itself, 48000 / 2 = 24000, already belongs to the limit case.
        for (const double f : {24000.0, 30000.0}) {
            out = junk;
            c.guarded(&out, f, 1);
            EXPECT_TRUE(SameRecord(out, c.limit)) << c.name << " at " << f << ": " << Text(out);
        }
        // 23999 lies just under Nyquist and must still go through the plain design, which fixes
        // the boundary from the other side.
        for (const double f : {20.0, 1000.0, 23999.0}) {
            out = junk;
            c.guarded(&out, f, -3);  // any non-zero enable
            c.plain(&expected, f);
            EXPECT_TRUE(SameRecord(out, expected)) << c.name << " at " << f;
        }
    }
}

// At order 1 the switch returns a single cookbook section; the width and ripple arguments have no
// part in the expected result.
TEST(DesignFilterSwitch, OrderOneUsesTheGuardedCookbookDesigns)
{
    constexpr double kF = 800.0, kWidth = 300.0, kGain = -4.5, kRate = 44100.0;
    struct Case {
        int32_t type;
        double Q;
        std::function<void(BiquadCoefficients*)> expected;
    };
    // The shelf rows show Q capped at 1: 3.0 and 2.0 become 1.0, while 0.5 is kept. The other
    // filters take Q as given, and the unknown types 17 and -1 are treated as peaking.
    const Case cases[] = {
        {kFilterLowShelf, 3.0, [&](auto* o) { DesignLowShelfGuarded(o, kF, 1.0, kGain, kRate, 1); }},
        {kFilterLowShelf, 0.5, [&](auto* o) { DesignLowShelfGuarded(o, kF, 0.5, kGain, kRate, 1); }},
        {kFilterHighShelf, 2.0, [&](auto* o) { DesignHighShelfGuarded(o, kF, 1.0, kGain, kRate, 1); }},
        {kFilterLowPass, 2.0, [&](auto* o) { DesignLowPassGuarded(o, kF, 2.0, kRate, 1); }},
        {kFilterHighPass, 2.0, [&](auto* o) { DesignHighPassGuarded(o, kF, 2.0, kRate, 1); }},
        {kFilterBandPass, 2.0, [&](auto* o) { DesignBandPassGuarded(o, kF, 2.0, kRate, 1); }},
        {kFilterPeaking, 2.0, [&](auto* o) { DesignPeakingEQGuarded(o, kF, 2.0, kGain, kRate, 1); }},
        {17, 2.0, [&](auto* o) { DesignPeakingEQGuarded(o, kF, 2.0, kGain, kRate, 1); }},
        {-1, 2.0, [&](auto* o) { DesignPeakingEQGuarded(o, kF, 2.0, kGain, kRate, 1); }},
    };
    for (const Case& c : cases) {
        // Orders of zero and below must behave as order 1.
        for (const int32_t order : {1, 0, -2}) {
            BiquadCoefficients out[kMaxFilterStages] = {}, expected{};
            EXPECT_EQ(DesignFilter(out, kF, kWidth, c.Q, kGain, 3.0, kRate, 1, c.type, order), 1);
            c.expected(&expected);
            EXPECT_TRUE(SameRecord(out[0], expected)) << "type " << c.type << " order " << order;
        }
    }
}

// From order 2 the type, gain and ripple choose the design family. Calling that family directly
// must give the same stage count and the same bits.
TEST(DesignFilterSwitch, HigherOrdersUseTheHigherOrderDesigns)
{
    constexpr double kF = 1200.0, kWidth = 900.0, kGain = 6.0, kRate = 48000.0;
    using Design = std::function<int32_t(BiquadCoefficients*, int32_t order)>;
    struct Case {
        int32_t type;
        double gainDb;
        double ripple;
        Design expected;
    };
    // The switch takes the lower band edge, the band designs take the centre: 1200 + 900 / 2 =
    // 1650 Hz, for a band from 1200 to 2100 Hz.
    const double centre = kF + kWidth / 2.0;
    // A ripple of 1.0 or more selects Chebyshev shelves and elliptic bands with a 60 dB stop band;
    // 0.9 and below select Butterworth. A shelf with 0 dB gain is Butterworth whatever the ripple,
    // and so are low-pass and high-pass. Peaking and unknown types share the band-pass path.
    const Case cases[] = {
        {kFilterLowShelf, kGain, 2.0,
         [&](auto* o, int32_t n) { return DesignChebyshevLowShelf(o, n, kRate, kF, kGain, 2.0); }},
        {kFilterLowShelf, kGain, 0.5,
         [&](auto* o, int32_t n) { return DesignButterworthLowShelf(o, n, kRate, kF, kGain); }},
        {kFilterLowShelf, 0.0, 2.0,
         [&](auto* o, int32_t n) { return DesignButterworthLowShelf(o, n, kRate, kF, 0.0); }},
        {kFilterHighShelf, -kGain, 1.0,
         [&](auto* o, int32_t n) { return DesignChebyshevHighShelf(o, n, kRate, kF, -kGain, 1.0); }},
        {kFilterHighShelf, -kGain, 0.9,
         [&](auto* o, int32_t n) { return DesignButterworthHighShelf(o, n, kRate, kF, -kGain); }},
        {kFilterLowPass, kGain, 2.0, [&](auto* o, int32_t n) { return DesignButterworthLowPass(o, n, kRate, kF); }},
        {kFilterHighPass, kGain, 2.0,
         [&](auto* o, int32_t n) { return DesignButterworthHighPass(o, n, kRate, kF); }},
        {kFilterBandPass, kGain, 1.5,
         [&](auto* o, int32_t n) { return DesignEllipticBandPass(o, n, kRate, centre, kWidth, 1.5, 60.0); }},
        {kFilterBandPass, kGain, 0.5,
         [&](auto* o, int32_t n) { return DesignButterworthBandPass(o, n, kRate, centre, kWidth); }},
        {kFilterPeaking, kGain, 0.5,
         [&](auto* o, int32_t n) { return DesignButterworthBandPass(o, n, kRate, centre, kWidth); }},
        {9, kGain, 1.0,
         [&](auto* o, int32_t n) { return DesignEllipticBandPass(o, n, kRate, centre, kWidth, 1.0, 60.0); }},
    };
    for (const Case& c : cases) {
        // Order 7 goes past the three-stage limit of the Butterworth low-pass, so the switch must
        // hand such orders on and report the limited count.
        for (int32_t order = 2; order <= 7; ++order) {
            BiquadCoefficients out[kMaxFilterStages] = {}, expected[kMaxFilterStages] = {};
            const int32_t count = DesignFilter(out, kF, kWidth, 0.7, c.gainDb, c.ripple, kRate, 1, c.type, order);
            // The counts must agree before the stages are compared one by one.
            ASSERT_EQ(count, c.expected(expected, order)) << "type " << c.type << " order " << order;
            // Without this, two designs that both returned no stages would pass the loop below
            // unchecked.
            ASSERT_GT(count, 0);
            for (int32_t i = 0; i < count; ++i)
                EXPECT_TRUE(SameRecord(out[i], expected[i])) << "type " << c.type << " stage " << i;
        }
        // Only the first record holds 9s. A disabled filter must overwrite it and report one
        // stage, even though order 4 is requested.
        BiquadCoefficients out[kMaxFilterStages] = {{9, 9, 9, 9, 9}};
        EXPECT_EQ(DesignFilter(out, kF, kWidth, 0.7, c.gainDb, c.ripple, kRate, 0, c.type, 4), 1);
        EXPECT_TRUE(SameRecord(out[0], kBiquadPassThrough)) << "disabled type " << c.type;
    }
}

namespace {
// Closed-form squared magnitudes of the prototypes at normalised frequency x.
double Chebyshev(int32_t n, double x)
{
    // The cosine form holds only for |x| <= 1, where acos is defined; beyond it the polynomial
    // grows as cosh. For n = 2 and x = 2 this gives 7, as 2 x^2 - 1 does. The sign for negative x
    // and odd n is dropped outside the band, which is harmless because the result is squared.
    return std::fabs(x) <= 1.0 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(std::fabs(x)));
}

// Gives 1/2 at x = 1 for every order. The exponent is an even whole number, so the negative x of
// the band-pass map is fine.
double ButterworthPower(int32_t n, double x)
{
    return 1.0 / (1.0 + std::pow(x, 2.0 * n));
}

// Low shelf: gain g below the cut-off, sqrt(g) at it, 1 above.
double ButterworthShelfPower(int32_t n, double g, double x)
{
    // As powers: g * g at x = 0, (g + 1) / (1/g + 1) = g at x = 1, and 1 for large x. Here g is
    // the amplitude gain, not its square.
    return (g + std::pow(x, 2.0 * n)) / (1.0 / g + std::pow(x, 2.0 * n));
}

// Checks the sections singly, because an unstable one could not be recognised from the magnitude
// of the whole cascade.
void ExpectStagesStable(const BiquadCoefficients* stages, int32_t count, const std::string& what)
{
    for (int32_t i = 0; i < count; ++i)
        EXPECT_TRUE(Stable(stages[i])) << what << " stage " << i << " " << Text(stages[i]);
}

// Compares |H|^2 of the cascade with `power(x)` on a grid, x being the
// prototype frequency that digital w maps to.
void ExpectPower(const BiquadCoefficients* stages, int32_t count, const std::function<double(double w)>& toX,
                 const std::function<double(double x)>& power, const std::string& what)
{
    // The grid leaves out w = 0 and w = pi, where the frequency maps divide by zero or tan(w/2)
    // has its pole.
    for (int k = 1; k < 400; ++k) {
        const double w = kPi * k / 400.0;
        // std::norm is already the squared magnitude, which is what `power` returns.
        const double actual = std::norm(CascadeResponse(stages, count, w));
        const double expected = power(toX(w));
        // The fixed part carries the comparison in a stop band, where the expected power nears 0;
        // the relative part scales with a shelf's gain. At an expected power of 1 the bound is
        // 0.0022.
        EXPECT_NEAR(actual, expected, 2e-4 + 2e-3 * expected) << what << " w=" << w;
    }
}

// The analog frequency that the bilinear transform assigns to f, which must lie below rate / 2.
double Warp(double f, double rate)
{
    return std::tan(kPi * f / rate);
}
}

// One low-pass formula per family serves all shapes: the high variants use the reciprocal map, and
// the band-pass uses a map that sends both band edges to |x| = 1.
TEST(ButterworthDesigns, MatchTheClosedFormMagnitude)
{
    constexpr double kRate = 48000.0;
    for (int32_t n = 1; n <= 6; ++n) {
        for (const double fc : {500.0, 3000.0, 12000.0}) {
            const double wc = Warp(fc, kRate);
            const std::string what = "order " + std::to_string(n) + " fc " + std::to_string(fc);
            BiquadCoefficients s[kMaxFilterStages];

            int32_t count = DesignButterworthLowPass(s, n, kRate, fc);
            // A biquad holds two poles, and an odd order leaves one pole for a stage of its own:
            // order 5 takes 3 stages.
            EXPECT_EQ(count, (n + 1) / 2);
            ExpectStagesStable(s, count, "LP " + what);
            ExpectPower(s, count, [&](double w) { return std::tan(w / 2) / wc; },
                        [&](double x) { return ButterworthPower(n, x); }, "LP " + what);

            count = DesignButterworthHighPass(s, n, kRate, fc);
            // The high-pass has a lower order limit, so both the stage count and the expected
            // curve must use the limited order.
            const int32_t hpOrder = std::min(n, kMaxButterworthHighPassOrder);
            EXPECT_EQ(count, (hpOrder + 1) / 2);
            ExpectStagesStable(s, count, "HP " + what);
            // The reciprocal map swaps 0 and infinity, turning the low-pass formula into a
            // high-pass one while x stays 1 at the cut-off.
            ExpectPower(s, count, [&](double w) { return wc / std::tan(w / 2); },
                        [&](double x) { return ButterworthPower(hpOrder, x); }, "HP " + what);

            for (const double gainDb : {9.0, -7.0}) {
                // An amplitude gain, as ButterworthShelfPower expects: 9 dB gives about 2.82, and
                // -7 dB about 0.447.
                const double g = std::pow(10.0, gainDb / 20.0);
                count = DesignButterworthLowShelf(s, n, kRate, fc, gainDb);
                EXPECT_EQ(count, (n + 1) / 2);
                ExpectStagesStable(s, count, "LS " + what);
                ExpectPower(s, count, [&](double w) { return std::tan(w / 2) / wc; },
                            [&](double x) { return ButterworthShelfPower(n, g, x); }, "LS " + what);
                count = DesignButterworthHighShelf(s, n, kRate, fc, gainDb);
                ExpectStagesStable(s, count, "HS " + what);
                ExpectPower(s, count, [&](double w) { return wc / std::tan(w / 2); },
                            [&](double x) { return ButterworthShelfPower(n, g, x); }, "HS " + what);
            }
        }
        // Pass band from 2 kHz to 5 kHz: x = (W^2 - W0^2) / (W BW).
        const double lo = Warp(2000.0, kRate), hi = Warp(5000.0, kRate);
        BiquadCoefficients s[kMaxFilterStages];
        // A centre of 3500 Hz and a width of 3000 Hz give the edges 2000 and 5000 Hz used for lo
        // and hi.
        const int32_t count = DesignButterworthBandPass(s, n, kRate, 3500.0, 3000.0);
        // The band-pass transform doubles the number of poles, so order n fills n biquads.
        EXPECT_EQ(count, n);
        ExpectStagesStable(s, count, "BP");
        ExpectPower(s, count,
                    [&](double w) {
                        // With W = hi the quotient below is 1, with W = lo it is -1, and it is 0
                        // at sqrt(lo * hi), the peak.
                        const double W = std::tan(w / 2);
                        return (W * W - lo * hi) / (W * (hi - lo));
                    },
                    [&](double x) { return ButterworthPower(n, x); }, "BP order " + std::to_string(n));
    }
}

// Orders that are too high are cut down to what the design supports and still give a filter;
// orders of zero or less give no stages.
TEST(ButterworthDesigns, OrdersAreLimited)
{
    BiquadCoefficients s[kMaxFilterStages + 2];
    EXPECT_EQ(DesignButterworthLowPass(s, 9, 48000.0, 1000.0), 3);
    EXPECT_EQ(DesignButterworthHighPass(s, 6, 48000.0, 1000.0), 2);
    EXPECT_EQ(DesignButterworthBandPass(s, 8, 48000.0, 1000.0, 200.0), 6);
    EXPECT_EQ(DesignButterworthLowPass(s, 0, 48000.0, 1000.0), 0);
    EXPECT_EQ(DesignButterworthLowShelf(s, -1, 48000.0, 1000.0, 3.0), 0);
}

// In the shelf band the power swings between the full gain and the ripple edge, and past the
// cut-off it heads for 1.
TEST(ChebyshevShelves, RippleInTheShelfBandAndFlatBeyond)
{
    constexpr double kRate = 44100.0;
    for (int32_t n = 2; n <= 6; ++n) {
        for (const double gainDb : {12.0, -10.0}) {
            for (const double rippleDb : {1.0, 3.0, 8.0}) {
                const double g2 = std::pow(10.0, gainDb / 10.0);
                // The ripple is limited to half the gain in dB: 8 dB becomes 6 for a gain of 12 dB
                // and 5 for -10 dB. The smaller ripples pass unchanged.
                const double ripple = std::pow(10.0, std::min(rippleDb, std::fabs(gainDb) / 2) / 10.0);
                // |H|^2 = (g^2 b + T^2) / (b + T^2), b set by the squared gain
                // `edge` that the ripple leaves where |T| = 1.
                const double edge = gainDb > 0 ? g2 / ripple : g2 * ripple;
                // Solves (g2 b + 1) / (b + 1) = edge. For 12 dB gain and 3 dB ripple, g2 = 15.85
                // and edge = 7.94, so b = 6.94 / 7.91 = 0.88. For a cut both differences are
                // negative, and b is still positive.
                const double b = (edge - 1.0) / (g2 - edge);
                const auto power = [&](double x) {
                    // Where T is 0 the power is g2, and where |T| is 1 it is the edge value; these
                    // are the two limits of the ripple.
                    const double t = Chebyshev(n, x);
                    return (g2 * b + t * t) / (b + t * t);
                };
                const double fc = 2500.0, wc = Warp(fc, kRate);
                const std::string what = "order " + std::to_string(n) + " gain " + std::to_string(gainDb) +
                                         " ripple " + std::to_string(rippleDb);
                BiquadCoefficients s[kMaxFilterStages];
                int32_t count = DesignChebyshevLowShelf(s, n, kRate, fc, gainDb, rippleDb);
                EXPECT_EQ(count, (n + 1) / 2);
                ExpectStagesStable(s, count, "LS " + what);
                ExpectPower(s, count, [&](double w) { return std::tan(w / 2) / wc; }, power, "LS " + what);
                count = DesignChebyshevHighShelf(s, n, kRate, fc, gainDb, rippleDb);
                ExpectStagesStable(s, count, "HS " + what);
                ExpectPower(s, count, [&](double w) { return wc / std::tan(w / 2); }, power, "HS " + what);
            }
        }
    }
}

// A gain of 0 dB or a negative ripple leaves nothing to ripple, and the result must then be the
// Butterworth shelf bit for bit.
TEST(ChebyshevShelves, WithoutRoomForRippleFallBackToButterworth)
{
    BiquadCoefficients cheb[kMaxFilterStages], butter[kMaxFilterStages];
    for (const double gainDb : {0.0, 4.0}) {
        const int32_t count = DesignChebyshevLowShelf(cheb, 4, 48000.0, 1000.0, gainDb, gainDb == 0.0 ? 2.0 : -1.0);
        ASSERT_EQ(count, DesignButterworthLowShelf(butter, 4, 48000.0, 1000.0, gainDb));
        for (int32_t i = 0; i < count; ++i)
            EXPECT_TRUE(SameRecord(cheb[i], butter[i])) << gainDb;
    }
}

namespace {
// Complete elliptic integral K by the arithmetic-geometric mean: a method
// of its own, independent of the Landen sequences of the design.
double EllipticK(double k)
{
    // k is the modulus, not its square. The mean starts from 1 and the complementary modulus; k =
    // 0 gives pi / 2.
    double a = 1.0, b = std::sqrt(1.0 - k * k);
    // The mean converges quadratically, so 40 rounds are ample for double precision.
    for (int i = 0; i < 40; ++i) {
        // Held aside because the geometric mean on the next line still needs the old a.
        const double an = (a + b) / 2.0;
        b = std::sqrt(a * b);
        a = an;
    }
    return kPi / (2.0 * a);
}

double EllipticKPrime(double k)
{
    return EllipticK(std::sqrt(1.0 - k * k));
}

// The selectivity k of an order-n elliptic filter with discrimination k1:
// n K(k1) / K'(k1) = K(k) / K'(k), solved by bisection.
double Selectivity(int32_t n, double k1)
{
    // For n = 1 the equation gives k = k1. A higher order raises the target and moves k towards 1,
    // which means a narrower transition band.
    const double target = n * EllipticK(k1) / EllipticKPrime(k1);
    // The bracket keeps clear of 0 and 1, where one of the two integrals is infinite.
    double lo = 1e-12, hi = 1.0 - 1e-15;
    // K / K' rises with k, so a ratio below the target means that the root lies above mid and lo
    // moves up. After 200 halvings the bracket is as tight as doubles allow.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2.0;
        (EllipticK(mid) / EllipticKPrime(mid) < target ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

// Checks a cascade against the elliptic bounds: |H|^2 in [1/(1+ep^2), 1] in
// the pass band (x <= 1), at most 1/(1+es^2) in the stop band (x >= 1/k),
// both bounds reached (equiripple).
void ExpectElliptic(const BiquadCoefficients* s, int32_t count, int32_t n, double rippleDb, double stopDb,
                    const std::function<double(double w)>& toX, const std::string& what)
{
    // For 1 dB ripple ep2 is 0.259 and the pass-band floor 0.794; for 60 dB es2 is 999999 and the
    // stop-band ceiling 1e-6.
    const double ep2 = std::pow(10.0, rippleDb / 10.0) - 1.0;
    const double es2 = std::pow(10.0, stopDb / 10.0) - 1.0;
    // The discrimination k1 is ep / es, hence the root. The resulting k puts the stop-band edge at
    // x = 1 / k.
    const double k = Selectivity(n, std::sqrt(ep2 / es2));
    const double passFloor = 1.0 / (1.0 + ep2), stopCeiling = 1.0 / (1.0 + es2);
    // Starting values outside the expected results: if no grid point fell in the pass band,
    // passMin would stay 2 and fail its check.
    double passMin = 2.0, passMax = 0.0, stopMax = 0.0;
    // A much finer grid than in ExpectPower, since the extremes of the ripple have to be hit
    // closely and not just bounded.
    for (int i = 1; i < 20000; ++i) {
        const double w = kPi * i / 20000.0;
        // The band maps yield negative x on one side of the centre, and the prototype's magnitude
        // is even in x.
        const double x = std::fabs(toX(w));
        const double p = std::norm(CascadeResponse(s, count, w));
        // Points with 1 < x < 1 / k lie in the transition band, where the bounds promise nothing,
        // and are skipped.
        if (x <= 1.0) {
            passMin = std::min(passMin, p);
            passMax = std::max(passMax, p);
        } else if (x >= 1.0 / k) {
            stopMax = std::max(stopMax, p);
        }
    }
    EXPECT_NEAR(passMin, passFloor, 3e-3) << what;
    EXPECT_NEAR(passMax, 1.0, 3e-3) << what;
    // Relative margin, because a fixed one such as the 3e-3 above would swamp a ceiling of 1e-6.
    EXPECT_LT(stopMax, stopCeiling * 1.05) << what;
    // From order 2 the stop band ripples up to its bound; at order 1 it falls
    // from the bound at its edge, which the grid does not resolve.
    if (n >= 2) {
        EXPECT_GT(stopMax, stopCeiling * 0.8) << what;
    }
}
}

// Runs the low-pass, band-stop and band-pass forms through the same bounds, each with the map that
// brings it back to the low-pass prototype.
TEST(EllipticDesigns, MeetTheirPassAndStopBandBounds)
{
    constexpr double kRate = 48000.0;
    struct Shape {
        double rippleDb;
        double stopDb;
    };
    for (const Shape shape : {Shape{1.0, 60.0}, Shape{0.5, 40.0}, Shape{3.0, 80.0}}) {
        for (int32_t n = 1; n <= 6; ++n) {
            const std::string what = "order " + std::to_string(n) + " ripple " + std::to_string(shape.rippleDb) +
                                     " stop " + std::to_string(shape.stopDb);
            BiquadCoefficients s[kMaxFilterStages];
            const double wc = Warp(4000.0, kRate);
            int32_t count = DesignEllipticFilter(s, n, kRate, 4000.0, shape.rippleDb, shape.stopDb);
            EXPECT_EQ(count, (n + 1) / 2);
            ExpectStagesStable(s, count, "LP " + what);
            ExpectElliptic(s, count, n, shape.rippleDb, shape.stopDb,
                           [&](double w) { return std::tan(w / 2) / wc; }, "LP " + what);

            const double lo = Warp(3000.0, kRate), hi = Warp(6000.0, kRate);
            // 4500 Hz with a width of 3000 Hz gives the edges 3000 and 6000 Hz.
            count = DesignEllipticBandStop(s, n, kRate, 4500.0, 3000.0, shape.rippleDb, shape.stopDb);
            EXPECT_EQ(count, n);
            ExpectStagesStable(s, count, "BS " + what);
            ExpectElliptic(s, count, n, shape.rippleDb, shape.stopDb,
                           [&](double w) {
                               // The band-stop map is the band-pass one inverted, up to sign: |x|
                               // is 1 at both edges, 0 at W = 0 and unbounded at sqrt(lo * hi), so
                               // the centre falls in the stop band.
                               const double W = std::tan(w / 2);
                               return W * (hi - lo) / (lo * hi - W * W);
                           },
                           "BS " + what);

            count = DesignEllipticBandPass(s, n, kRate, 4500.0, 3000.0, shape.rippleDb, shape.stopDb);
            // The limited order goes into the bounds as well as the count, because the stop-band
            // edge 1 / k depends on it.
            const int32_t bpOrder = std::min(n, kMaxEllipticBandPassOrder);
            EXPECT_EQ(count, bpOrder);
            ExpectStagesStable(s, count, "BP " + what);
            ExpectElliptic(s, count, bpOrder, shape.rippleDb, shape.stopDb,
                           [&](double w) {
                               const double W = std::tan(w / 2);
                               return (W * W - lo * hi) / (W * (hi - lo));
                           },
                           "BP " + what);
        }
    }
}

// A stop-band attenuation must exceed the ripple, and the ripple must be above zero. Equal values,
// 0 dB ripple, 5 dB against 2 dB, and order 0 all return no stages.
TEST(EllipticDesigns, RefuseShapesWithoutAStopBand)
{
    BiquadCoefficients s[kMaxFilterStages];
    EXPECT_EQ(DesignEllipticFilter(s, 4, 48000.0, 1000.0, 3.0, 3.0), 0);
    EXPECT_EQ(DesignEllipticFilter(s, 4, 48000.0, 1000.0, 0.0, 50.0), 0);
    EXPECT_EQ(DesignEllipticBandStop(s, 4, 48000.0, 1000.0, 100.0, 5.0, 2.0), 0);
    EXPECT_EQ(DesignEllipticBandPass(s, 0, 48000.0, 1000.0, 100.0, 1.0, 60.0), 0);
}
