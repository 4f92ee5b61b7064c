/*
 * Reads and writes fixed-width numbers and raw bytes at a cursor, which is moved past what was
 * handled, so successive calls walk through a buffer. Integers are put together byte by byte,
 * making the stored order independent of the machine's own, and floating-point values pass through
 * integers of the same size. No length is known here: the caller must make sure that enough bytes
 * remain.
 */
#include "zvdsplib/ByteCodec.h"

#include <cstring>

namespace {
template <class T>
T LoadLE(uint8_t*& cursor)
{
    T value = 0;
    // The first byte is the lowest: 12 34 56 78 reads as 0x78563412. Widening to T before the
    // shift matters for 64 bits, where shifting an int by 32 or more would be undefined.
    for (unsigned i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<T>(cursor[i]) << (8 * i));
    cursor += sizeof(T);
    return value;
}

template <class T>
T LoadBE(uint8_t*& cursor)
{
    T value = 0;
    // Each step moves the earlier bytes up, so 12 34 56 78 reads as 0x12345678.
    for (unsigned i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | cursor[i]);
    cursor += sizeof(T);
    return value;
}

template <class T>
void StoreLE(T value, uint8_t*& cursor)
{
    for (unsigned i = 0; i < sizeof(T); ++i)
        cursor[i] = static_cast<uint8_t>(value >> (8 * i));
    cursor += sizeof(T);
}

template <class T>
void StoreBE(T value, uint8_t*& cursor)
{
    for (unsigned i = 0; i < sizeof(T); ++i)
        cursor[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
    cursor += sizeof(T);
}

// Copies the representation rather than converting the value, so 1.0f becomes 0x3F800000 and NaN
// payloads are not recomputed.
template <class To, class From>
To Bits(From from)
{
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof(to));
    return to;
}
}

uint32_t ReadUInt8(uint8_t*& cursor) { return *cursor++; }
void WriteUInt8(uint8_t value, uint8_t*& cursor) { *cursor++ = value; }
uint32_t ReadUInt16(uint8_t*& cursor) { return LoadLE<uint16_t>(cursor); }
uint32_t ReadUInt16Alt(uint8_t*& cursor) { return LoadLE<uint16_t>(cursor); }
uint32_t ReadUInt32(uint8_t*& cursor) { return LoadLE<uint32_t>(cursor); }
void WriteUInt32(uint32_t value, uint8_t*& cursor) { StoreLE(value, cursor); }
uint64_t ReadUInt64(uint8_t*& cursor) { return LoadLE<uint64_t>(cursor); }
void WriteUInt64(uint64_t value, uint8_t*& cursor) { StoreLE(value, cursor); }
float ReadFloat(uint8_t*& cursor) { return Bits<float>(LoadLE<uint32_t>(cursor)); }
void WriteFloat(float value, uint8_t*& cursor) { StoreLE(Bits<uint32_t>(value), cursor); }
float ReadFloatBE(uint8_t*& cursor) { return Bits<float>(LoadBE<uint32_t>(cursor)); }
void WriteFloatBE(float value, uint8_t*& cursor) { StoreBE(Bits<uint32_t>(value), cursor); }
double ReadDouble(uint8_t*& cursor) { return Bits<double>(LoadLE<uint64_t>(cursor)); }
void WriteDouble(double value, uint8_t*& cursor) { StoreLE(Bits<uint64_t>(value), cursor); }
double ReadDoubleBE(uint8_t*& cursor) { return Bits<double>(LoadBE<uint64_t>(cursor)); }
void WriteDoubleBE(double value, uint8_t*& cursor) { StoreBE(Bits<uint64_t>(value), cursor); }

void WriteBytes(const uint8_t* source, uint8_t*& cursor, int count)
{
    // Tested before the cast, which would turn a negative count into a huge size. The cursor stays
    // where it was.
    if (count <= 0)
        return;
    std::memcpy(cursor, source, static_cast<size_t>(count));
    cursor += count;
}
