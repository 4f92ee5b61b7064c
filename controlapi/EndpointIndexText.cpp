#include "controlapi/EndpointIndexText.h"

bool ParseEndpointIndex(const char* text, bool& isNumber, uint32_t& index)
{
    // The whole text decides what it is, before its value is read: a device
    // id may begin with more digits than an index can hold.
    isNumber = true;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') {
            isNumber = false;
            return false;
        }
    }
    uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        value = value * 10 + static_cast<uint64_t>(*c - '0');
        if (value > UINT32_MAX)
            return false;
    }
    index = static_cast<uint32_t>(value);
    return true;
}
