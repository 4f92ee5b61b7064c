// The order in which received parameter values are applied: the engines
// need some values (the DSP host's own commands, the endpoint-wide switches,
// the main volume and limiter settings) before the others.
#pragma once

#include <cstdint>

// Higher first; 200 for every value that no rule names.
int32_t ParamApplyPriority(int32_t componentID, int32_t paramID);
