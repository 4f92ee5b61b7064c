// Byte-cursor codec: each function reads or writes one value at a moving
// byte pointer and advances it. No bounds checks: the caller knows the block.
#pragma once

#include <cstdint>

uint32_t ReadUInt8(uint8_t*& cursor);
void WriteUInt8(uint8_t value, uint8_t*& cursor);
uint32_t ReadUInt16(uint8_t*& cursor);
uint32_t ReadUInt16Alt(uint8_t*& cursor);
uint32_t ReadUInt32(uint8_t*& cursor);
void WriteUInt32(uint32_t value, uint8_t*& cursor);
uint64_t ReadUInt64(uint8_t*& cursor);
void WriteUInt64(uint64_t value, uint8_t*& cursor);
float ReadFloat(uint8_t*& cursor);
void WriteFloat(float value, uint8_t*& cursor);
float ReadFloatBE(uint8_t*& cursor);
void WriteFloatBE(float value, uint8_t*& cursor);
double ReadDouble(uint8_t*& cursor);
void WriteDouble(double value, uint8_t*& cursor);
double ReadDoubleBE(uint8_t*& cursor);
void WriteDoubleBE(double value, uint8_t*& cursor);
void WriteBytes(const uint8_t* source, uint8_t*& cursor, int count);
