#pragma once

// Windowed-sinc conversion of a mono stream to 44100 Hz (32 taps, Blackman window), fed in chunks. Input samples wait in a ring of
// 16,384; a chunk must not exceed a quarter of it, or it would overwrite input not yet converted.

#include <cstdint>
#include <vector>

namespace beatbox
{

class Resampler
{
public:
    static constexpr int kHistory = 16384;
    static constexpr int kLargestChunk = 4096;
    static constexpr int kHalfWidth = 16;

    explicit Resampler (double sourceRate);

    // Takes n (at most kLargestChunk) source samples and appends every output sample that can now be made.
    void write (const float* data, int n, std::vector<float>& out);

    double step;      // source samples per output sample
    double cutoff;    // of the source's Nyquist frequency, below the lower of the two rates
    std::vector<float> history;
    int64_t written = 0;
    int64_t next = 0;
};

} // namespace beatbox
