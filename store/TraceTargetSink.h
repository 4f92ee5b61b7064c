// The library's trace record as the sink of the package and preset readers.
#pragma once

#include "store/TraceSink.h"
#include "zvdsplib/TraceFuncCallTarget.h"

class CTraceTargetSink final : public ITraceSink {
public:
    explicit CTraceTargetSink(ITraceFuncCallTarget* target) : trace(TraceOf(target)) {}
    CTraceTargetSink(const CTraceTargetSink&) = delete;
    CTraceTargetSink& operator=(const CTraceTargetSink&) = delete;

    // What to hand to the readers: null when the target is missing or does
    // not trace, so that they format nothing.
    ITraceSink* get() { return trace ? this : nullptr; }

    void VPrintf(const wchar_t* format, int argumentCount, va_list args) override
    {
        DBG_TRACE_VPrintf(trace, format, argumentCount, args);
    }

private:
    DBG_TRACE* trace;
};
