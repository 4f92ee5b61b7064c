// The text form of a GUID, held for as long as the holder lives.
#pragma once

#include <windows.h>

#include "zvdsplib/UniqueHandle.h"

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", from the system's own conversion.
class CGuidText {
public:
    explicit CGuidText(const GUID& guid);

    // The text; empty when the conversion failed.
    const wchar_t* get() const { return text ? text.get() : L""; }

private:
    UniqueTaskMemString text;
};
