/*
 * Converts property values in both directions by the source's type tag: scalars are copied as raw
 * bytes, everything else is rebuilt in memory that the target then owns. Each public function
 * empties the target, lets Convert or ConvertBack pick a helper, and empties it again on failure.
 * The forward helpers touch the target only once their result is complete; the backward ones for
 * vectors and blobs fill it in stages and rely on the caller to clear it. A round trip can change
 * the type: VT_LPSTR and VT_CLSID come back as VT_LPWSTR.
 */
#include "controlapi/VariantConversion.h"

#include "zvdsplib/GuidText.h"
#include "zvdsplib/RefPtr.h"

#include <oleauto.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {
// The types both structures hold alike: nothing, or a number, flag, error,
// currency or date, each in the first 8 bytes of the value, which both keep
// at the same place.
bool IsScalarType(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_ERROR:
    case VT_CY:
    case VT_DATE:
        return true;
    default:
        return false;
    }
}

constexpr size_t kValueOffset = offsetof(VARIANT, ullVal);
// CopyScalar uses one offset for both structures, so the build stops if they ever differ.
static_assert(offsetof(PROPVARIANT, uhVal) == kValueOffset);

template <class From, class To>
void CopyScalar(const From& from, To& to)
{
    // All 8 bytes are copied whatever the type's width, so a VT_I2 brings 6 bytes along that its
    // readers ignore. The tag is copied separately because it lies before the value.
    std::memcpy(reinterpret_cast<char*>(&to) + kValueOffset, reinterpret_cast<const char*>(&from) + kValueOffset,
                sizeof(ULONGLONG));
    to.vt = from.vt;
}

// Takes over the BSTR. Null counts as a failed allocation here, so callers must deal with a null
// source text first.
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
    // With -1 as the source length the result counts the terminator: "abc" gives 4. SysAllocString
    // later stops at that terminator, so the BSTR has 3 characters. A result of 0 means the
    // conversion failed.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return HRESULT_FROM_WIN32(GetLastError());
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return SetBstr(to, SysAllocString(wide.c_str()));
}

// Unlike a null text, a null GUID has no empty form to fall back on and is an error.
HRESULT SetGuidText(VARIANT* to, const CLSID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    const CGuidText text(*guid);
    return SetBstr(to, SysAllocString(text.get()));
}

// Neither call applies a time zone, so the date stays in UTC as the FILETIME was. A time that
// either call cannot represent is refused.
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
    // The stream has its own copy of the bytes and may outlive the blob. Its first reference
    // passes to the VARIANT, whose clearing releases it.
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
        // A null element stays a null BSTR; only a null result for a non-null source is a failed
        // allocation. The temporary text is freed on success and failure alike, and destroying the
        // array frees the elements already stored.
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
    if (IsScalarType(from.vt)) {
        CopyScalar(from, *to);
        return S_OK;
    }
    switch (from.vt) {
    case VT_BSTR:
        // Copying by length keeps null characters inside the text, at which SysAllocString would
        // stop.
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
}
}

HRESULT ConvertPropVariantToVariant(const PROPVARIANT& from, VARIANT* to)
{
    if (!to)
        return E_POINTER;
    // This overwrites without freeing, hence the demand for a target that holds nothing.
    VariantInit(to);
    const HRESULT hr = Convert(from, to);
    if (FAILED(hr))
        VariantInit(to);
    return hr;
}

namespace {
// A copy of a text in COM task memory; a null text stands for the empty text.
wchar_t* CopyText(const wchar_t* text, size_t length)
{
    // One more element than the length holds the terminator, so even an empty text gets an
    // allocation and null means failure alone. With length 0 the source is not read and may be
    // null.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (copy) {
        if (length)
            std::memcpy(copy, text, length * sizeof(wchar_t));
        copy[length] = L'\0';
    }
    return copy;
}

HRESULT SetText(PROPVARIANT* to, BSTR text)
{
    wchar_t* copy = CopyText(text, text ? SysStringLen(text) : 0);
    if (!copy)
        return E_OUTOFMEMORY;
    to->vt = VT_LPWSTR;
    to->pwszVal = copy;
    return S_OK;
}

