// One second-order IIR stage and the history that runs it.
#pragma once

#include <cstdint>

// (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2): every term already
// divided by a0.
struct BiquadCoefficients {
    float b0;
    float b1;
    float b2;
    float a1;
    float a2;
};

inline constexpr BiquadCoefficients kBiquadPassThrough = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Direct form I history. The coefficients are referenced, not copied, so a
// design written into the record takes effect at the next sample; the outputs
// are kept in double precision, where the recursion runs.
struct BiquadState {
    const BiquadCoefficients* coefficients = &kBiquadPassThrough;
    float x1 = 0.0f;
    float x2 = 0.0f;
    double y1 = 0.0;
    double y2 = 0.0;
};

// b0, b1 and b2 times `gain` (the stage's own level), a1 and a2 as given.
inline void SetBiquadCoefficients(BiquadCoefficients* c, float b0, float b1, float b2, float a1, float a2, float gain)
{
    *c = {b0 * gain, b1 * gain, b2 * gain, a1, a2};
}

inline void ResetBiquadCoefficients(BiquadCoefficients* c)
{
    *c = kBiquadPassThrough;
}

// Forgets the past samples; the coefficients stay.
inline void ClearBiquadHistory(BiquadState& state)
{
    state.x1 = 0.0f;
    state.x2 = 0.0f;
    state.y1 = 0.0;
    state.y2 = 0.0;
}
