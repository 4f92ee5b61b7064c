// Where the package and preset readers write their trace lines. The library
// hands them its trace record through this face (TraceTargetSink.h), so the
// readers themselves need no Windows headers. A null sink traces nothing.
#pragma once

#include <cstdarg>

class ITraceSink {
public:
    // One line, printf-style with an explicit argument count, in the formats
    // of the trace records: %s takes wide text.
    virtual void VPrintf(const wchar_t* format, int argumentCount, va_list args) = 0;

    void Printf(const wchar_t* format, int argumentCount, ...)
    {
        va_list args;
        va_start(args, argumentCount);
        VPrintf(format, argumentCount, args);
        va_end(args);
    }

protected:
    ~ITraceSink() = default;
};

template <class... Args>
inline void TraceLine(ITraceSink* sink, const wchar_t* format, Args... args)
{
    if (sink)
        sink->Printf(format, static_cast<int>(sizeof...(Args)), args...);
}
