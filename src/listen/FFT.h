#pragma once

// In-place radix-2 complex FFT, forward (kernel e^(-2 pi i n k / N)), unscaled, double precision.
// Shared by the signal analysis, the tuning estimate and the beat box.

#include <vector>

namespace quorbel::listen::detail
{

class FFT
{
public:
    // size must be a power of two.
    explicit FFT (int size);

    int size() const { return n; }

    // Transforms re[0..size) and im[0..size) in place.
    void run (double* re, double* im) const;

private:
    int n;
    std::vector<int> reversed;
    std::vector<double> cosines, negSines;
};

// The 1024-point transform and its periodic Hann window, built once on first use.
const FFT& fft1024();
const std::vector<double>& hann1024();

// Periodic Hann window of the given size: 0.5 - 0.5 cos(2 pi i / size).
std::vector<double> hannWindow (int size);

} // namespace quorbel::listen::detail
