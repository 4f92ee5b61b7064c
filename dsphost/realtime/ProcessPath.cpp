// The render path's per-block entry. Real-time contract: no allocation, no
// lock, no wait, no trace; control calls reach it only through the stop
// handshake and the reader flags, which it reads at block start.
#include "ZVDSPAPI.h"

#include "dsphost/DspLibraryContext.h"
#include "dsphost/realtime/ChannelMap.h"
#include "dsphost/realtime/DenormalGuard.h"
#include "dsphost/realtime/MinStdRandom.h"
#include "dsphost/realtime/PeakMeter.h"
#include "dsphost/realtime/PlatformProcessFunctions.h"
#include "dsphost/realtime/SilenceDetection.h"
#include "dsphost/realtime/SteadyClock.h"

#include <algorithm>
#include <cstring>

namespace {
void SilenceOutput(const DspBuffers& buffers, uint32_t channels, int32_t frames)
{
    if (frames <= 0)
        return;
    for (uint32_t c = 0; c < std::min<uint32_t>(channels, DspSlot_Count); ++c)
        if (buffers.channels[c])
            std::memset(buffers.channels[c], 0, sizeof(float) * static_cast<size_t>(frames));
}

uint32_t GeneratorChannels(const DspIOFormat& out)
{
    return std::min<uint32_t>(out.channels, kDspGeneratorChannelCount);
}

// Per channel: the sweep, with its burst over the lead-in, then the bursts
// switched on by themselves.
void RunSweepsAndTones(DspLibraryContext& context, const DspBuffers& buffers, uint32_t channels, int32_t frames)
{
    for (uint32_t k = 0; k < channels; ++k) {
        if (!context.sweepOn[k] || !buffers.channels[k])
            continue;
        context.sweepStarted[k] = 1;
        GenerateSineSweep(context.sweeps[k], buffers.channels[k], 0, frames);
        if (context.sweeps[k].position < context.sweeps[k].leadInLength)
            GeneratePolarityTone(context.polarityTones[k], buffers.channels[k], 0, frames);
    }
    for (uint32_t k = 0; k < channels; ++k) {
        if (!context.toneOn[k] || !buffers.channels[k])
            continue;
        context.toneStarted[k] = 1;
        if (!GeneratePolarityTone(context.polarityTones[k], buffers.channels[k], 0, frames))
            context.toneOn[k] = 0;
    }
}

// A new tap set of another length has an empty tail already; the request
// also follows the pink noise being switched, whose filter starts afresh.
// The request is taken by exchange, so that one raised meanwhile is not
// lost; an idle block only loads it.
void ResetPlayFir(DspLibraryContext& context)
{
    if (context.playFirResetRequest.load() && context.playFirResetRequest.exchange(0) &&
        !context.playFirDisabled.load())
        ClearFFTFIR(context.playFir);
}

// Replaces the block with the test signal that is switched on, the first
// in this order winning. Returns false when the block is done with: pink
// noise on channel 0 goes out as it is, through the play filter.
bool RunGenerators(DspLibraryContext& context, const DspBuffers& buffers, const DspIOFormat& out, int32_t frames)
{
    const uint32_t channels = GeneratorChannels(out);
    if (context.pinkNoiseChannel0.load()) {
        if (float* pink = buffers.channels[0]) {
            GeneratePinkNoise(context.pinkNoise, pink, 0, frames);
            if (context.playFirEnable.load() && !context.playFirDisabled.load())
                ProcessFFTFIR(context.playFir, pink, pink, frames);
        }
        for (uint32_t c = 1; c < channels; ++c)
            if (buffers.channels[c] && frames > 0)
                std::memset(buffers.channels[c], 0, sizeof(float) * static_cast<size_t>(frames));
        return false;
    }
    if (context.whiteNoise.load()) {
        for (uint32_t c = 0; c < channels; ++c)
            if (buffers.channels[c])
                GenerateWhiteNoise(buffers.channels[c], frames);
    } else if (context.pinkNoiseAllChannels.load()) {
        for (uint32_t c = 0; c < channels; ++c)
            if (buffers.channels[c])
                GeneratePinkNoise(context.pinkNoise, buffers.channels[c], 0, frames);
    } else if (context.sineMode.load()) {
        // Four oscillators: the channels beyond them are silent.
        for (uint32_t c = 0; c < channels; ++c) {
            if (!buffers.channels[c])
                continue;
            if (c < static_cast<uint32_t>(kSineWaveGeneratorCount))
                GenerateSineWave(context.sineWaves[c], buffers.channels[c], 0, frames);
            else if (frames > 0)
                std::memset(buffers.channels[c], 0, sizeof(float) * static_cast<size_t>(frames));
        }
    } else {
        RunSweepsAndTones(context, buffers, channels, frames);
    }
    return true;
}

// Silence detection and the input meter from one pass over each slot that
// either reads: the input channels' slots and the first output-count slots.
void MeasureInput(DspLibraryContext& context, const DspBuffers& buffers, const DspIOFormat& in, uint32_t outChannels,
                  int32_t frames)
{
    const bool metered = !context.inputMeter.readerFlag.load();
    const uint32_t meterChannels = metered ? std::min<uint32_t>(outChannels, DspSlot_Count) : 0;
    const uint32_t inputSlots = InputSlotMask(in);
    const uint32_t slots = inputSlots | ((1u << meterChannels) - 1);
    float peaks[DspSlot_Count] = {};
    for (uint32_t slot = 0; slot < DspSlot_Count; ++slot)
        if ((slots & (1u << slot)) && buffers.channels[slot])
            peaks[slot] = BlockPeak(buffers.channels[slot], frames, 0.0f);
    context.silentFrames = CountSilentFrames(context.silentFrames, peaks, inputSlots, frames);
    if (metered)
        RaisePeakMeter(context.inputMeter, peaks, outChannels);
}

void ProcessBlock(DspEngineHandle handle, DspLibraryContext& context, DspBuffers& buffers, const DspIOFormat& in,
                  const DspIOFormat& out, int32_t frames)
{
    ResetPlayFir(context);
    if (!RunGenerators(context, buffers, out, frames))
        return;
    MeasureInput(context, buffers, in, out.channels, frames);
    // A channel number equal to the count feeds the mean of all channels.
    if (IsRTAFed(context.analysers[DspAnalyser_Input], context.analyserDisabled[DspAnalyser_Input]))
        FeedRTARing(context.analysers[DspAnalyser_Input], out.channels, buffers.channels, out.channels, frames);

    if (context.APOPresetPath || !context.processFunc) {
        MapChannels(buffers.channels, in.speakerMask, out.speakerMask, frames);
    } else {
        // The configured layout's frame count is the input's, but the
        // caller's buffers are only sure to hold the output's.
        const int32_t folded = std::min(frames, static_cast<int32_t>(context.storedIn.framesPerBlock));
        MapChannels(buffers.channels, in.speakerMask, context.storedIn.speakerMask, folded);
        context.processFunc(handle, &buffers, &context.storedIn, &context.storedOut);
        if (context.ISSTModuleLoaded.load() && (context.hybridProcMode.load() & 2) && context.secondHandle)
            ProcessFixedPoint(context.secondHandle, &buffers, &context.storedIn, &context.storedOut);
    }

    if (IsRTAFed(context.analysers[DspAnalyser_Output], context.analyserDisabled[DspAnalyser_Output]))
        FeedRTARing(context.analysers[DspAnalyser_Output], context.analyserChannel.load(), buffers.channels,
                    out.channels, frames);
    if (!context.outputMeter.readerFlag.load())
        UpdatePeakMeter(context.outputMeter, buffers.channels, out.channels, frames);
}
}

