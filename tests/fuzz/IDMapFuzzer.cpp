// libFuzzer target: the bytes of a map entry as an id map and as a CHID map.
#include "store/ZipIDMap.h"
#include "tests/store/fixtures/MemoryByteSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    {
        fixture::CMemoryByteSource source(bytes);
        CEntryCursor cursor(source, 0, static_cast<uint32_t>(size));
        ZipIDMap map;
        ReadZipIDMap(cursor, map);
    }
    fixture::CMemoryByteSource source(bytes);
    CEntryCursor cursor(source, 0, static_cast<uint32_t>(size));
    ZipCHIDMap map;
    ReadCHIDMap(cursor, map);
    return 0;
}
