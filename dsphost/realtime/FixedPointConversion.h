// Sample conversion for the fixed-point platforms: 24 significant bits at
// the top of a signed 32-bit word.
#pragma once

#include <cstdint>

// x * 2^23 truncated toward zero, saturated to -2^23 .. 2^23-1, shifted left
// by 8. NaN becomes 0.
int32_t FloatToFixed24(float x);
// Arithmetic shift right by 8, times 2^-23.
float Fixed24ToFloat(int32_t v);

void ConvertFloatToFixed24(const float* in, int32_t* out, int32_t frames);
void ConvertFixed24ToFloat(const int32_t* in, float* out, int32_t frames);
