// The text helpers of traces: registry data as text, wide text into a fixed
// UTF-8 buffer, and the text of a GUID.
#include "zvdsplib/GuidText.h"
#include "zvdsplib/RegValueToText.h"
#include "zvdsplib/WideToUTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> BytesOf(const std::wstring& chars)
{
    // Copies by length, so embedded and trailing nulls stay in the data, and a string without a
    // terminator stays without one.
    std::vector<uint8_t> bytes(chars.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), chars.data(), bytes.size());
    return bytes;
}
}

TEST(RegValueToText, RendersEachTypeWithinItsData)
{
    // Numbers are little-endian and padded to a minimum width: 2A 00 00 00 gives 0x002A, and EF BE
    // with six zero bytes gives 0x0000BEEF. A DWORD of only one byte is read as if the rest were
    // zero. The parts of a multi string are joined with nothing between them. Explicit string
    // lengths, such as 9 for "Speakers", keep the nulls that the constructor would otherwise stop
    // at.
    const struct {
        const char* what;
        DWORD type;
        std::vector<uint8_t> data;
        std::wstring text;
    } cases[] = {
        {"string", REG_SZ, BytesOf(std::wstring(L"Speakers\0", 9)), L"Speakers"},
        {"string without terminator", REG_SZ, BytesOf(L"Spk"), L"Spk"},
        {"empty string", REG_SZ, {}, L""},
        {"binary", REG_BINARY, {0x01, 0xAB, 0x00}, L"[ 0x01 0xAB 0x00 ]\n"},
        {"empty binary", REG_BINARY, {}, L"[ ]\n"},
        {"dword", REG_DWORD, {0x2A, 0, 0, 0}, L"0x002A\n"},
        {"wide dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, L"0x12345678\n"},
        {"short dword", REG_DWORD, {0x05}, L"0x0005\n"},
        {"qword", REG_QWORD, {0xEF, 0xBE, 0, 0, 0, 0, 0, 0}, L"0x0000BEEF\n"},
        {"wide qword", REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}, L"0x102030405060708\n"},
        {"multi string", REG_MULTI_SZ, BytesOf(std::wstring(L"ab\0cd\0\0", 7)), L"abcd"},
        {"multi string without terminators", REG_MULTI_SZ, BytesOf(std::wstring(L"ab\0cd", 5)), L"abcd"},
        {"empty multi string", REG_MULTI_SZ, BytesOf(std::wstring(L"\0", 1)), L""},
        {"expand string", REG_EXPAND_SZ, BytesOf(std::wstring(L"%x%\0", 4)), L"<unsupported data type>\n"},
    };
    for (const auto& c : cases) {
        // A copy of exactly the data's size, so a read past it is caught.
        std::vector<uint8_t> data(c.data);
        // Empty data is passed as a null pointer with size 0, which must not be read for any type.
        EXPECT_EQ(RegValueToText(data.empty() ? nullptr : data.data(), c.type, static_cast<DWORD>(data.size())),
                  c.text)
            << c.what;
    }
}

TEST(RegValueToText, StaysWithin1023Characters)
{
    // At five characters a byte, 1000 bytes would need about 5000 characters, so the text has to
    // be cut.
    const std::vector<uint8_t> bytes(1000, 0x5A);
    const std::wstring binary = RegValueToText(bytes.data(), REG_BINARY, static_cast<DWORD>(bytes.size()));
    EXPECT_EQ(binary.size(), 1023u);
    EXPECT_EQ(binary.substr(0, 12), L"[ 0x5A 0x5A ");

    // Has no terminator either, so the limit alone ends the copy.
    const std::vector<uint8_t> text = BytesOf(std::wstring(2000, L'x'));
    EXPECT_EQ(RegValueToText(text.data(), REG_SZ, static_cast<DWORD>(text.size())), std::wstring(1023, L'x'));
}

TEST(WideToUTF8, WritesTheTerminatedTextOrAsMuchAsFits)
{
    char buffer[16];
    // The filler shows which bytes were written: the "#" after the terminator must survive.
    std::memset(buffer, '#', sizeof(buffer));
    // "caf\u00e9" is 5 bytes, 6 with the terminator.
    EXPECT_EQ(WideToUTF8(L"caf\u00e9", buffer, 16), 6);
    EXPECT_EQ(std::string(buffer, 7), std::string("caf\xC3\xA9\0#", 7));

    std::memset(buffer, '#', sizeof(buffer));
    // An exact fit, 5 bytes of text and the terminator.
    EXPECT_EQ(WideToUTF8(L"caf\u00e9", buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 7), std::string("caf\xC3\xA9\0#", 7));

    std::memset(buffer, '#', sizeof(buffer));
    // Four bytes hold "caf" and the first half of the two-byte letter. The result is then neither
    // terminated nor whole, and a return value equal to the buffer size does not tell this from
    // the exact fit above.
    EXPECT_EQ(WideToUTF8(L"caf\u00e9", buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 5), "caf\xC3#");

    // Empty text still writes its terminator and returns 1, unlike the 0 for a null pointer or an
    // empty buffer.
    EXPECT_EQ(WideToUTF8(L"", buffer, 16), 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(WideToUTF8(nullptr, buffer, 16), 0);
    EXPECT_EQ(WideToUTF8(L"x", nullptr, 16), 0);
    EXPECT_EQ(WideToUTF8(L"x", buffer, 0), 0);
}

TEST(GuidText, HoldsTheBracedTextOfTheGuid)
{
    // The first three fields print as numbers and the last eight bytes in order, two of them
    // before the final hyphen.
    const GUID guid = {0x68327F92, 0x4C65, 0x4484, {0x86, 0x0D, 0xDA, 0x80, 0xB6, 0x1F, 0xCD, 0xBA}};
    CGuidText text(guid);
    EXPECT_STREQ(text.get(), L"{68327F92-4C65-4484-860D-DA80B61FCDBA}");
    // The temporary lives until the end of the full expression, so its pointer is valid during the
    // comparison.
    EXPECT_STREQ(CGuidText(GUID{}).get(), L"{00000000-0000-0000-0000-000000000000}");
}
