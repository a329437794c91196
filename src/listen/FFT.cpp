/*
 * Precomputes a bit-reversal order and the twiddle factors for one size, then transforms by
 * swapping samples into that order and merging blocks of doubling length. The constructor fills
 * the tables and run only reads them, so one const instance serves repeated calls.
 */
#include "FFT.h"

#include <cmath>
#include <utility>

namespace quorbel::listen::detail
{

FFT::FFT (int size)
    : n (size), reversed (static_cast<size_t> (size)), cosines (static_cast<size_t> (size / 2)),
      negSines (static_cast<size_t> (size / 2))
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i)
    {
        // Mirrors the low bits of i: with n = 8, i = 3 (011) becomes 6 (110).
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        reversed[static_cast<size_t> (i)] = r;
    }
    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = 2.0 * M_PI * k / n;
        cosines[static_cast<size_t> (k)] = std::cos (angle);
        negSines[static_cast<size_t> (k)] = -std::sin (angle);
    }
}

void FFT::run (double* re, double* im) const
{
    for (int i = 0; i < n; ++i)
    {
        const int j = reversed[static_cast<size_t> (i)];
        // Reversal is its own inverse, so without this test the second visit to a pair would undo
        // the first swap.
        if (j > i)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }
    for (int len = 2; len <= n; len <<= 1)
    {
        const int half = len / 2;
        // A stage needs angles 2 pi k / len, which sit step entries apart: n = 1024 and len = 8
        // give step 128, so k = 3 reads entry 384.
        const int step = n / len;
        for (int start = 0; start < n; start += len)
        {
            for (int k = 0; k < half; ++k)
            {
                const double wr = cosines[static_cast<size_t> (k * step)];
                const double wi = negSines[static_cast<size_t> (k * step)];
                const int a = start + k;
                const int b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                // The b outputs come first because they need the old values at a.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

const FFT& fft1024()
{
    static const FFT f (1024);
    return f;
}

std::vector<double> hannWindow (int size)
{
    std::vector<double> w (static_cast<size_t> (size));
    // Dividing by size, not size - 1, makes it periodic: size 4 gives 0, 0.5, 1, 0.5.
    for (int i = 0; i < size; ++i)
        w[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / size);
    return w;
}

const std::vector<double>& hann1024()
{
    static const std::vector<double> w = hannWindow (1024);
    return w;
}

} // namespace quorbel::listen::detail
