// PROPVARIANT to VARIANT and back over the types a property store carries.
#include "controlapi/VariantConversion.h"

#include "tests/support/PropertyStoreDouble.h"

#include <gtest/gtest.h>
#include <oleauto.h>

#include <cstring>
#include <functional>
#include <string>

namespace {
// A VARIANT cleared on the way out.
struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    // VariantClear frees whatever the conversion handed out: a BSTR, a SAFEARRAY with its texts,
    // or the reference to a stream.
    ~Variant() { VariantClear(&v); }
};

// Takes the length from SysStringLen instead of stopping at the first null character, so a BSTR
// with stray characters behind a terminator would not compare equal. A null BSTR counts as an
// empty text.
std::wstring TextOf(const VARIANT& v)
{
    return v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : std::wstring();
}

// Converts a PROPVARIANT of type `vt` whose value `set` writes.
template <class Set>
HRESULT ConvertNew(VARTYPE vt, const Set& set, Variant& to)
{
    // Never cleared on purpose: the setters store pointers to the test's own arrays, which
    // PropVariantClear would try to free.
    PROPVARIANT from;
    PropVariantInit(&from);
    from.vt = vt;
    set(from);
    return ConvertPropVariantToVariant(from, &to.v);
}
}

TEST(VariantConversion, NumbersAndFlagsKeepTypeAndValue)
{
    struct Case {
        VARTYPE vt;
        // A plain function pointer is enough here because none of the lambdas captures anything.
        void (*set)(PROPVARIANT&);
        bool (*same)(const VARIANT&);
    };
    // The unsigned values lie above the signed maximum of their width (200 over 127, 60000 over
    // 32767), so a detour through a signed or narrower type would show. The floating-point values
    // are exact in binary, which makes the comparisons with == valid. VT_EMPTY and VT_NULL carry
    // no value, so for them only the type is checked.
    const Case cases[] = {
        {VT_EMPTY, [](PROPVARIANT&) {}, [](const VARIANT&) { return true; }},
        {VT_NULL, [](PROPVARIANT&) {}, [](const VARIANT&) { return true; }},
        {VT_I1, [](PROPVARIANT& p) { p.cVal = -5; }, [](const VARIANT& v) { return v.cVal == -5; }},
        {VT_UI1, [](PROPVARIANT& p) { p.bVal = 200; }, [](const VARIANT& v) { return v.bVal == 200; }},
        {VT_I2, [](PROPVARIANT& p) { p.iVal = -300; }, [](const VARIANT& v) { return v.iVal == -300; }},
        {VT_UI2, [](PROPVARIANT& p) { p.uiVal = 60000; }, [](const VARIANT& v) { return v.uiVal == 60000; }},
        {VT_I4, [](PROPVARIANT& p) { p.lVal = -70000; }, [](const VARIANT& v) { return v.lVal == -70000; }},
        {VT_UI4, [](PROPVARIANT& p) { p.ulVal = 0xFFFFFFF0u; }, [](const VARIANT& v) { return v.ulVal == 0xFFFFFFF0u; }},
        {VT_INT, [](PROPVARIANT& p) { p.intVal = -7; }, [](const VARIANT& v) { return v.intVal == -7; }},
        {VT_UINT, [](PROPVARIANT& p) { p.uintVal = 7; }, [](const VARIANT& v) { return v.uintVal == 7u; }},
        {VT_I8, [](PROPVARIANT& p) { p.hVal.QuadPart = -(1LL << 40); },
         [](const VARIANT& v) { return v.llVal == -(1LL << 40); }},
        {VT_UI8, [](PROPVARIANT& p) { p.uhVal.QuadPart = 1ULL << 63; },
         [](const VARIANT& v) { return v.ullVal == 1ULL << 63; }},
        {VT_R4, [](PROPVARIANT& p) { p.fltVal = 0.25f; }, [](const VARIANT& v) { return v.fltVal == 0.25f; }},
        {VT_R8, [](PROPVARIANT& p) { p.dblVal = -1.5; }, [](const VARIANT& v) { return v.dblVal == -1.5; }},
        {VT_BOOL, [](PROPVARIANT& p) { p.boolVal = VARIANT_TRUE; },
         [](const VARIANT& v) { return v.boolVal == VARIANT_TRUE; }},
        {VT_ERROR, [](PROPVARIANT& p) { p.scode = E_FAIL; }, [](const VARIANT& v) { return v.scode == E_FAIL; }},
        {VT_CY, [](PROPVARIANT& p) { p.cyVal.int64 = 12345; }, [](const VARIANT& v) { return v.cyVal.int64 == 12345; }},
        {VT_DATE, [](PROPVARIANT& p) { p.date = 45000.5; }, [](const VARIANT& v) { return v.date == 45000.5; }},
    };
    for (const Case& c : cases) {
        Variant to;
        EXPECT_EQ(ConvertNew(c.vt, c.set, to), S_OK) << c.vt;
        EXPECT_EQ(to.v.vt, c.vt);
        EXPECT_TRUE(c.same(to.v)) << c.vt;
    }
}

