// SHA-256 against the published test vectors, including a message that ends
// at each place in its last block where the padding changes.
#include "store/Sha256.h"

#include <gtest/gtest.h>

#include <string>

TEST(Sha256, GivesThePublishedDigests)
{
    EXPECT_EQ(Sha256HexDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256HexDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256HexDigest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256HexDigest("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    EXPECT_EQ(Sha256HexDigest(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Fed in pieces of every size, the digest is that of the whole.
TEST(Sha256, UpdatesInPiecesGiveTheDigestOfTheWhole)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += static_cast<char>('a' + i % 26);
    for (size_t piece = 1; piece <= 130; ++piece) {
        Sha256Context context;
        Sha256Init(context);
        for (size_t at = 0; at < text.size(); at += piece)
            Sha256Update(context, text.data() + at, std::min(piece, text.size() - at));
        uint8_t digest[32];
        Sha256Final(context, digest);
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : digest)
            hex += std::string{kDigits[b >> 4], kDigits[b & 15]};
        EXPECT_EQ(hex, Sha256HexDigest(text)) << piece;
    }
}
