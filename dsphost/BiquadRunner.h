// Runs a biquad stage over samples.
#pragma once

#include "dsphost/BiquadCoefficients.h"

#include <cstdint>

// One sample: the feed-forward sum in single precision, the feedback in
// double precision.
float ProcessBiquad(BiquadState* state, float x);

// A block, entirely in double precision; `in` and `out` may be the same
// buffer. Flushes denormals for its own duration. Real-time safe.
void ProcessBiquadBlock(BiquadState* state, const float* in, float* out, int32_t count);
