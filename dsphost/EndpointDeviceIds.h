// The endpoints that the APO module names on its command line ("iepid:",
// "oepid:"), and the device ids the control API reads for them.
#pragma once

#include <cstdint>
#include <string>

struct DspEndpointIds {
    std::wstring endpointId;
    // Empty when the endpoint could not be opened or has none.
    std::wstring deviceId;
};

// Opens each id that is not empty through an API context of its own (with
// notifications unless told otherwise) and frees the endpoint and the
// context again on every path.
void ReadEndpointDeviceIds(bool needsNotificationClient, DspEndpointIds& input, DspEndpointIds& output);
