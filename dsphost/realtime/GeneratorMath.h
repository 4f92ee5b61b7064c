// Small numeric routines of the test-signal generators.
#pragma once

#include "dsphost/realtime/PinkNoiseGenerator.h"

// The C library's rand() in 0..32767: the Windows runtime's range as it
// stands, the low 15 bits of a wider one elsewhere.
int CLibraryRandom();

// A random double in 0 .. scale: source() * scale / 32767, from the C
// library's rand() unless another 0..32767 source is given.
double RandomDouble(double scale, PinkRandomSource source = nullptr);

// ceil(log2 |x|): the exponent of the smallest power of two not below |x|.
// Kept as a double, so 0 gives -infinity and NaN stays NaN.
double CeilLog2Magnitude(double x);
