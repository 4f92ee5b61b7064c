// PROPVARIANT to VARIANT and back, for values that cross the library's
// boundary. Written here because the system's own PropVariantToVariant and
// VariantToPropVariant are not usable everywhere the library runs.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <propidl.h>

// Converts the types an endpoint or effect property store carries, as the
// system's conversion does: numbers, booleans, errors, currency and dates as
// they are; VT_BSTR, VT_LPWSTR, VT_LPSTR and VT_CLSID to VT_BSTR; VT_FILETIME
// to VT_DATE; VT_BLOB to VT_UNKNOWN (an IStream over a copy of the bytes);
// VT_VECTOR | VT_LPWSTR to VT_ARRAY | VT_BSTR. Any other type fails with
// DISP_E_BADVARTYPE. `to` must hold nothing that needs clearing; on
// failure it is left VT_EMPTY.
HRESULT ConvertPropVariantToVariant(const PROPVARIANT& from, VARIANT* to);

// The way back, for values written into a property store: numbers,
// booleans, errors, currency and dates as they are; VT_BSTR to VT_LPWSTR
// and VT_ARRAY | VT_BSTR to VT_VECTOR | VT_LPWSTR, the text forms property
// stores carry; VT_UNKNOWN of an IStream to VT_BLOB of the stream's bytes,
// so that a blob read out converts back to a blob. Any other type fails
// with DISP_E_BADVARTYPE. `to` must hold nothing that needs clearing; on
// failure it is left VT_EMPTY.
HRESULT ConvertVariantToPropVariant(const VARIANT& from, PROPVARIANT* to);
