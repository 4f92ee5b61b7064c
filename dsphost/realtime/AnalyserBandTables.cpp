#include "dsphost/realtime/AnalyserBandTables.h"

#include <cmath>

namespace {
constexpr double kBaseFrequency = 7.8125;  // 1000 Hz / 2^7: the centres fall on 1000 Hz
constexpr double kTopEdge = 24000.0;

// Edges f0 * 2^((j + 0.5) / N) and centres f0 * 2^((j + 1) / N) while the
// edge stays at or below the top. Each octave restarts from the previous
// octave's first values doubled, so the steps' rounding does not build up
// across octaves.
RTABandPair BuildBands(int bandsPerOctave, double f0)
{
    RTABandPair pair;
    const double step = std::pow(2.0, 1.0 / bandsPerOctave);
    double octaveEdge = f0 * std::pow(2.0, 0.5 / bandsPerOctave);
    double octaveCentre = f0 * step;
    for (;;) {
        double edge = octaveEdge;
        double centre = octaveCentre;
        for (int m = 0; m < bandsPerOctave; ++m) {
            if (edge > kTopEdge) {
                // The last edge closes the last band; its centre has no band.
                pair.centres.pop_back();
                return pair;
            }
            pair.edges.push_back(static_cast<float>(edge));
            pair.centres.push_back(static_cast<float>(centre));
            edge *= step;
            centre *= step;
        }
        octaveEdge *= 2.0;
        octaveCentre *= 2.0;
    }
}
}

RTABandTable::RTABandTable()
    : sampleClampLimit(kRTASampleClampLimit),
      pairs{BuildBands(1, kBaseFrequency),  BuildBands(3, kBaseFrequency),  BuildBands(6, kBaseFrequency),
            BuildBands(12, kBaseFrequency), BuildBands(24, kBaseFrequency), BuildBands(48, kBaseFrequency),
            BuildBands(24, kBaseFrequency * std::pow(2.0, 0.25))}
{
}

const RTABandPair& RTABandTable::ForResolution(uint32_t resolutionCode) const
{
    switch (static_cast<int32_t>(resolutionCode)) {
    case 3:
        return pairs[1];
    case 6:
        return pairs[2];
    case 12:
        return pairs[3];
    case 24:
        return pairs[4];
    case 48:
        return pairs[5];
    case -24:
        return pairs[6];
    default:
        return pairs[0];
    }
}

uint32_t GetRTABands(const RTABandTable& table, uint32_t resolutionCode, const float** edges,
                     const float** centres, uint32_t* count)
{
    const RTABandPair& pair = table.ForResolution(resolutionCode);
    if (edges)
        *edges = pair.edges.data();
    if (centres)
        *centres = pair.centres.data();
    if (count)
        *count = static_cast<uint32_t>(pair.edges.size());
    return 1;
}
