#include "zvdsplib/TraceFuncCall.h"

namespace {
// Entry and exit lines go out with argument count 0, so a '%' in a name or
// in the arguments is written as it stands.
void WriteScopeLine(DBG_TRACE* trace, const wchar_t* brace, const wchar_t* functionName, const std::wstring& arguments)
{
    std::wstring text = brace;
    text += functionName ? functionName : L"";
    text += L'(';
    text += arguments;
    text += L")\n";
    DBG_TRACE_Printf(trace, text.c_str(), 0);
}
}

CTraceFuncCall::CTraceFuncCall(DBG_TRACE* trace_, const wchar_t* functionName_)
    : CTraceFuncCall(trace_, functionName_, nullptr)
{
}

// Whether the scope traces is decided at entry, so that its exit undoes
// exactly the indent its entry added.
CTraceFuncCall::CTraceFuncCall(DBG_TRACE* trace_, const wchar_t* functionName_, const wchar_t* arguments_)
    : trace(DBG_TRACE_IfEnabled(trace_)), functionName(functionName_)
{
    if (!trace)
        return;
    if (arguments_)
        arguments = arguments_;
    WriteScopeLine(trace, L"{ ", functionName, arguments);
    DBG_TRACE_IncIndent(trace);
}

CTraceFuncCall::~CTraceFuncCall()
{
    if (!trace)
        return;
    DBG_TRACE_DecIndent(trace);
    WriteScopeLine(trace, L"} ", functionName, arguments);
}