TEST(VariantConversion, TextsAndGuidsBecomeBstrs)
{
    wchar_t wide[] = L"Out: default";
    char narrow[] = "In: default";
    // The first three fields are printed as numbers and the last eight bytes in memory order, so
    // 0x8C, 0x23 becomes the group 8C23. The expected text also fixes the braces and the upper
    // case.
    CLSID guid = {0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}};
    // Stays the test's property. The converted VARIANT must hold a text of its own, because its
    // destructor frees that one and this one is freed separately after the loop.
    BSTR bstr = SysAllocString(L"bstr text");
    struct Case {
        VARTYPE vt;
        std::function<void(PROPVARIANT&)> set;
        std::wstring expected;
    };
    // A null VT_LPWSTR is not an error: it has to give a VT_BSTR that reads as an empty text.
    const Case cases[] = {
        {VT_LPWSTR, [&](PROPVARIANT& p) { p.pwszVal = wide; }, L"Out: default"},
        {VT_LPWSTR, [&](PROPVARIANT& p) { p.pwszVal = nullptr; }, L""},
        {VT_LPSTR, [&](PROPVARIANT& p) { p.pszVal = narrow; }, L"In: default"},
        {VT_BSTR, [&](PROPVARIANT& p) { p.bstrVal = bstr; }, L"bstr text"},
        {VT_CLSID, [&](PROPVARIANT& p) { p.puuid = &guid; }, L"{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}"},
    };
    for (const Case& c : cases) {
        Variant to;
        ASSERT_EQ(ConvertNew(c.vt, c.set, to), S_OK) << c.vt;
        EXPECT_EQ(to.v.vt, VT_BSTR);
        EXPECT_EQ(TextOf(to.v), c.expected);
    }
    SysFreeString(bstr);
}

