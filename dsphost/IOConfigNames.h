// The I/O configuration name of an endpoint: the kind of output or input,
// by which its preset is chosen.
#pragma once

#include <cstdint>

// Bits of the audio driver's mode properties.
enum : uint32_t {
    kDriverRedirectHeadphone = 1,
    kDriverHeadphoneMode = 2,
    kDriverInternalSpeakerMode = 4,
};

// A static text by the endpoint form factor (the values of the Windows
// enumeration, "Unknown" from 10 on). When the driver's mode properties are
// present their flags may rename speakers (1) and headphones (3).
const wchar_t* IOConfigNameOfFormFactor(uint32_t formFactor, bool driverModesPresent, uint32_t driverModeFlags);
