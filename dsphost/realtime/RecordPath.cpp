// The capture side's per-block entry. Real-time contract as for the render
// path: no allocation, no lock, no wait, no trace.
#include "ZVDSPAPI.h"

#include "dsphost/DspLibraryContext.h"
#include "dsphost/realtime/DenormalGuard.h"
#include "dsphost/realtime/SteadyClock.h"

#include <algorithm>

namespace {
// Channels beyond the fourth pass to the platform untouched.
constexpr uint32_t kMeasuredRecordChannels = 4;
}

extern "C" void ZVDSPAPI_Record(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format)
{
    if (!handle || !buffers || !buffers->channels || !format)
        return;
    DspLibraryContext& context = *ContextOf(handle);
    uint32_t savedControlWord;
    DenormalGuard guard(savedControlWord);
    if (!context.ready.load() || format->framesPerBlock > kDspBlockSizeLimit)
        return;

    const bool mayWork = EnterPath(context.record);
    const int64_t start = SteadyClockNanoseconds();
    const auto frames = static_cast<int32_t>(format->framesPerBlock);
    if (mayWork) {
        const uint32_t measured = std::min(format->channels, kMeasuredRecordChannels);
        if (!context.recordMeter.readerFlag.load())
            UpdatePeakMeter(context.recordMeter, buffers->channels, measured, frames);
        if (IsRTAFed(context.analysers[DspAnalyser_Record], context.analyserDisabled[DspAnalyser_Record]))
            FeedRTARing(context.analysers[DspAnalyser_Record], context.analyserChannel, buffers->channels, measured,
                        frames);
        if (context.recordFunc)
            context.recordFunc(handle, buffers, format);
    }
    if (!context.recordTiming.pause.load()) {
        context.recordTiming.seconds += static_cast<double>(SteadyClockNanoseconds() - start) * 1e-9;
        context.recordTiming.framesTimed += format->framesPerBlock;
    }
    LeavePath(context.record);
}

extern "C" DspRecordFunc ZVDSPAPI_GetRecordFuncAddress(void)
{
    return &ZVDSPAPI_Record;
}
