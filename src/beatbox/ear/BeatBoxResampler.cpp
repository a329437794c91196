#include "BeatBoxResampler.h"

#include <algorithm>
#include <cmath>

namespace beatbox
{

Resampler::Resampler (double sourceRate)
    : step (sourceRate / 44100.0), cutoff (0.95 * std::min (1.0, 44100.0 / sourceRate)),
      history (static_cast<size_t> (kHistory), 0.0f)
{
}

double Resampler::weight (double d) const
{
    if (d == 0.0)
        return cutoff;
    if (std::abs (d) >= kHalfWidth)
        return 0.0;
    const double x = M_PI * cutoff * d;
    const double blackman = 0.42 + 0.5 * std::cos (M_PI * d / kHalfWidth) + 0.08 * std::cos (2.0 * M_PI * d / kHalfWidth);
    return cutoff * std::sin (x) / x * blackman;
}

void Resampler::write (const float* data, int n, std::vector<float>& out)
{
    for (int i = 0; i < n; ++i)
        history[static_cast<size_t> ((written + i) % kHistory)] = data[i];
    written += n;

    while (static_cast<int64_t> (std::floor (static_cast<double> (next) * step)) + kHalfWidth < written)
    {
        const double u = static_cast<double> (next) * step;
        const auto c = static_cast<int64_t> (std::floor (u));
        double y = 0.0;
        for (int64_t j = std::max<int64_t> (0, c - kHalfWidth + 1); j <= c + kHalfWidth; ++j)
            y += history[static_cast<size_t> (j % kHistory)] * weight (u - static_cast<double> (j));
        out.push_back (static_cast<float> (y));
        ++next;
    }
}

} // namespace beatbox
