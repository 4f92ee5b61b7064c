#include "dsphost/realtime/GeneratorMath.h"

#include <cmath>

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
