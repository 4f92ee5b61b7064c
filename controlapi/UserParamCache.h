// What an endpoint keeps of its preset for the user values: the ranges of
// the four levels and of the equaliser gain, the equaliser bands as the
// preset has them, and the bypass flag.
#pragma once

#include "controlapi/UserValueMapping.h"

#include <cstdint>

struct CUserParamCache {
    static constexpr int kLevelComponents = 4;
    static constexpr int kBands = 10;

    // By component: 0 voice, 1 surround, 2 detail, 3 bass.
    LevelRange levels[kLevelComponents];
    // Never taken from the preset.
    LevelRange equaliser;
    uint8_t bandSupported[kBands];
    float bandCentre[kBands];
    float bandWidth[kBands];
    // Taken from the preset; nothing reads it.
    uint8_t bypass;

    CUserParamCache() { SetDefaults(); }

    // -48/+12 dB for components 0 to 2, -54/+6 dB for 3, -18/+18 dB for the
    // equaliser; every band supported, 1.44 wide, at 31 Hz to 8 kHz in
    // octaves and the tenth at 1600 Hz; bypass off.
    void SetDefaults();

    // The preset loader's sink for one value: the bypass switch, the band
    // records (flag, centre, width) and the level bounds (parameters -20 and
    // -21). A value shorter than its form is outside input that is not
    // taken.
    void TakePresetValue(int32_t componentId, int32_t paramId, const uint8_t* data, int32_t size);

    // The band's record with the cached flag, centre and width.
    BandRecord Band(int band, float gainDb) const
    {
        return {bandSupported[band], bandCentre[band], bandWidth[band], gainDb};
    }
    // Keeps what a band record read from the store says of the band.
    void KeepBand(int band, const BandRecord& record)
    {
        bandSupported[band] = record.supported;
        bandCentre[band] = record.centre;
        bandWidth[band] = record.width;
    }
};