HRESULT SetTextVector(PROPVARIANT* to, SAFEARRAY* array)
{
    if (!array || SafeArrayGetDim(array) != 1)
        return DISP_E_BADVARTYPE;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return E_INVALIDARG;
    // Both bounds are inclusive: 1 to 3 gives 3 elements, while an empty array has its upper bound
    // below the lower one and gives 0.
    const ULONG count = upper >= lower ? static_cast<ULONG>(upper - lower + 1) : 0;
    // Filled element by element, so that a clear on failure frees exactly
    // the texts made so far.
    to->vt = VT_VECTOR | VT_LPWSTR;
    to->calpwstr.cElems = 0;
    // Room for at least one pointer is requested, so an empty vector is not mistaken for a failed
    // allocation.
    to->calpwstr.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(std::max<ULONG>(count, 1) * sizeof(LPWSTR)));
    if (!to->calpwstr.pElems)
        return E_OUTOFMEMORY;
    for (LONG index = lower; index <= upper; ++index) {
        BSTR text = nullptr;
        // The element arrives as a copy that belongs to this loop, so it is freed before the check
        // on the second copy can return.
        HRESULT hr = SafeArrayGetElement(array, &index, &text);
        if (FAILED(hr))
            return hr;
        wchar_t* copy = CopyText(text, text ? SysStringLen(text) : 0);
        SysFreeString(text);
        if (!copy)
            return E_OUTOFMEMORY;
        to->calpwstr.pElems[to->calpwstr.cElems++] = copy;
    }
    return S_OK;
}

HRESULT SetBlob(PROPVARIANT* to, IUnknown* object)
{
    if (!object)
        return DISP_E_BADVARTYPE;
    CRefPtr<IStream> stream;
    if (FAILED(object->QueryInterface(IID_IStream, stream.put_void())))
        return DISP_E_BADVARTYPE;
    STATSTG stat{};
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    // The stream's size has 64 bits but a blob's only 32, so a stream of 4 GiB or more is refused
    // before the cast could cut its size short.
    if (stat.cbSize.QuadPart > MAXDWORD)
        return E_OUTOFMEMORY;
    const ULONG size = static_cast<ULONG>(stat.cbSize.QuadPart);
    // A blob holds the stream from its start, whatever its position.
    const LARGE_INTEGER start{};
    hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    // Tag and pointer are set before reading so that the caller's clear frees the buffer if the
    // read fails.
    to->vt = VT_BLOB;
    to->blob.cbSize = 0;
    to->blob.pBlobData = static_cast<BYTE*>(CoTaskMemAlloc(std::max<ULONG>(size, 1)));
    if (!to->blob.pBlobData)
        return E_OUTOFMEMORY;
    ULONG read = 0;
    hr = stream->Read(to->blob.pBlobData, size, &read);
    if (FAILED(hr))
        return hr;
    // The count actually read is stored, so a stream that delivers less than Stat announced gives
    // a shorter blob.
    to->blob.cbSize = read;
    return S_OK;
}

HRESULT ConvertBack(const VARIANT& from, PROPVARIANT* to)
{
    // The tag must match exactly: a VT_BYREF variant of a listed type matches no case and is
    // refused.
    if (IsScalarType(from.vt)) {
        CopyScalar(from, *to);
        return S_OK;
    }
    switch (from.vt) {
    case VT_BSTR: return SetText(to, from.bstrVal);
    case VT_ARRAY | VT_BSTR: return SetTextVector(to, from.parray);
    case VT_UNKNOWN: return SetBlob(to, from.punkVal);
    default: return DISP_E_BADVARTYPE;
    }
}
}

HRESULT ConvertVariantToPropVariant(const VARIANT& from, PROPVARIANT* to)
{
    if (!to)
        return E_POINTER;
    PropVariantInit(to);
    const HRESULT hr = ConvertBack(from, to);
    if (FAILED(hr)) {
        // Frees what a helper had built before it failed. The second init leaves VT_EMPTY whatever
        // the clear returns.
        PropVariantClear(to);
        PropVariantInit(to);
    }
    return hr;
}
