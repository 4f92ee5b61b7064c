#include "dsphost/HigherOrderFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {
using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr Complex kJ{0.0, 1.0};

constexpr int32_t kMaxPrototypeOrder = 6;
constexpr int32_t kMaxPrototypeSections = (kMaxPrototypeOrder + 1) / 2;

// A pole or zero of the s-plane, possibly at infinity.
struct Root {
    Complex value;
    bool infinite;
};

constexpr Root kInfinity = {Complex{}, true};

// One section of a prototype normalised to 1 rad/s: a conjugate pair of
// poles with a conjugate pair of zeros, or one real pole with one real zero.
struct PrototypeSection {
    Complex pole;
    Root zero;
    bool pair;
};

struct AnalogPrototype {
    PrototypeSection sections[kMaxPrototypeSections];
    int32_t count;
    // |H(0)|: the gain that the digital design is scaled to at the point
    // that s = 0 of the prototype becomes.
    double gainAtZero;
};

enum class Band { LowPass, HighPass, BandPass, BandStop };

// The pre-warped target: the edge for low- and high-pass, the squared centre
// and the width for the band transformations.
struct Warp {
    double edge;
    double centreSquared;
    double width;
};

// A digital stage as its roots; a first-order stage uses one pole and one
// zero, the second ones staying at the origin.
struct DigitalStage {
    Complex zeros[2];
    Complex poles[2];
};

struct DigitalDesign {
    DigitalStage stages[kMaxFilterStages];
    int32_t count;
};

void AddSection(AnalogPrototype& proto, Complex pole, Root zero, bool pair)
{
    proto.sections[proto.count++] = {pole, zero, pair};
}

// Angle of pole k (from 1) of an order-n Butterworth or Chebyshev prototype,
// measured from the imaginary axis.
double PoleAngle(int32_t k, int32_t n)
{
    return (2.0 * k - 1.0) * kPi / (2.0 * n);
}

// Poles at the Butterworth angles on an ellipse with semi-axes poleReal and
// poleImag (Chebyshev: sinh v and cosh v; Butterworth: a circle). Zeros
// likewise on their own ellipse, or at infinity when zeroReal is 0.
AnalogPrototype EllipsePrototype(int32_t order, double poleReal, double poleImag, double zeroReal,
                                 double zeroImag, double gainAtZero)
{
    AnalogPrototype proto{};
    const bool finiteZeros = zeroReal != 0.0;
    for (int32_t k = 1; k <= order / 2; ++k) {
        const double theta = PoleAngle(k, order);
        const Complex pole{-poleReal * std::sin(theta), poleImag * std::cos(theta)};
        const Root zero = finiteZeros ? Root{{-zeroReal * std::sin(theta), zeroImag * std::cos(theta)}, false}
                                      : kInfinity;
        AddSection(proto, pole, zero, true);
    }
    if (order % 2 != 0)
        AddSection(proto, Complex{-poleReal, 0.0}, finiteZeros ? Root{{-zeroReal, 0.0}, false} : kInfinity,
                   false);
    proto.gainAtZero = gainAtZero;
    return proto;
}

AnalogPrototype ButterworthPrototype(int32_t order)
{
    return EllipsePrototype(order, 1.0, 1.0, 0.0, 0.0, 1.0);
}

// |H(jw)|^2 = (g + w^2n) / (1/g + w^2n): gain g below the cut-off, 1 above,
// sqrt(g) at it.
AnalogPrototype ButterworthShelfPrototype(int32_t order, double gainDb)
{
    const double g = std::pow(10.0, gainDb / 20.0);
    const double poleRadius = std::pow(g, -1.0 / (2.0 * order));
    const double zeroRadius = std::pow(g, 1.0 / (2.0 * order));
    return EllipsePrototype(order, poleRadius, poleRadius, zeroRadius, zeroRadius, g);
}

