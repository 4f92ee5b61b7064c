// The capture side's per-block entry. Real-time contract as for the render
// path: no allocation, no lock, no wait, no trace; control calls reach it
// only through the stop handshake and the flags it reads at block start.
#include "ZVDSPAPI.h"

#include "dsphost/BiquadRunner.h"
#include "dsphost/DspLibraryContext.h"
#include "dsphost/FilterDesign.h"
#include "dsphost/realtime/DenormalGuard.h"
#include "dsphost/realtime/SteadyClock.h"

#include <algorithm>
#include <cmath>

namespace {
// The tracking notch of the sweep measurement.
constexpr double kNotchQ = 2.0;

void ResetRecordFirs(DspLibraryContext& context)
{
    if (!context.recordFirResetRequest.load() || !context.recordFirResetRequest.exchange(0))
        return;
    for (uint32_t k = 0; k < kDspRecordChannelCount; ++k)
        if (!context.recordFirDisabled[k].load())
            ClearFFTFIR(context.recordFirs[k]);
}

void FilterRecordChannels(DspLibraryContext& context, float* const* channels, uint32_t measured, int32_t frames)
{
    // The record filters serve measurements of the render path's own
    // output; pink noise on channel 0 filters there instead.
    if (context.pinkNoiseChannel0.load())
        return;
    for (uint32_t k = 0; k < measured; ++k)
        if (channels[k] && context.recordFirEnable[k].load() && !context.recordFirDisabled[k].load())
            ProcessFFTFIR(context.recordFirs[k], channels[k], channels[k], frames);
}

void CaptureRecordChannels(DspLibraryContext& context, float* const* channels, uint32_t measured, int32_t frames)
{
    if (context.captureFlags.load() != kCaptureActive)
        return;
    for (uint32_t k = 0; k < measured; ++k)
        if (channels[k] && context.captures[k].active)
            CaptureRecordSamples(context.captures[k], channels[k], frames);
}

// The burst of render sweep k has arrived: the twin starts its sweep where
// the render sweep's lies in the recording, half a lead-in after the burst's
// step, with this block's first sample as its position 0.
void StartRecordSweep(DspLibraryContext& context, uint32_t k, int32_t offsetSamples)
{
    const SineSweepGenerator& render = context.sweeps[k];
    const double rate = static_cast<double>(context.recordSampleRate);
    const double offsetMs = rate > 0.0 ? offsetSamples * 1000.0 / rate : 0.0;
    SetUpSineSweep(context.recordSweeps[k], static_cast<int32_t>(context.recordSampleRate), render.startFrequency,
                   render.endFrequency, render.durationMs,
                   static_cast<float>(std::floor(offsetMs + render.leadInMs * 0.5)),
                   static_cast<float>(std::floor(render.tailMs)), render.resolutionCode, render.bandEdges,
                   render.bandEdgeCount);
}

// Per sample: the level before and after a notch that follows the twin's
// frequency, summed band by band once the twin's lead-in is over; a band's
// result is the residual over the total. The channel keeps the residual.
void MeasureSweepSamples(DspLibraryContext& context, uint32_t k, float* samples, int32_t frames)
{
    SineSweepGenerator& twin = context.recordSweeps[k];
    const double rate = static_cast<double>(context.recordSampleRate);
    int32_t band = context.currentBand[k].load(std::memory_order_relaxed);
    const int32_t limit = context.bandLimit[k].load(std::memory_order_relaxed);
    double& total = context.totalLevel[k];
    double& residual = context.residualLevel[k];
    for (int32_t i = 0; i < frames; ++i) {
        if (twin.position >= twin.leadInLength)
            total += std::fabs(samples[i]);
        // Guarded: at or above half the record rate a notch would be
        // unstable and fill the channel with infinities.
        DesignNotchGuarded(&context.notchCoefficients[k], static_cast<float>(twin.currentFrequency), kNotchQ, rate, 1);
        StepSineSweep(twin);
        ProcessBiquadBlock(&context.notchStates[k], samples + i, samples + i, 1);
        if (twin.position >= twin.leadInLength)
            residual += std::fabs(samples[i]);
        if (band < limit && band < static_cast<int32_t>(std::floor(twin.bandPosition))) {
            context.bandResults[k][band] = total != 0.0 ? static_cast<float>(residual / total) : 1.0f;
            total = 0.0;
            residual = 0.0;
            context.currentBand[k].store(++band, std::memory_order_relaxed);
        }
    }
}

void MeasureSweeps(DspLibraryContext& context, float* const* channels, uint32_t measured, int32_t frames)
{
    for (uint32_t k = 0; k < measured; ++k) {
        if (!channels[k])
            continue;
        if (context.sweepDetector[k]) {
            PolarityDetector& detector = context.sweepDetectors[k];
            const int32_t blockStart = detector.counter;
            const PolarityDetection found = ScanPolarityDetector(detector, channels[k], frames);
            if (found.detected) {
                context.sweepDetector[k] = 0;
                context.measuring[k] = 1;
                StartRecordSweep(context, k, found.counter - blockStart);
            }
        }
        if (context.sweepOn[k] && context.measuring[k])
            MeasureSweepSamples(context, k, channels[k], frames);
    }
}

void MeasureTonePolarity(DspLibraryContext& context, float* const* channels, uint32_t measured, int32_t frames)
{
    for (uint32_t k = 0; k < measured; ++k) {
        if (!channels[k] || !context.toneDetector[k])
            continue;
        const PolarityDetection found = ScanPolarityDetector(context.toneDetectors[k], channels[k], frames);
        if (found.detected) {
            context.toneDetector[k] = 0;
            context.polarityResult[k].store(found.positive ? 1 : -1, std::memory_order_relaxed);
        }
    }
}

void RecordBlock(DspEngineHandle handle, DspLibraryContext& context, DspBuffers& buffers, const DspIOFormat& format,
                 int32_t frames)
{
    float* const* channels = buffers.channels;
    const uint32_t measured = std::min(format.channels, kDspRecordChannelCount);
    ResetRecordFirs(context);
    FilterRecordChannels(context, channels, measured, frames);
    CaptureRecordChannels(context, channels, measured, frames);
    MeasureSweeps(context, channels, measured, frames);
    MeasureTonePolarity(context, channels, measured, frames);
    if (!context.recordMeter.readerFlag.load())
        UpdatePeakMeter(context.recordMeter, channels, measured, frames);
    if (IsRTAFed(context.analysers[DspAnalyser_Record], context.analyserDisabled[DspAnalyser_Record]))
        FeedRTARing(context.analysers[DspAnalyser_Record], context.analyserChannel.load(), channels, measured, frames);
    if (context.recordFunc)
        context.recordFunc(handle, &buffers, &format);
}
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
    if (mayWork)
        RecordBlock(handle, context, *buffers, *format, frames);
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
