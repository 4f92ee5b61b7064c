// Function-call trace scope: entry line, deeper indent, exit line.
#pragma once

#include "zvdsplib/DbgTrace.h"

#include <string>

class CTraceFuncCall {
public:
    CTraceFuncCall(DBG_TRACE* trace, const wchar_t* functionName);
    CTraceFuncCall(DBG_TRACE* trace, const wchar_t* functionName, const wchar_t* arguments);
    ~CTraceFuncCall();

    CTraceFuncCall(const CTraceFuncCall&) = delete;
    CTraceFuncCall& operator=(const CTraceFuncCall&) = delete;

private:
    // Null when tracing was disabled at entry; the exit then writes nothing.
    DBG_TRACE* trace;
    // Borrowed and read again at exit, so the string must outlive the scope; arguments are copied.
    const wchar_t* functionName;
    std::wstring arguments;
};
