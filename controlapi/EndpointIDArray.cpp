/*
 * Grows, hands out and frees an array of endpoint ID strings; the array comes from new[], the
 * strings from the COM task allocator.
 */
#include "controlapi/EndpointIDArray.h"

#include <objbase.h>

#include <new>

void FreeEndpointIDArray(int count, wchar_t** ids)
{
    if (!ids)
        return;
    for (int i = 0; i < count; ++i)
        CoTaskMemFree(ids[i]);
    delete[] ids;
}

void CEndpointIDArray::HandOut(UINT* outCount, wchar_t*** outIds)
{
    *outCount = count;
    *outIds = ids.release();
    count = 0;
    capacity = 0;
}

bool CEndpointIDArray::Resize(uint32_t newCapacity)
{
    // If this fails, the old array and its count are untouched, and the destructor still frees
    // them.
    std::unique_ptr<wchar_t*[]> grown(new (std::nothrow) wchar_t*[newCapacity]());
    if (!grown)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        grown[i] = ids[i];
    ids = std::move(grown);
    capacity = newCapacity;
    return true;
}
