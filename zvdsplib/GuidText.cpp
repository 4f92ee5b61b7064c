/*
 * Converts a GUID through COM and owns the returned buffer.
 */
#include "zvdsplib/GuidText.h"

#include <objbase.h>

CGuidText::CGuidText(const GUID& guid)
{
    LPOLESTR converted = nullptr;
    if (SUCCEEDED(StringFromCLSID(guid, &converted)))
        text.reset(converted);
}
