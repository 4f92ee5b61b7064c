// Makes Wine's render endpoint one of the product's endpoints, as the
// product's driver installation does on Windows: it writes the endpoint
// properties that the library reads.
//
// Wine rewrites some endpoint properties (the device instance id, the form
// factor) from its null device at the first enumeration in every process,
// so every process that opens the endpoint seeds it itself, after that
// enumeration, which the seeding does first, and before the library opens
// it; what is written then holds for the rest of the process.
#pragma once

#include <string>

// The sample's switch that asks for the seeding.
inline constexpr wchar_t kSeedSwitch[] = L"--seed";

// The device instance id the sample gives the endpoint, whose hardware id
// names the preset package of examples/sample-presets.json.
extern const wchar_t kSampleDeviceInstanceId[];

// Seeds the first render endpoint; its endpoint id, or empty when there is
// none or its properties cannot be written.
std::wstring SeedSampleEndpoint();
