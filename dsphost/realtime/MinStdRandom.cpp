#include "dsphost/realtime/MinStdRandom.h"

std::atomic<uint32_t> g_minStdRandomState{kMinStdRandomSeed};

// In 32-bit arithmetic: the 46-bit product is split at bit 16 and its
// part above bit 31 folded back in, since 2^31 = 1 modulo the modulus.
uint32_t MinStdRandomNext(uint32_t state)
{
    const uint32_t p = kMinStdRandomMultiplier * (state & 0xFFFF);
    const uint32_t q = kMinStdRandomMultiplier * (state >> 16);
    uint32_t x = p + ((q & 0x7FFF) << 16) + (q >> 15);
    if (x > kMinStdRandomModulus)
        x -= kMinStdRandomModulus;
    return x;
}

uint32_t MinStdRandom()
{
    const uint32_t next = MinStdRandomNext(g_minStdRandomState.load(std::memory_order_relaxed));
    g_minStdRandomState.store(next, std::memory_order_relaxed);
    return next;
}

void GenerateWhiteNoise(float* out, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        out[i] = WhiteNoiseFromRandom(MinStdRandom());
}
