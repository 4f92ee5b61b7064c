// The vector units beyond the x86-64 baseline (SSE2) that the processor
// offers; the kernels that use them are chosen by these answers.
#pragma once

inline bool CpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

inline bool CpuHasFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}
