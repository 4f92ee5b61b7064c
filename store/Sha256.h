// SHA-256 (FIPS 180-4). The library never hashes a preset itself: it keeps
// the hash that a preset file carries. This is the digest those hashes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256Context {
    uint32_t state[8];
    uint64_t bitCount;
    uint8_t block[64];
    size_t blockBytes;
};

void Sha256Init(Sha256Context& context);
// Compresses one 64-byte block into the state.
void Sha256Transform(Sha256Context& context, const uint8_t* block);
void Sha256Update(Sha256Context& context, const void* data, size_t size);
void Sha256Final(Sha256Context& context, uint8_t digest[32]);

// The digest of a text's bytes as 64 lower-case hexadecimal digits.
std::string Sha256HexDigest(const std::string& text);
