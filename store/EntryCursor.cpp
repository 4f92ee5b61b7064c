/*
 * Moves through one entry of a byte source and keeps its own offset in step with the source's
 * position. Read and SeekTo check the bound first and advance the offset only after the source has
 * obeyed; the first failure sticks.
 */
#include "store/EntryCursor.h"

#include "zvdsplib/ByteCodec.h"

bool CEntryCursor::Fail()
{
    failed = true;
    return false;
}

bool CEntryCursor::Read(void* buffer, uint32_t count)
{
    // With size 10 and offset 6, Left() is 4, so a count of 5 fails.
    if (failed || count > Left())
        return Fail();
    if (source.Read(buffer, count) != count)
        return Fail();
    offset += count;
    return true;
}

bool CEntryCursor::ReadUInt32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!Read(bytes, sizeof(bytes)))
        return false;
    uint8_t* cursor = bytes;
    value = ::ReadUInt32(cursor);
    return true;
}

bool CEntryCursor::ReadInt32(int32_t& value)
{
    uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool CEntryCursor::Skip(uint32_t count)
{
    if (failed || count > Left())
        return Fail();
    // Cannot wrap: the sum is at most size.
    return SeekTo(offset + count);
}

bool CEntryCursor::SeekTo(uint32_t target)
{
    if (failed || target > size)
        return Fail();
    if (source.Seek(start + target, SeekOrigin::Begin) != 0)
        return Fail();
    offset = target;
    return true;
}