extern "C" void ZVDSPAPI_Process(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in,
                                 const DspIOFormat* out)
{
    if (!handle || !buffers || !buffers->channels || !in || !out)
        return;
    DspLibraryContext& context = *ContextOf(handle);
    context.storedIn.framesPerBlock = in->framesPerBlock;
    context.storedOut.framesPerBlock = out->framesPerBlock;

    uint32_t savedControlWord;
    DenormalGuard guard(savedControlWord);
    const bool mayWork = EnterPath(context.process);
    const int64_t start = SteadyClockNanoseconds();
    const int32_t frames = static_cast<int32_t>(out->framesPerBlock);

    // Compared unsigned: a count that is negative as a signed number is no
    // block either, and must not reach the folds or the engine.
    if (!context.ready.load() || out->framesPerBlock > kDspBlockSizeLimit)
        SilenceOutput(*buffers, out->channels, frames);
    else if (mayWork)
        ProcessBlock(handle, context, *buffers, *in, *out, frames);

    context.processedFrames += static_cast<uint64_t>(static_cast<int64_t>(frames));
    if (!context.processTiming.pause.load()) {
        context.processTiming.seconds += static_cast<double>(SteadyClockNanoseconds() - start) * 1e-9;
        context.processTiming.framesTimed += out->framesPerBlock;
    }
    buffers->silence = IsSilent(context.silentFrames, context.sampleRate) ? 1 : 0;
    LeavePath(context.process);
}

extern "C" DspProcessFunc ZVDSPAPI_GetProcessFuncAddress(void)
{
    return &ZVDSPAPI_Process;
}
