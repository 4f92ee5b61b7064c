// The array of endpoint IDs handed to a caller: allocated by the library,
// its strings by the system (IMMDevice::GetId), freed only through
// ZVAPOCOMAPI_FreeEndpointIDs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

// Frees the first `count` strings and the array; nothing for a null array.
void FreeEndpointIDArray(int count, wchar_t** ids);

// The IDs collected so far; they and the array are freed unless handed out.
class CEndpointIDArray {
public:
    CEndpointIDArray() = default;
    ~CEndpointIDArray() { FreeEndpointIDArray(static_cast<int>(count), ids.release()); }
    CEndpointIDArray(const CEndpointIDArray&) = delete;
    CEndpointIDArray& operator=(const CEndpointIDArray&) = delete;

    // Room for 4 IDs; false when it cannot be allocated.
    bool Allocate() { return Resize(4); }
    // Grows a full array to 2c - c/2 entries (4, 6, 9, 14, ...).
    bool MakeRoom() { return count < capacity || Resize(2 * capacity - capacity / 2); }
    // Where the next ID goes (after MakeRoom); Keep counts it.
    LPWSTR* NextSlot() { return &ids[count]; }
    void Keep() { ++count; }
    uint32_t Capacity() const { return capacity; }
    void HandOut(UINT* outCount, wchar_t*** outIds);

private:
    bool Resize(uint32_t newCapacity);

    std::unique_ptr<wchar_t*[]> ids;
    uint32_t count = 0;
    uint32_t capacity = 0;
};
