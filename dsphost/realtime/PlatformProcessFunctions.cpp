/*
 * Passes a block on to the entry stored in the handle's context, and does nothing for a null
 * handle. The float path hands over the caller's record itself. The fixed-point path converts the
 * samples into the context's buffers, gives the module a copied record pointing there, and on the
 * process side converts the result back into the caller's channels.
 */
#include "dsphost/realtime/PlatformProcessFunctions.h"

#include "dsphost/DspLibraryContext.h"
#include "dsphost/realtime/FixedPointConversion.h"

#include <algorithm>

namespace {
// Frames and channels that fit the fixed buffers.
int32_t FixedFrames(const DspIOFormat& format)
{
    // The minimum is taken unsigned, before the cast, so a huge frame count ends at the block
    // limit instead of turning negative.
    return static_cast<int32_t>(std::min<uint32_t>(format.framesPerBlock, kDspBlockSizeLimit));
}

uint32_t FixedChannels(const DspIOFormat& format)
{
    return std::min<uint32_t>(format.channels, DspSlot_Count);
}

// The caller's slot buffers into the fixed set; the record handed to the
// module carries the fixed set in place of the caller's.
DspBuffers ToFixed(const DspBuffers& buffers, const DspIOFormat& format, int32_t* const* fixed)
{
    const int32_t frames = FixedFrames(format);
    for (uint32_t c = 0; c < FixedChannels(format); ++c)
        if (buffers.channels[c])
            ConvertFloatToFixed24(buffers.channels[c], fixed[c], frames);
    // Only the copy's channel array is swapped, so the caller's record keeps its own pointers.
    DspBuffers copy = buffers;
    // The module reads 32-bit words through the same slot array.
    copy.channels = reinterpret_cast<float**>(const_cast<int32_t**>(fixed));
    return copy;
}
}

void ProcessFloat(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in, const DspIOFormat* out)
{
    if (!handle)
        return;
    if (DspProcessFunc entry = ContextOf(handle)->entries.Process)
        entry(handle, buffers, in, out);
}

void RecordFloat(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format)
{
    if (!handle)
        return;
    if (DspRecordFunc entry = ContextOf(handle)->entries.Record)
        entry(handle, buffers, format);
}

void ProcessFixedPoint(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in, const DspIOFormat* out)
{
    if (!handle)
        return;
    DspLibraryContext* context = ContextOf(handle);
    // Both conversions are sized by the output format, not the input one, so they cover the same
    // channels and frames.
    DspBuffers fixed = ToFixed(*buffers, *out, context->processFixedChannels);
    if (DspProcessFunc entry = context->entries.Process)
        entry(handle, &fixed, in, out);
    // Results are read from processFixed, so processFixedChannels must point into those same
    // buffers. Null caller channels are skipped.
    const int32_t frames = FixedFrames(*out);
    for (uint32_t c = 0; c < FixedChannels(*out); ++c)
        if (buffers->channels[c])
            ConvertFixed24ToFloat(context->processFixed[c], buffers->channels[c], frames);
}

void RecordFixedPoint(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format)
{
    if (!handle)
        return;
    DspLibraryContext* context = ContextOf(handle);
    // Nothing is converted back here, so sample changes made by the module do not reach the
    // caller's buffers.
    DspBuffers fixed = ToFixed(*buffers, *format, context->recordFixedChannels);
    if (DspRecordFunc entry = context->entries.Record)
        entry(handle, &fixed, format);
}
