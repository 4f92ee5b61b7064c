// The per-platform adapters between a block and the platform module's
// process and record entries. Real-time: no allocation, lock, wait or trace.
#pragma once

#include "ZVDSPAPI.h"

// Float platforms: the module's entry, when it has one.
void ProcessFloat(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in, const DspIOFormat* out);
void RecordFloat(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format);

// Fixed-point platforms: the channels below the format's channel count make
// the round trip through the handle's own 24-bit buffers (the record side
// one way only), also when the module has no entry.
void ProcessFixedPoint(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in, const DspIOFormat* out);
void RecordFixedPoint(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format);