TEST(VariantConversion, FileTimesBlobsAndTextVectorsTakeTheSystemsForms)
{
    PROPVARIANT from;
    PropVariantInit(&from);
    // 2001-02-03 04:05:06 UTC.
    SYSTEMTIME system = {2001, 2, 6, 3, 4, 5, 6, 0};
    from.vt = VT_FILETIME;
    ASSERT_TRUE(SystemTimeToFileTime(&system, &from.filetime));
    {
        Variant to;
        ASSERT_EQ(ConvertPropVariantToVariant(from, &to.v), S_OK);
        EXPECT_EQ(to.v.vt, VT_DATE);
        DOUBLE expected = 0;
        // The expected date comes from the same SYSTEMTIME with no time zone applied, so a
        // conversion to local time would fail here. The value is about 36925.1702: day 36925, and
        // 14706 of 86400 seconds.
        SystemTimeToVariantTime(&system, &expected);
        EXPECT_DOUBLE_EQ(to.v.date, expected);
    }

    unsigned char bytes[] = {1, 2, 3, 250};
    // The same PROPVARIANT is reused without clearing, since neither a FILETIME nor a blob
    // borrowed from the stack owns memory.
    from.vt = VT_BLOB;
    from.blob.cbSize = sizeof(bytes);
    from.blob.pBlobData = bytes;
    {
        Variant to;
        ASSERT_EQ(ConvertPropVariantToVariant(from, &to.v), S_OK);
        ASSERT_EQ(to.v.vt, VT_UNKNOWN);
        IStream* stream = nullptr;
        // QueryInterface adds a reference, which the Release below gives back; the VARIANT keeps
        // its own until it is cleared.
        ASSERT_EQ(to.v.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
        // Larger than the four bytes of the blob, so the count read also proves that the stream
        // ends where the blob does.
        unsigned char read[8] = {};
        ULONG got = 0;
        stream->Read(read, sizeof(read), &got);
        stream->Release();
        EXPECT_EQ(got, sizeof(bytes));
        EXPECT_EQ(std::memcmp(read, bytes, sizeof(bytes)), 0);
    }

    wchar_t first[] = L"HDAUDIO\\FUNC_01", second[] = L"HDAUDIO";
    LPWSTR texts[] = {first, second};
    from.vt = VT_VECTOR | VT_LPWSTR;
    from.calpwstr.cElems = 2;
    from.calpwstr.pElems = texts;
    {
        Variant to;
        ASSERT_EQ(ConvertPropVariantToVariant(from, &to.v), S_OK);
        ASSERT_EQ(to.v.vt, VT_ARRAY | VT_BSTR);
        // If the bound cannot be read, -1 fails the check below and keeps the loop from running.
        LONG upper = -1;
        SafeArrayGetUBound(to.v.parray, 1, &upper);
        EXPECT_EQ(upper, 1);
        for (LONG i = 0; i <= upper; ++i) {
            BSTR text = nullptr;
            // SafeArrayGetElement returns a copy of the BSTR, so each pass has to free it.
            ASSERT_EQ(SafeArrayGetElement(to.v.parray, &i, &text), S_OK);
            EXPECT_EQ(std::wstring(text), texts[i]);
            SysFreeString(text);
        }
    }
}

TEST(VariantConversion, OtherTypesFailAndLeaveTheVariantEmpty)
{
    for (VARTYPE vt : {VARTYPE(VT_STREAM), VARTYPE(VT_STORAGE), VARTYPE(VT_CF), VARTYPE(VT_BLOB_OBJECT),
                       VARTYPE(VT_VECTOR | VT_UI4), VARTYPE(VT_VECTOR | VT_CF), VARTYPE(0x7FF)}) {
        PROPVARIANT from;
        // The value stays zeroed for every type in the list, so the conversion has to refuse by
        // type without following a pointer.
        PropVariantInit(&from);
        from.vt = vt;
        VARIANT to;
        // A stale type, so that VT_EMPTY afterwards proves that the failing conversion wrote to
        // the target.
        to.vt = VT_I4;
        EXPECT_EQ(ConvertPropVariantToVariant(from, &to), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(to.vt, VT_EMPTY) << vt;
    }
    PROPVARIANT guidless;
    PropVariantInit(&guidless);
    guidless.vt = VT_CLSID;
    // Left uninitialised: the conversion must treat its target as raw memory and overwrite it,
    // never clear it first.
    VARIANT to;
    // The type is supported but its pointer is null, which is reported as a bad argument and not
    // as a bad type.
    EXPECT_EQ(ConvertPropVariantToVariant(guidless, &to), E_INVALIDARG);
    EXPECT_EQ(to.vt, VT_EMPTY);
    // The source is invalid as well, so this also fixes the order of the checks: the null target
    // is reported first.
    EXPECT_EQ(ConvertPropVariantToVariant(guidless, nullptr), E_POINTER);
}

namespace {
// A PROPVARIANT cleared on the way out.
struct PropVariant {
    PROPVARIANT p;
    PropVariant() { PropVariantInit(&p); }
    // PropVariantClear releases texts, vectors and blobs with the COM task allocator, so the
    // conversion has to allocate them there.
    ~PropVariant() { PropVariantClear(&p); }
};
}

TEST(VariantConversionBack, ScalarsGoThereAndBackBitForBit)
{
    const struct {
        VARTYPE vt;
        size_t bytes;
    } cases[] = {{VT_EMPTY, 0}, {VT_NULL, 0}, {VT_I1, 1},    {VT_UI1, 1},   {VT_I2, 2},  {VT_UI2, 2},
                 {VT_BOOL, 2},  {VT_I4, 4},   {VT_UI4, 4},   {VT_INT, 4},   {VT_UINT, 4}, {VT_R4, 4},
                 {VT_ERROR, 4}, {VT_I8, 8},   {VT_UI8, 8},   {VT_R8, 8},    {VT_CY, 8},  {VT_DATE, 8}};
    // The bytes all differ, so a shortened or swapped copy shows. As VT_BOOL they give 0x0281,
    // which is neither VARIANT_TRUE nor VARIANT_FALSE and must not be normalised. As VT_R4 and
    // VT_R8 they are ordinary numbers, not NaNs.
    const unsigned char pattern[8] = {0x81, 0x02, 0x73, 0x04, 0x35, 0x06, 0x47, 0x3F};
    for (const auto& c : cases) {
        PROPVARIANT from;
        PropVariantInit(&from);
        from.vt = c.vt;
        // hVal starts where every other member of the union starts. Only the bytes of the type are
        // filled; the rest stay zero from PropVariantInit.
        std::memcpy(&from.hVal, pattern, c.bytes);
        Variant middle;
        ASSERT_EQ(ConvertPropVariantToVariant(from, &middle.v), S_OK) << c.vt;
        PropVariant back;
        ASSERT_EQ(ConvertVariantToPropVariant(middle.v, &back.p), S_OK) << c.vt;
        // Compares the whole structure, reserved words and unused value bytes included. A VT_I1
        // must come back as 0x81 followed by zeros, with nothing left over from a wider copy.
        EXPECT_EQ(std::memcmp(&back.p, &from, sizeof(from)), 0) << c.vt;
    }
}

TEST(VariantConversionBack, TextsTextArraysAndStreamsTakeThePropertyStoreForms)
{
    struct Case {
        std::function<void(VARIANT&)> set;
        std::wstring expected;
    };
    const Case texts[] = {
        {[](VARIANT& v) { v.bstrVal = SysAllocString(L"Movie"); }, L"Movie"},
        {[](VARIANT& v) { v.bstrVal = nullptr; }, L""},
    };
    for (const Case& c : texts) {
        Variant from;
        from.v.vt = VT_BSTR;
        c.set(from.v);
        PropVariant to;
        ASSERT_EQ(ConvertVariantToPropVariant(from.v, &to.p), S_OK);
        ASSERT_EQ(to.p.vt, VT_LPWSTR);
        // A null BSTR must become an allocated empty text, so readers of the property never meet a
        // null pointer.
        ASSERT_NE(to.p.pwszVal, nullptr);
        EXPECT_EQ(std::wstring(to.p.pwszVal), c.expected);
    }

    Variant array;
    array.v.vt = VT_ARRAY | VT_BSTR;
    // The lower bound is 3, so the elements sit at indexes 3 and 4. The conversion has to ask for
    // the bounds, and still fill the vector from 0.
    array.v.parray = SafeArrayCreateVector(VT_BSTR, 3, 2);
    const wchar_t* names[] = {L"Out", L"In"};
    for (LONG i = 0; i < 2; ++i) {
        LONG index = 3 + i;
        BSTR name = SysAllocString(names[i]);
        // SafeArrayPutElement stores a copy, so the local BSTR is freed right after.
        ASSERT_EQ(SafeArrayPutElement(array.v.parray, &index, name), S_OK);
        SysFreeString(name);
    }
    PropVariant vector;
    ASSERT_EQ(ConvertVariantToPropVariant(array.v, &vector.p), S_OK);
    ASSERT_EQ(vector.p.vt, VT_VECTOR | VT_LPWSTR);
    ASSERT_EQ(vector.p.calpwstr.cElems, 2u);
    EXPECT_EQ(std::wstring(vector.p.calpwstr.pElems[0]), L"Out");
    EXPECT_EQ(std::wstring(vector.p.calpwstr.pElems[1]), L"In");

    // A blob read out as a stream converts back to the same bytes, wherever
    // the stream stands.
    unsigned char bytes[] = {9, 8, 7, 0, 255};
    PROPVARIANT blob;
    PropVariantInit(&blob);
    blob.vt = VT_BLOB;
    blob.blob.cbSize = sizeof(bytes);
    blob.blob.pBlobData = bytes;
    Variant stream;
    ASSERT_EQ(ConvertPropVariantToVariant(blob, &stream.v), S_OK);
    unsigned char skipped[2];
    // Moves the stream to position 2; a conversion that read on from there would return only 7, 0,
    // 255. The cast relies on punkVal being the stream's own IStream pointer.
    static_cast<IStream*>(stream.v.punkVal)->Read(skipped, sizeof(skipped), nullptr);
    PropVariant back;
    ASSERT_EQ(ConvertVariantToPropVariant(stream.v, &back.p), S_OK);
    ASSERT_EQ(back.p.vt, VT_BLOB);
    ASSERT_EQ(back.p.blob.cbSize, sizeof(bytes));
    EXPECT_EQ(std::memcmp(back.p.blob.pBlobData, bytes, sizeof(bytes)), 0);
}

TEST(VariantConversionBack, OtherTypesFailAndLeaveThePropVariantEmpty)
{
    CPropertyStoreDouble notAStream;
    Variant twoDimensional;
    // One element from index 0 in each dimension. The element type is the accepted one, so only
    // the number of dimensions can be the reason for refusal.
    SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
    twoDimensional.v.vt = VT_ARRAY | VT_BSTR;
    twoDimensional.v.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    LONG number = 5;
    const struct {
        VARTYPE vt;
        std::function<void(VARIANT&)> set;
    } cases[] = {
        {VT_DISPATCH, [](VARIANT& v) { v.pdispVal = nullptr; }},
        {VT_UNKNOWN, [](VARIANT& v) { v.punkVal = nullptr; }},
        {VT_UNKNOWN, [&](VARIANT& v) { v.punkVal = &notAStream; }},
        {VT_BYREF | VT_I4, [&](VARIANT& v) { v.plVal = &number; }},
        {VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = nullptr; }},
        {VT_ARRAY | VT_BSTR, [&](VARIANT& v) { v.parray = twoDimensional.v.parray; }},
        {VT_VARIANT, [](VARIANT&) {}},
        {VT_RECORD, [](VARIANT&) {}},
    };
    for (const auto& c : cases) {
        // Not the clearing wrapper: the cases lend it pointers they keep, and clearing it would
        // destroy the two-dimensional array that its own wrapper frees later.
        VARIANT from;
        VariantInit(&from);
        from.vt = c.vt;
        c.set(from);
        PROPVARIANT to;
        to.vt = VT_I4;
        EXPECT_EQ(ConvertVariantToPropVariant(from, &to), DISP_E_BADVARTYPE) << c.vt;
        EXPECT_EQ(to.vt, VT_EMPTY) << c.vt;
    }
    VARIANT empty;
    VariantInit(&empty);
    // An empty VARIANT converts successfully elsewhere, so only the null target can cause this
    // failure.
    EXPECT_EQ(ConvertVariantToPropVariant(empty, nullptr), E_POINTER);
}