// |H(jw)|^2 = (a + T_n(w)^2) / (b + T_n(w)^2) with a = g^2 b: the monic
// polynomials whose roots are the Chebyshev poles for ripple factors
// 1/sqrt(a) and 1/sqrt(b) have exactly these magnitudes. Between the zeros
// of T_n the gain is g; where |T_n| = 1 it is off by the ripple.
AnalogPrototype ChebyshevShelfPrototype(int32_t order, double gainDb, double rippleDb)
{
    const double g2 = std::pow(10.0, gainDb / 10.0);
    const double ripple = std::pow(10.0, rippleDb / 10.0);
    const double edge = g2 > 1.0 ? g2 / ripple : g2 * ripple;  // squared gain where |T_n| = 1
    const double b = (edge - 1.0) / (g2 - edge);
    const double a = g2 * b;
    const double vPole = std::asinh(std::sqrt(b)) / order;
    const double vZero = std::asinh(std::sqrt(a)) / order;
    const double t0 = order % 2 == 0 ? 1.0 : 0.0;  // T_n(0)^2
    return EllipsePrototype(order, std::sinh(vPole), std::cosh(vPole), std::sinh(vZero), std::cosh(vZero),
                            std::sqrt((a + t0) / (b + t0)));
}

// --- Jacobian elliptic functions by descending Landen transformations ---

constexpr int32_t kMaxLandenSteps = 24;

struct LandenSequence {
    double modulus;                 // k
    double steps[kMaxLandenSteps];  // k_1, k_2, ... falling towards 0
    int32_t count;
};

// Takes the complement as well, so that moduli close to 1 keep their
// precision: k_n = (1 - k'_(n-1)) / (1 + k'_(n-1)), k'_n = 2 sqrt(k'_(n-1)) / (1 + k'_(n-1)).
LandenSequence MakeLanden(double k, double kComplement)
{
    LandenSequence seq{};
    seq.modulus = k;
    double kc = kComplement;
    double kn = k;
    while (seq.count < kMaxLandenSteps && kn > 1e-16) {
        kn = (1.0 - kc) / (1.0 + kc);
        kc = 2.0 * std::sqrt(kc) / (1.0 + kc);
        seq.steps[seq.count++] = kn;
    }
    return seq;
}

// cd(u K) and sn(u K) with u in units of the quarter period K.
Complex AscendFrom(Complex w, const LandenSequence& seq)
{
    for (int32_t n = seq.count - 1; n >= 0; --n)
        w = (1.0 + seq.steps[n]) * w / (1.0 + seq.steps[n] * w * w);
    return w;
}

Complex Cd(Complex u, const LandenSequence& seq)
{
    return AscendFrom(std::cos(u * (kPi / 2.0)), seq);
}

Complex Sn(Complex u, const LandenSequence& seq)
{
    return AscendFrom(std::sin(u * (kPi / 2.0)), seq);
}

// Inverse of Cd and Sn, in units of K.
Complex InverseCd(Complex w, const LandenSequence& seq)
{
    double previous = seq.modulus;
    for (int32_t n = 0; n < seq.count; ++n) {
        w = w / (1.0 + std::sqrt(1.0 - w * w * previous * previous)) * (2.0 / (1.0 + seq.steps[n]));
        previous = seq.steps[n];
    }
    return std::acos(w) * (2.0 / kPi);
}

Complex InverseSn(Complex w, const LandenSequence& seq)
{
    return 1.0 - InverseCd(w, seq);
}

