// Decibel conversions of user parameters.
#pragma once

// 10^(dB/20) in single precision.
float DbToLinear(float dB);
// 20*log10(linear), floored at -130 dB; values at or below 0 and NaN give -130.
float LinearToDb(float linear);
// The larger of -130 and the value (NaN gives -130).
float FloorDb(float dB);
