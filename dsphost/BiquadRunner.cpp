#include "dsphost/BiquadRunner.h"

#include "dsphost/realtime/DenormalGuard.h"

float ProcessBiquad(BiquadState* state, float x)
{
    const BiquadCoefficients& c = *state->coefficients;
    const float feedForward = c.b0 * x + c.b1 * state->x1 + c.b2 * state->x2;
    const double y = static_cast<double>(feedForward) - static_cast<double>(c.a1) * state->y1 -
                     static_cast<double>(c.a2) * state->y2;
    state->x2 = state->x1;
    state->x1 = x;
    state->y2 = state->y1;
    state->y1 = y;
    return static_cast<float>(y);
}

namespace {
struct DoubleStage {
    double b0, b1, b2, a1, a2;
};

// One step of the recursion; reads x before out is written, so in-place
// blocks are safe.
inline void Step(const DoubleStage& c, double x, double& x1, double& x2, double& y1, double& y2,
                 float& out)
{
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out = static_cast<float>(y);
}
}

void ProcessBiquadBlock(BiquadState* state, const float* in, float* out, int32_t count)
{
    uint32_t savedControlWord = 0;
    DenormalGuard guard(savedControlWord);

    const BiquadCoefficients& k = *state->coefficients;
    const DoubleStage c = {k.b0, k.b1, k.b2, k.a1, k.a2};
    // The history lives in locals for the block so that the loop keeps it in
    // registers; the input history is written back as floats, as it came in.
    double x1 = state->x1;
    double x2 = state->x2;
    double y1 = state->y1;
    double y2 = state->y2;

    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Step(c, in[i], x1, x2, y1, y2, out[i]);
        Step(c, in[i + 1], x1, x2, y1, y2, out[i + 1]);
        Step(c, in[i + 2], x1, x2, y1, y2, out[i + 2]);
        Step(c, in[i + 3], x1, x2, y1, y2, out[i + 3]);
    }
    for (; i < count; ++i)
        Step(c, in[i], x1, x2, y1, y2, out[i]);

    state->x1 = static_cast<float>(x1);
    state->x2 = static_cast<float>(x2);
    state->y1 = y1;
    state->y2 = y2;
}
