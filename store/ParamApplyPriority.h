// The order in which received parameter values are applied: some values
// (the DSP host's own commands, endpoint-wide switches, some of the engines'
// own) must reach an engine before the others.
#pragma once

#include <cstdint>

// Higher first; 200 for every value that no rule names.
int32_t ParamApplyPriority(int32_t componentID, int32_t paramID);