// Elliptic prototype after the exact solution of the degree equation: the
// selectivity k follows from the order and the discrimination k1 =
// eps_pass / eps_stop; zeros at j / (k cd(u_i K)), poles at j cd((u_i - j v0) K)
// with u_i = (2i - 1) / n. Pass band edge at 1 rad/s, stop band from 1/k.
AnalogPrototype EllipticPrototype(int32_t order, double rippleDb, double stopbandDb)
{
    const double epsPass = std::sqrt(std::pow(10.0, rippleDb / 10.0) - 1.0);
    const double epsStop = std::sqrt(std::pow(10.0, stopbandDb / 10.0) - 1.0);
    const double k1 = epsPass / epsStop;
    const double k1Complement = std::sqrt((1.0 - k1) * (1.0 + k1));

    const LandenSequence landenK1Complement = MakeLanden(k1Complement, k1);
    double kComplement = std::pow(k1Complement, order);
    for (int32_t i = 1; i <= order / 2; ++i) {
        const double s = Sn(Complex{(2.0 * i - 1.0) / order, 0.0}, landenK1Complement).real();
        kComplement *= s * s * s * s;
    }
    const double k = std::sqrt((1.0 - kComplement) * (1.0 + kComplement));
    const LandenSequence landenK = MakeLanden(k, kComplement);
    const LandenSequence landenK1 = MakeLanden(k1, k1Complement);

    const Complex v0 = -kJ * InverseSn(kJ / epsPass, landenK1) / static_cast<double>(order);

    AnalogPrototype proto{};
    for (int32_t i = 1; i <= order / 2; ++i) {
        const double u = (2.0 * i - 1.0) / order;
        const Complex zero = kJ / (k * Cd(Complex{u, 0.0}, landenK));
        const Complex pole = kJ * Cd(u - kJ * v0, landenK);
        AddSection(proto, pole, Root{Complex{0.0, zero.imag()}, false}, true);
    }
    if (order % 2 != 0)
        AddSection(proto, Complex{(kJ * Sn(kJ * v0, landenK)).real(), 0.0}, kInfinity, false);
    proto.gainAtZero = order % 2 == 0 ? 1.0 / std::sqrt(1.0 + epsPass * epsPass) : 1.0;
    return proto;
}

// --- Transformations and the bilinear map ---

// z = (1 + s) / (1 - s): the bilinear transform for edges pre-warped with
// tan(pi f / rate); infinity goes to Nyquist.
Complex Bilinear(Root s)
{
    return s.infinite ? Complex{-1.0, 0.0} : (1.0 + s.value) / (1.0 - s.value);
}

// The two roots of s^2 - beta s + centre^2.
void QuadraticRoots(Complex beta, double centreSquared, Root out[2])
{
    const Complex d = std::sqrt(beta * beta - 4.0 * centreSquared);
    out[0] = {(beta + d) / 2.0, false};
    out[1] = {(beta - d) / 2.0, false};
}

// The s-plane roots that one prototype root becomes: one for the low-pass
// and high-pass transformations, two for the band ones.
void MapRoot(Band band, const Warp& warp, Root x, Root out[2])
{
    switch (band) {
    case Band::LowPass:
        out[0] = x.infinite ? kInfinity : Root{x.value * warp.edge, false};
        break;
    case Band::HighPass:
        out[0] = x.infinite ? Root{Complex{}, false} : Root{warp.edge / x.value, false};
        break;
    case Band::BandPass:
        if (x.infinite) {
            out[0] = {Complex{}, false};
            out[1] = kInfinity;
        } else {
            QuadraticRoots(x.value * warp.width, warp.centreSquared, out);
        }
        break;
    case Band::BandStop:
        QuadraticRoots(x.infinite ? Complex{} : warp.width / x.value, warp.centreSquared, out);
        break;
    }
}

DigitalDesign Digitise(const AnalogPrototype& proto, Band band, const Warp& warp)
{
    DigitalDesign design{};
    const bool bandTransform = band == Band::BandPass || band == Band::BandStop;
    for (int32_t i = 0; i < proto.count; ++i) {
        const PrototypeSection& section = proto.sections[i];
        Root poles[2];
        Root zeros[2];
        MapRoot(band, warp, Root{section.pole, false}, poles);
        MapRoot(band, warp, section.zero, zeros);
        if (!bandTransform) {
            DigitalStage& stage = design.stages[design.count++];
            stage.poles[0] = Bilinear(poles[0]);
            stage.zeros[0] = Bilinear(zeros[0]);
            if (section.pair) {
                stage.poles[1] = std::conj(stage.poles[0]);
                stage.zeros[1] = std::conj(stage.zeros[0]);
            }
        } else if (!section.pair) {
            // A real pole becomes one second-order stage.
            DigitalStage& stage = design.stages[design.count++];
            for (int32_t r = 0; r < 2; ++r) {
                stage.poles[r] = Bilinear(poles[r]);
                stage.zeros[r] = Bilinear(zeros[r]);
            }
        } else {
            // Each root of the upper pole becomes a stage with its conjugate
            // (the conjugate pole's roots). Zeros at 0 and infinity are shared
            // out one of each per stage, so that no stage has a double zero at
            // DC and the other a double zero at Nyquist.
            const bool splitZeros = band == Band::BandPass && section.zero.infinite;
            for (int32_t r = 0; r < 2; ++r) {
                DigitalStage& stage = design.stages[design.count++];
                stage.poles[0] = Bilinear(poles[r]);
                stage.poles[1] = std::conj(stage.poles[0]);
                if (splitZeros) {
                    stage.zeros[0] = Complex{1.0, 0.0};
                    stage.zeros[1] = Complex{-1.0, 0.0};
                } else {
                    stage.zeros[0] = Bilinear(zeros[r]);
                    stage.zeros[1] = std::conj(stage.zeros[0]);
                }
            }
        }
    }
    return design;
}

