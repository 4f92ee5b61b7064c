// The baseline of the audio benchmarks: a plain copy of the same samples,
// channel by channel, that a block of the path under test touches.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

constexpr int kBenchFrames = 512;

// Eight slot buffers of one block and the samples that fill them.
struct BenchBlock {
    std::array<std::vector<float>, 8> samples;
    std::array<std::vector<float>, 8> slots;
    std::array<float*, 8> pointers{};

    explicit BenchBlock(int channels)
    {
        for (int c = 0; c < 8; ++c) {
            samples[c].assign(kBenchFrames, 0.0f);
            slots[c].assign(kBenchFrames, 0.0f);
            if (c < channels)
                for (int i = 0; i < kBenchFrames; ++i)
                    samples[c][i] = 0.5f * static_cast<float>(((i * 7919 + c * 104729) % 2001) - 1000) / 1000.0f;
            slots[c] = samples[c];
            pointers[c] = slots[c].data();
        }
    }

    void CopyIn(int channels)
    {
        for (int c = 0; c < channels; ++c)
            std::memcpy(pointers[c], samples[c].data(), sizeof(float) * kBenchFrames);
        benchmark::ClobberMemory();
    }
};
