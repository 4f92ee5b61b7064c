// Whether an endpoint id that a caller gives names an endpoint index.
#pragma once

#include <cstdint>

// An endpoint id that is all decimal digits (the empty one too) names an
// endpoint index (`isNumber`); false when it does not, or names one beyond
// 32 bits.
bool ParseEndpointIndex(const char* text, bool& isNumber, uint32_t& index);
