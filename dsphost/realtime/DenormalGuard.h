// Flushes denormals for the duration of a real-time call: a block of tiny
// values would otherwise cost many times its budget in microcode assists.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

class DenormalGuard {
public:
    // Flush-to-zero (bit 15), underflow masked (bit 11), denormals-are-zero (bit 6).
    static constexpr uint32_t kFlushBits = 0x8840;

    explicit DenormalGuard(uint32_t& slot) : saved(slot)
    {
        saved = _mm_getcsr();
        _mm_setcsr(saved | kFlushBits);
    }
    ~DenormalGuard() { Restore(); }
    void Restore() { _mm_setcsr(saved); }

    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    uint32_t& saved;
};