struct DoubleStage {
    double b[3];
    double a[3];
};

Complex Response(const DoubleStage& s, Complex z)
{
    const Complex zi = 1.0 / z;
    return (s.b[0] + zi * (s.b[1] + zi * s.b[2])) / (s.a[0] + zi * (s.a[1] + zi * s.a[2]));
}

// Expands the stages, scales the first one so that the cascade's gain at
// `reference` is `gain` (with its sign kept real and positive there) and
// stores them.
int32_t StoreDesign(const DigitalDesign& design, Complex reference, double gain, BiquadCoefficients* out)
{
    DoubleStage stages[kMaxFilterStages];
    Complex total{1.0, 0.0};
    for (int32_t i = 0; i < design.count; ++i) {
        const DigitalStage& d = design.stages[i];
        DoubleStage& s = stages[i];
        s.b[0] = 1.0;
        s.b[1] = -(d.zeros[0] + d.zeros[1]).real();
        s.b[2] = (d.zeros[0] * d.zeros[1]).real();
        s.a[0] = 1.0;
        s.a[1] = -(d.poles[0] + d.poles[1]).real();
        s.a[2] = (d.poles[0] * d.poles[1]).real();
        total *= Response(s, reference);
    }
    const double scale = (total.real() < 0.0 ? -gain : gain) / std::abs(total);
    for (int32_t i = 0; i < design.count; ++i) {
        const DoubleStage& s = stages[i];
        const double k = i == 0 ? scale : 1.0;
        out[i] = {static_cast<float>(k * s.b[0]), static_cast<float>(k * s.b[1]),
                  static_cast<float>(k * s.b[2]), static_cast<float>(s.a[1]), static_cast<float>(s.a[2])};
    }
    return design.count;
}

double Prewarp(double f, double rate)
{
    return std::tan(kPi * f / rate);
}

int32_t DesignEdge(const AnalogPrototype& proto, Band band, double rate, double edge, BiquadCoefficients* out)
{
    const Warp warp = {Prewarp(edge, rate), 0.0, 0.0};
    // s = 0 of the prototype is DC for the low-pass and Nyquist for the high-pass.
    const Complex reference{band == Band::LowPass ? 1.0 : -1.0, 0.0};
    return StoreDesign(Digitise(proto, band, warp), reference, proto.gainAtZero, out);
}

int32_t DesignBand(const AnalogPrototype& proto, Band band, double rate, double centre, double width,
                   BiquadCoefficients* out)
{
    const double low = Prewarp(centre - width / 2.0, rate);
    const double high = Prewarp(centre + width / 2.0, rate);
    const Warp warp = {0.0, low * high, high - low};
    // s = 0 of the prototype is the centre for the band-pass and DC for the
    // band-stop.
    const Complex reference =
        band == Band::BandPass ? std::polar(1.0, 2.0 * std::atan(std::sqrt(low * high))) : Complex{1.0, 0.0};
    return StoreDesign(Digitise(proto, band, warp), reference, proto.gainAtZero, out);
}

int32_t LimitOrder(int32_t order, int32_t maximum)
{
    return std::clamp(order, 0, maximum);
}

// Elliptic designs need 0 < ripple < stop band depth.
bool EllipticShapeValid(double rippleDb, double stopbandDb)
{
    return rippleDb > 0.0 && stopbandDb > rippleDb;
}

// The ripple a Chebyshev shelf of this gain can have; 0 chooses the
// Butterworth shelf.
double LimitShelfRipple(double gainDb, double rippleDb)
{
    return std::clamp(rippleDb, 0.0, std::fabs(gainDb) / 2.0);
}

