/*
 * Maps an endpoint's form factor to a fixed configuration name. Speakers and headphones are first
 * passed through the driver's mode flags when these are present; other values, and endpoints
 * without the flags, are looked up directly in a table.
 */
#include "dsphost/IOConfigNames.h"

namespace {
constexpr uint32_t kSpeakers = 1;
constexpr uint32_t kHeadphones = 3;

const wchar_t* const kFormFactorNames[] = {L"Network",    L"AnyOutput", L"LineOut", L"Headphones",
                                           L"Microphone", L"Headset",   L"Handset", L"Passthrough",
                                           L"SPDIF",      L"AudioDisplay"};

const wchar_t* SpeakersWithDriverModes(uint32_t flags)
{
    if (flags == 0)
        return L"LineOut";
    // Only the headphone bit alone gives "Headphones"; combined with another bit, as in 3 or 6, it
    // gives "AnyOutput".
    return flags == kDriverHeadphoneMode ? L"Headphones" : L"AnyOutput";
}

const wchar_t* HeadphonesWithDriverModes(uint32_t flags)
{
    // The redirect bit makes no difference here: 0 and 1 give "LineOut", 4 and 5 give "AnyOutput".
    // Whatever is left, such as 2 or 6, stays "Headphones".
    if (flags == 0 || flags == kDriverRedirectHeadphone)
        return L"LineOut";
    if (flags == kDriverInternalSpeakerMode || flags == (kDriverInternalSpeakerMode | kDriverRedirectHeadphone))
        return L"AnyOutput";
    return L"Headphones";
}
}

const wchar_t* IOConfigNameOfFormFactor(uint32_t formFactor, bool driverModesPresent, uint32_t driverModeFlags)
{
    if (driverModesPresent && formFactor == kSpeakers)
        return SpeakersWithDriverModes(driverModeFlags);
    if (driverModesPresent && formFactor == kHeadphones)
        return HeadphonesWithDriverModes(driverModeFlags);
    // The form factor is the table index, so the order of the names matters.
    return formFactor < sizeof(kFormFactorNames) / sizeof(kFormFactorNames[0]) ? kFormFactorNames[formFactor]
                                                                                : L"Unknown";
}
