#include "controlapi/VariantConversion.h"

#include "zvdsplib/GuidText.h"

#include <oleauto.h>
#include <shlwapi.h>

#include <string>

namespace {
HRESULT SetBstr(VARIANT* to, BSTR text)
{
    if (!text)
        return E_OUTOFMEMORY;
    to->vt = VT_BSTR;
    to->bstrVal = text;
    return S_OK;
}

// A null source text stands for the empty text, which a null BSTR is.
HRESULT SetWideText(VARIANT* to, const wchar_t* text)
{
    if (!text) {
        to->vt = VT_BSTR;
        to->bstrVal = nullptr;
        return S_OK;
    }
    return SetBstr(to, SysAllocString(text));
}

HRESULT SetNarrowText(VARIANT* to, const char* text)
{
    if (!text)
        return SetWideText(to, nullptr);
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return HRESULT_FROM_WIN32(GetLastError());
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return SetBstr(to, SysAllocString(wide.c_str()));
}

HRESULT SetGuidText(VARIANT* to, const CLSID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    const CGuidText text(*guid);
    return SetBstr(to, SysAllocString(text.get()));
}

HRESULT SetDate(VARIANT* to, const FILETIME& time)
{
    SYSTEMTIME system;
    DOUBLE date = 0;
    if (!FileTimeToSystemTime(&time, &system) || !SystemTimeToVariantTime(&system, &date))
        return E_INVALIDARG;
    to->vt = VT_DATE;
    to->date = date;
    return S_OK;
}

HRESULT SetStream(VARIANT* to, const BLOB& blob)
{
    IStream* stream = SHCreateMemStream(blob.pBlobData, blob.cbSize);
    if (!stream)
        return E_OUTOFMEMORY;
    to->vt = VT_UNKNOWN;
    to->punkVal = stream;
    return S_OK;
}

HRESULT SetTextArray(VARIANT* to, const CALPWSTR& texts)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, texts.cElems);
    if (!array)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < texts.cElems; ++i) {
        BSTR text = texts.pElems[i] ? SysAllocString(texts.pElems[i]) : nullptr;
        LONG index = static_cast<LONG>(i);
        // The array keeps its own copy of each text.
        const HRESULT hr = (texts.pElems[i] && !text) ? E_OUTOFMEMORY : SafeArrayPutElement(array, &index, text);
        SysFreeString(text);
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
    }
    to->vt = VT_ARRAY | VT_BSTR;
    to->parray = array;
    return S_OK;
}

HRESULT Convert(const PROPVARIANT& from, VARIANT* to)
{
    switch (from.vt) {
    case VT_EMPTY:
    case VT_NULL:
        to->vt = from.vt;
        return S_OK;
    // Numbers, flags, errors, currency and dates: both unions hold them alike.
    case VT_I1: to->cVal = from.cVal; break;
    case VT_UI1: to->bVal = from.bVal; break;
    case VT_I2: to->iVal = from.iVal; break;
    case VT_UI2: to->uiVal = from.uiVal; break;
    case VT_I4: to->lVal = from.lVal; break;
    case VT_UI4: to->ulVal = from.ulVal; break;
    case VT_INT: to->intVal = from.intVal; break;
    case VT_UINT: to->uintVal = from.uintVal; break;
    case VT_I8: to->llVal = from.hVal.QuadPart; break;
    case VT_UI8: to->ullVal = from.uhVal.QuadPart; break;
    case VT_R4: to->fltVal = from.fltVal; break;
    case VT_R8: to->dblVal = from.dblVal; break;
    case VT_BOOL: to->boolVal = from.boolVal; break;
    case VT_ERROR: to->scode = from.scode; break;
    case VT_CY: to->cyVal = from.cyVal; break;
    case VT_DATE: to->date = from.date; break;
    case VT_BSTR:
        return from.bstrVal ? SetBstr(to, SysAllocStringLen(from.bstrVal, SysStringLen(from.bstrVal)))
                            : SetWideText(to, nullptr);
    case VT_LPWSTR: return SetWideText(to, from.pwszVal);
    case VT_LPSTR: return SetNarrowText(to, from.pszVal);
    case VT_CLSID: return SetGuidText(to, from.puuid);
    case VT_FILETIME: return SetDate(to, from.filetime);
    case VT_BLOB: return SetStream(to, from.blob);
    case VT_VECTOR | VT_LPWSTR: return SetTextArray(to, from.calpwstr);
    default: return DISP_E_BADVARTYPE;
    }
    to->vt = from.vt;
    return S_OK;
}
}

HRESULT ConvertPropVariantToVariant(const PROPVARIANT& from, VARIANT* to)
{
    if (!to)
        return E_POINTER;
    VariantInit(to);
    const HRESULT hr = Convert(from, to);
    if (FAILED(hr))
        VariantInit(to);
    return hr;
}