int32_t DesignChebyshevShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff, double gainDb,
                             double rippleDb, Band band)
{
    order = LimitOrder(order, kMaxChebyshevOrder);
    if (order == 0)
        return 0;
    const double ripple = LimitShelfRipple(gainDb, rippleDb);
    const AnalogPrototype proto = ripple > 0.0 ? ChebyshevShelfPrototype(order, gainDb, ripple)
                                               : ButterworthShelfPrototype(order, gainDb);
    return DesignEdge(proto, band, rate, cutoff, out);
}
}

int32_t DesignButterworthLowPass(BiquadCoefficients* out, int32_t order, double rate, double cutoff)
{
    order = LimitOrder(order, kMaxButterworthOrder);
    return order == 0 ? 0 : DesignEdge(ButterworthPrototype(order), Band::LowPass, rate, cutoff, out);
}

int32_t DesignButterworthHighPass(BiquadCoefficients* out, int32_t order, double rate, double cutoff)
{
    order = LimitOrder(order, kMaxButterworthHighPassOrder);
    return order == 0 ? 0 : DesignEdge(ButterworthPrototype(order), Band::HighPass, rate, cutoff, out);
}

int32_t DesignButterworthBandPass(BiquadCoefficients* out, int32_t order, double rate, double centre,
                                  double width)
{
    order = LimitOrder(order, kMaxButterworthOrder);
    return order == 0 ? 0 : DesignBand(ButterworthPrototype(order), Band::BandPass, rate, centre, width, out);
}

int32_t DesignButterworthLowShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                  double gainDb)
{
    order = LimitOrder(order, kMaxButterworthOrder);
    return order == 0 ? 0
                      : DesignEdge(ButterworthShelfPrototype(order, gainDb), Band::LowPass, rate, cutoff, out);
}

int32_t DesignButterworthHighShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                   double gainDb)
{
    order = LimitOrder(order, kMaxButterworthOrder);
    return order == 0 ? 0
                      : DesignEdge(ButterworthShelfPrototype(order, gainDb), Band::HighPass, rate, cutoff, out);
}

int32_t DesignChebyshevLowShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                double gainDb, double rippleDb)
{
    return DesignChebyshevShelf(out, order, rate, cutoff, gainDb, rippleDb, Band::LowPass);
}

int32_t DesignChebyshevHighShelf(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                                 double gainDb, double rippleDb)
{
    return DesignChebyshevShelf(out, order, rate, cutoff, gainDb, rippleDb, Band::HighPass);
}

int32_t DesignEllipticFilter(BiquadCoefficients* out, int32_t order, double rate, double cutoff,
                             double rippleDb, double stopbandDb)
{
    order = LimitOrder(order, kMaxEllipticOrder);
    if (order == 0 || !EllipticShapeValid(rippleDb, stopbandDb))
        return 0;
    return DesignEdge(EllipticPrototype(order, rippleDb, stopbandDb), Band::LowPass, rate, cutoff, out);
}

namespace {
int32_t DesignEllipticBand(BiquadCoefficients* out, int32_t order, int32_t maxOrder, Band band, double rate,
                           double centre, double width, double rippleDb, double stopbandDb)
{
    order = LimitOrder(order, maxOrder);
    if (order == 0 || !EllipticShapeValid(rippleDb, stopbandDb))
        return 0;
    return DesignBand(EllipticPrototype(order, rippleDb, stopbandDb), band, rate, centre, width, out);
}
}

int32_t DesignEllipticBandStop(BiquadCoefficients* out, int32_t order, double rate, double centre,
                               double width, double rippleDb, double stopbandDb)
{
    return DesignEllipticBand(out, order, kMaxEllipticOrder, Band::BandStop, rate, centre, width, rippleDb,
                              stopbandDb);
}

int32_t DesignEllipticBandPass(BiquadCoefficients* out, int32_t order, double rate, double centre,
                               double width, double rippleDb, double stopbandDb)
{
    return DesignEllipticBand(out, order, kMaxEllipticBandPassOrder, Band::BandPass, rate, centre, width,
                              rippleDb, stopbandDb);
}
