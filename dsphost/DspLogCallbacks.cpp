/*
 * Turns log calls from DSP modules into debugger output, and one module notice into a state
 * change. ISSTModuleCallback builds its line on the stack in a CLineBuffer, so concurrent callers
 * share no text buffer. The context pointer gives it the DspLibraryContext that it updates and
 * whose trace indent it reads.
 */
#include "dsphost/DspLogCallbacks.h"

#include "dsphost/DspLibraryContext.h"

#include <windows.h>

namespace {
// Bounded append that never allocates: the second engine may log from any
// of its threads.
class CLineBuffer {
public:
    void Append(const wchar_t* text)
    {
        // Keeps at most 8191 characters, leaving one for the terminator; null text adds nothing.
        for (; text && *text && length + 1 < kISSTLogLineChars; ++text)
            line[length++] = *text;
        line[length] = L'\0';
    }
    void AppendNumber(uint32_t value)
    {
        wchar_t digits[11];
        wchar_t* first = digits + 10;
        *first = L'\0';
        // Digits are written backwards from the end; the do-while makes 0 print as "0", and
        // 4294967295 fills all ten places.
        do {
            *--first = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value);
        Append(first);
    }
    const wchar_t* Text() const { return line; }

private:
    wchar_t line[kISSTLogLineChars] = {};
    uint32_t length = 0;
};
}

void DebugStringLogCallback(void* context, int32_t code, uint32_t value, const wchar_t* text)
{
    if (text)
        OutputDebugStringW(text);
}

void NullLogCallback(void* context, int32_t code, uint32_t value, const wchar_t* text) {}

void ISSTModuleCallback(void* context, int32_t code, uint32_t value, const wchar_t* text)
{
    auto* first = static_cast<DspLibraryContext*>(context);
    if (!first)
        return;
    if (code == -1 && value == 0xFFFFFFFFu) {
        if (first->HostType != 4)
            first->ISSTModuleLoaded.store(0);
    } else if (code == 0) {
        CLineBuffer line;
        line.AppendNumber(GetCurrentThreadId());
        line.Append(L": ");
        if (first->traceTarget)
            line.Append(first->traceTarget->GetTraceData()->indentTextW);
        line.Append(text);
        OutputDebugStringW(line.Text());
    }
}
