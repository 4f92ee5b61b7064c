/*
 * Number helpers for the generators: a null source falls back to the C library's, cut to 15 bits
 * so that dividing by 32767 never exceeds the scale.
 */
#include "dsphost/realtime/GeneratorMath.h"

#include <cmath>
#include <cstdlib>

int CLibraryRandom()
{
    if constexpr (RAND_MAX == 32767)
        return std::rand();
    else
        return std::rand() & 0x7FFF;
}

double RandomDouble(double scale, PinkRandomSource source)
{
    if (!source)
        source = &CLibraryRandom;
    return static_cast<double>(source()) * scale / 32767.0;
}

double CeilLog2Magnitude(double x)
{
    return std::ceil(std::log2(std::fabs(x)));
}
