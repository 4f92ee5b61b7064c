// The process-wide minimal standard random generator (Park and Miller) and
// the white noise drawn from it.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr uint32_t kMinStdRandomSeed = 1;
inline constexpr uint32_t kMinStdRandomModulus = 0x7FFFFFFF;  // 2^31 - 1
inline constexpr uint32_t kMinStdRandomMultiplier = 16807;

// Shared by every context and thread without a lock: two contexts that make
// white noise at once interleave one sequence. Loads and stores are relaxed
// atomics so that the race is a defined one; the step itself is not atomic.
extern std::atomic<uint32_t> g_minStdRandomState;

// 16807 * state mod (2^31 - 1), for a state in 1 .. 2^31 - 2.
uint32_t MinStdRandomNext(uint32_t state);

// Advances the process-wide state and returns it.
uint32_t MinStdRandom();

// One white-noise sample for the random value r: 1 - floor(r / 128) * 2^-23,
// which lies in (-1, 1] for every r the generator yields.
inline float WhiteNoiseFromRandom(uint32_t r)
{
    return 1.0f - static_cast<float>(r >> 7) * (1.0f / 8388608.0f);
}

// Writes `frames` fresh white-noise samples, one draw each; frames <= 0
// writes nothing.
void GenerateWhiteNoise(float* out, int32_t frames);
