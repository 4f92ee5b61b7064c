/*
 * Computes SHA-256 over data that may arrive in pieces. Sha256Init sets the starting state,
 * Sha256Update gathers bytes into a 64-byte block and hands each full one to Sha256Transform, and
 * Sha256Final pads the rest and writes the digest. All progress lives in the caller's context,
 * which needs Sha256Init before its first use and again after Sha256Final. Sha256HexDigest runs
 * the whole sequence over one string.
 */
#include "store/Sha256.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must lie between 1 and 31, as 0 would shift by 32, which is undefined; the callers here pass
// constants from 2 to 25.
uint32_t Rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}
}

void Sha256Init(Sha256Context& context)
{
    static constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(context.state, kInitialState, sizeof(kInitialState));
    context.bitCount = 0;
    context.blockBytes = 0;
}

void Sha256Transform(Sha256Context& context, const uint8_t* block)
{
    uint32_t w[64];
    // Words are assembled byte by byte, so the host's byte order does not matter: 61 62 63 80
    // becomes 0x61626380.
    for (int t = 0; t < 16; ++t)
        w[t] = (uint32_t{block[4 * t]} << 24) | (uint32_t{block[4 * t + 1]} << 16) | (uint32_t{block[4 * t + 2]} << 8) |
               uint32_t{block[4 * t + 3]};
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3];
    uint32_t e = context.state[4], f = context.state[5], g = context.state[6], h = context.state[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[t] + w[t];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The old state is added to the result, not replaced, which chains each block to those before
    // it; unsigned overflow wraps modulo 2^32 as the algorithm needs.
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
    context.state[4] += e;
    context.state[5] += f;
    context.state[6] += g;
    context.state[7] += h;
}

void Sha256Update(Sha256Context& context, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    context.bitCount += static_cast<uint64_t>(size) * 8;
    while (size > 0) {
        const size_t take = std::min(size, sizeof(context.block) - context.blockBytes);
        std::memcpy(context.block + context.blockBytes, bytes, take);
        context.blockBytes += take;
        bytes += take;
        size -= take;
        // A full block is compressed at once, so between calls blockBytes stays within 0 to 63 and
        // Sha256Final has room for its marker byte.
        if (context.blockBytes == sizeof(context.block)) {
            Sha256Transform(context, context.block);
            context.blockBytes = 0;
        }
    }
}

// Padding: a one bit, zeros up to 56 bytes of the last block, the message
// length in bits, big-endian.
void Sha256Final(Sha256Context& context, uint8_t digest[32])
{
    // Saved first, because the padding also goes through Sha256Update and would be counted as
    // message.
    const uint64_t bitCount = context.bitCount;
    const uint8_t one = 0x80;
    Sha256Update(context, &one, 1);
    const uint8_t zero = 0;
    // With more than 56 bytes in the block the zeros run into a further one: a 60-byte message has
    // 61 with the marker, so 3 zeros finish that block and 56 start the next.
    while (context.blockBytes != 56)
        Sha256Update(context, &zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bitCount >> (56 - 8 * i));
    // These 8 bytes fill the block to 64 and so trigger the last transform; the state is the
    // digest only after this call.
    Sha256Update(context, length, sizeof(length));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(context.state[i] >> (24 - 8 * j));
}

std::string Sha256HexDigest(const std::string& text)
{
    Sha256Context context;
    Sha256Init(context);
    Sha256Update(context, text.data(), text.size());
    uint8_t digest[32];
    Sha256Final(context, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}
