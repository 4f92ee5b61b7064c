#include "zvdsplib/LevelConversions.h"

#include <cmath>

namespace {
constexpr double kFloorDb = -130.0;
}

float DbToLinear(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

float FloorDb(float dB)
{
    // Written so that NaN fails the comparison and takes the floor.
    return static_cast<double>(dB) > kFloorDb ? dB : static_cast<float>(kFloorDb);
}

float LinearToDb(float linear)
{
    if (!(linear > 0.0f))
        return static_cast<float>(kFloorDb);
    return FloorDb(20.0f * std::log10(linear));
}
