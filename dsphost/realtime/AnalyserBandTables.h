// The fractional-octave band grids of the spectrum analysers: one pair of
// band edges and band centres per resolution. The sweep generator uses the
// same edges as its frequency grid.
#pragma once

#include <cstdint>
#include <vector>

// Edges and centres of one resolution; band j lies between edges[j] and
// edges[j + 1] around centres[j], so there is one centre fewer than edges.
struct RTABandPair {
    std::vector<float> edges;
    std::vector<float> centres;
};

inline constexpr uint32_t kRTAMaxBandValues = 555;  // the 48-per-octave grid
inline constexpr float kRTASampleClampLimit = 1e6f;

class RTABandTable {
public:
    RTABandTable();

    // Any code without a grid of its own gets one band per octave.
    const RTABandPair& ForResolution(uint32_t resolutionCode) const;

    float sampleClampLimit;
    // Resolution codes 1, 3, 6, 12, 24, 48 and -24, in this order.
    RTABandPair pairs[7];
};

// The grid of a resolution and its number of edges; always 1.
uint32_t GetRTABands(const RTABandTable& table, uint32_t resolutionCode, const float** edges,
                     const float** centres, uint32_t* count);
