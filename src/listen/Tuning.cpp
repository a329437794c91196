/*
 * Measures how far a recording sits from 440 Hz tuning, in cents, and resamples audio by a given
 * number of cents. The estimate takes up to 200 windowed spectra spread over the samples, turns
 * each strong peak's offset from its semitone into an angle and sums these as vectors weighted by
 * loudness. Retuning reads the samples at a fixed fractional step. Both poll shouldStop when one
 * is given and give up with 0 or an empty vector.
 */
#include "Analysis.h"

#include "FFT.h"

#include <algorithm>

namespace quorbel::listen::detail
{

namespace
{

constexpr int kTuningSize = 8192;
constexpr int kLowBin = 56;   // about 151 Hz
constexpr int kHighBin = 743; // about 2 kHz
constexpr size_t kMaxTuningFrames = 200;
constexpr size_t kStopSamples = size_t (1) << 20;  // retuned samples between stop requests

} // namespace

int estimateTuning (const std::vector<float>& samples, const std::function<bool()>& shouldStop)
{
    static const FFT fft (kTuningSize);
    static const std::vector<double> window = hannWindow (kTuningSize);

    const size_t n = samples.size();
    const size_t count = std::min (n / kTuningSize, kMaxTuningFrames);
    if (count < 4)
        return 0;
    // Rounding down keeps the last window inside the samples: 32,768 of them give 4 frames 6,144
    // apart, the last starting at 18,432.
    const size_t hop = (n - kTuningSize) / count;

    std::vector<double> re (kTuningSize), im (kTuningSize);
    std::vector<double> magnitude (static_cast<size_t> (kHighBin + 2));
    double sumSin = 0.0, sumCos = 0.0, weight = 0.0;
    for (size_t frame = 0; frame < count; ++frame)
    {
        if (frame % 16 == 0 && shouldStop && shouldStop())
            return 0;
        const size_t start = frame * hop;
        for (size_t j = 0; j < kTuningSize; ++j)
        {
            re[j] = cleanSample (samples[start + j]) * window[j];
            im[j] = 0.0;
        }
        fft.run (re.data(), im.data());
        for (int k = kLowBin - 1; k <= kHighBin + 1; ++k)
        {
            const auto kk = static_cast<size_t> (k);
            magnitude[kk] = std::sqrt (re[kk] * re[kk] + im[kk] * im[kk]);
        }
        double largest = 0.0;
        for (int k = kLowBin; k <= kHighBin; ++k)
            largest = std::max (largest, magnitude[static_cast<size_t> (k)]);
        if (largest <= 0.0)
            continue;
        const double threshold = 0.2 * largest;
        for (int k = kLowBin; k <= kHighBin; ++k)
        {
            const auto kk = static_cast<size_t> (k);
            const double m = magnitude[kk];
            // The uneven comparisons count a peak shared by two equal bins once, at the lower bin.
            if (m < threshold || m <= magnitude[kk - 1] || m < magnitude[kk + 1])
                continue;
            const double a = std::log (magnitude[kk - 1] + 1.0e-12);
            const double b = std::log (m + 1.0e-12);
            const double c = std::log (magnitude[kk + 1] + 1.0e-12);
            const double d = a - 2.0 * b + c;
            // The vertex of the parabola through the three log magnitudes, in bins from k: a = 0,
            // b = 2, c = 1 give d = -3 and delta = 1/6, towards the louder neighbour.
            const double delta = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
            const double hz = (k + delta) * kSampleRate / kTuningSize;
            if (! (hz > 0.0))
                continue;
            // A semitone is one full turn, so 49 cents sharp and 49 cents flat point nearly the
            // same way, where a plain mean would cancel them to 0.
            const double angle = 2.0 * M_PI * 12.0 * std::log2 (hz / 440.0);
            sumSin += m * std::sin (angle);
            sumCos += m * std::cos (angle);
            weight += m;
        }
    }
    // The vector sum's length over the weight is 1 when the peaks agree and near 0 when they
    // scatter; too little agreement counts as no offset.
    if (weight == 0.0 || std::sqrt (sumSin * sumSin + sumCos * sumCos) / weight < 0.15)
        return 0;
    return static_cast<int> (std::floor (std::atan2 (sumSin, sumCos) / (2.0 * M_PI) * 100.0 + 0.5));
}

std::vector<float> retune (const std::vector<float>& samples, int cents, double* ratio,
                           const std::function<bool()>& shouldStop)
{
    if (std::abs (cents) <= 4 || samples.empty())
    {
        if (ratio != nullptr)
            *ratio = 1.0;
        return samples;
    }
    // Positive cents lower the pitch: 50 give a step of about 0.9715, so 1,001 samples stretch to
    // 1,029.
    const double r = std::pow (2.0, -cents / 1200.0);
    const size_t n = samples.size();
    const auto count = std::max<size_t> (1, static_cast<size_t> (std::floor (static_cast<double> (n - 1) / r)));
    std::vector<float> out (count);
    for (size_t i = 0; i < count; ++i)
    {
        // ratio stays unwritten on this path.
        if (i % kStopSamples == 0 && shouldStop && shouldStop())
            return {};
        const double position = static_cast<double> (i) * r;
        const auto j = std::min (n - 1, static_cast<size_t> (position));
        const double next = j + 1 < n ? samples[j + 1] : samples[j];
        out[i] = static_cast<float> (samples[j] + (position - static_cast<double> (j)) * (next - samples[j]));
    }
    if (ratio != nullptr)
        *ratio = r;
    return out;
}

} // namespace quorbel::listen::detail
