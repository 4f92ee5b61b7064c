// PROPVARIANT to VARIANT over the types a property store carries.
#include "controlapi/VariantConversion.h"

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
    ~Variant() { VariantClear(&v); }
};

std::wstring TextOf(const VARIANT& v)
{
    return v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : std::wstring();
}

// Converts a PROPVARIANT of type `vt` whose value `set` writes.
template <class Set>
HRESULT ConvertNew(VARTYPE vt, const Set& set, Variant& to)
{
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
        void (*set)(PROPVARIANT&);
        bool (*same)(const VARIANT&);
    };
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
    CLSID guid = {0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}};
    BSTR bstr = SysAllocString(L"bstr text");
    struct Case {
        VARTYPE vt;
        std::function<void(PROPVARIANT&)> set;
        std::wstring expected;
    };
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
        SystemTimeToVariantTime(&system, &expected);
        EXPECT_DOUBLE_EQ(to.v.date, expected);
    }

    unsigned char bytes[] = {1, 2, 3, 250};
    from.vt = VT_BLOB;
    from.blob.cbSize = sizeof(bytes);
    from.blob.pBlobData = bytes;
    {
        Variant to;
        ASSERT_EQ(ConvertPropVariantToVariant(from, &to.v), S_OK);
        ASSERT_EQ(to.v.vt, VT_UNKNOWN);
        IStream* stream = nullptr;
        ASSERT_EQ(to.v.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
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
        LONG upper = -1;
        SafeArrayGetUBound(to.v.parray, 1, &upper);
        EXPECT_EQ(upper, 1);
        for (LONG i = 0; i <= upper; ++i) {
            BSTR text = nullptr;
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
        PropVariantInit(&from);
        from.vt = vt;
        VARIANT to;
        to.vt = VT_I4;
        EXPECT_EQ(ConvertPropVariantToVariant(from, &to), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(to.vt, VT_EMPTY) << vt;
    }
    PROPVARIANT guidless;
    PropVariantInit(&guidless);
    guidless.vt = VT_CLSID;
    VARIANT to;
    EXPECT_EQ(ConvertPropVariantToVariant(guidless, &to), E_INVALIDARG);
    EXPECT_EQ(to.vt, VT_EMPTY);
    EXPECT_EQ(ConvertPropVariantToVariant(guidless, nullptr), E_POINTER);
}
