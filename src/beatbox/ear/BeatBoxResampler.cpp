#include "BeatBoxResampler.h"

#include <algorithm>
#include <cmath>

namespace beatbox
{
namespace
{
// sin and cos of an angle that steps back by a fixed amount.
struct Rotor
{
    Rotor (double angle, double step)
        : sine (std::sin (angle)), cosine (std::cos (angle)), stepSine (std::sin (step)), stepCosine (std::cos (step))
    {
    }

    void back()
    {
        const double s = sine * stepCosine - cosine * stepSine;
        cosine = cosine * stepCosine + sine * stepSine;
        sine = s;
    }

    double sine, cosine, stepSine, stepCosine;
};
} // namespace

Resampler::Resampler (double sourceRate)
    : step (sourceRate / 44100.0), cutoff (0.95 * std::min (1.0, 44100.0 / sourceRate)),
      history (static_cast<size_t> (kHistory), 0.0f)
{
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
        // The sinc and the two cosines of the Blackman window advance by fixed angles from one input
        // sample to the next: rotate them rather than call the trigonometric functions per tap.
        const int64_t first = std::max<int64_t> (0, c - kHalfWidth + 1);
        const double d0 = u - static_cast<double> (first);
        Rotor sinc (M_PI * cutoff * d0, M_PI * cutoff), wide (M_PI * d0 / kHalfWidth, M_PI / kHalfWidth),
            narrow (2.0 * M_PI * d0 / kHalfWidth, 2.0 * M_PI / kHalfWidth);
        double y = 0.0;
        for (int64_t j = first; j <= c + kHalfWidth; ++j)
        {
            const double d = u - static_cast<double> (j);
            double w = 0.0;
            if (d == 0.0)
                w = cutoff;
            else if (std::abs (d) < kHalfWidth)
                w = cutoff * sinc.sine / (M_PI * cutoff * d) * (0.42 + 0.5 * wide.cosine + 0.08 * narrow.cosine);
            y += history[static_cast<size_t> (j % kHistory)] * w;
            sinc.back();
            wide.back();
            narrow.back();
        }
        out.push_back (static_cast<float> (y));
        ++next;
    }
}

} // namespace beatbox
