/*
 * Mixes audio to mono and resamples it to 22050 Hz with a Kaiser-windowed sinc low-pass filter.
 * The public functions check their input, pass each sample through cleanSample and hand the mono
 * signal to resampleMono. That copies a signal already at the target rate, uses a table of exact
 * filter phases where the rate shares a large enough divisor with 22050, and otherwise
 * interpolates in one shared kernel table. An empty result means either unusable input or a
 * requested stop, so a caller that must tell them apart has to ask its own stop function.
 */
#include "Listen.h"

#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorbel::listen
{

namespace
{

constexpr double kTarget = 22050.0;
constexpr double kBeta = 9.0;
constexpr double kZeroCrossings = 32.0;
// Output samples between stop tests: 0.37 s, under 50 ms of work up to the highest rate's filter.
constexpr size_t kChunk = 8192;
constexpr size_t kInputChunk = size_t (1) << 20; // input samples mixed or cleaned between stop tests
// Rates outside what audio files carry would ask for absurd output lengths or filter widths.
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 1.0e6;

// Sums the power series of the modified Bessel function, each term made from the one before, until
// a term no longer changes the sum in double precision.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int k = 1; k < 64; ++k)
    {
        term *= quarterSquare / (static_cast<double> (k) * k);
        sum += term;
        if (term < 1.0e-17 * sum)
            break;
    }
    return sum;
}

double sinc (double z)
{
    return z == 0.0 ? 1.0 : std::sin (M_PI * z) / (M_PI * z);
}

// The window at r, where 0 is the centre and 1 the edge. Rounding can push r just past 1, so the
// square root's argument is held at zero or above.
double kaiser (double r)
{
    static const double i0Beta = besselI0 (kBeta);
    return besselI0 (kBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
}

// Windowed sinc at z zero crossings, sampled 1024 times per crossing; the last entry is 0.
const std::vector<float>& kernelTable()
{
    static const std::vector<float> table = []
    {
        // Index 32768 is the edge at 32 crossings; one more entry lets interpolation read k + 1
        // there without a bounds test.
        std::vector<float> t (32770, 0.0f);
        for (int i = 0; i <= 32768; ++i)
            t[static_cast<size_t> (i)] = static_cast<float> (sinc (i / 1024.0) * kaiser (i / 32768.0));
        return t;
    }();
    return table;
}

// An empty function means the work can't be stopped.
bool stopRequested (const std::function<bool()>& shouldStop)
{
    return shouldStop && shouldStop();
}

// Expects a rate already checked by the caller, since it divides by it. Samples beyond either end
// of x count as silence.
std::vector<float> resampleMono (const std::vector<float>& x, double rate, const std::function<bool()>& shouldStop)
{
    const size_t n = x.size();
    const bool wholeRate = rate == std::floor (rate);
    const auto wholeRateValue = static_cast<uint64_t> (rate);
    // Exact integer ceiling where the rate is whole: 12 minutes at 48 kHz overflow 32 bits here.
    size_t outCount = wholeRate ? static_cast<size_t> ((static_cast<uint64_t> (n) * 22050u + wholeRateValue - 1) / wholeRateValue)
                                : static_cast<size_t> (std::ceil (static_cast<double> (n) / rate * kTarget));
    outCount = std::max<size_t> (1, outCount);

    if (rate == kTarget)
    {
        std::vector<float> out (x.begin(), x.begin() + static_cast<std::ptrdiff_t> (std::min (n, outCount)));
        out.resize (outCount, 0.0f);
        return out;
    }

    // The cutoff is a fraction of the input's Nyquist frequency, just under that of the slower
    // rate, so downsampling doesn't fold high frequencies back. A lower cutoff widens the filter:
    // 48000 Hz gives about 0.446 and a half width of about 71.8 input samples.
    const double cutoff = 0.97 * std::min (1.0, kTarget / rate);
    const double halfWidth = kZeroCrossings / cutoff;
    const auto filter = [cutoff, halfWidth] (double d)
    {
        return std::abs (d) > halfWidth ? 0.0 : cutoff * sinc (cutoff * d) * kaiser (cutoff * d / kZeroCrossings);
    };
    std::vector<float> out (outCount, 0.0f);
    const auto input = static_cast<int64_t> (n);

    const uint64_t g = wholeRate ? std::gcd (wholeRateValue, static_cast<uint64_t> (22050)) : 0;
    // Output positions repeat their fractional parts after up samples, so one row of weights per
    // phase is enough. At 48000 Hz g is 150, giving 147 rows and a step of 320/147 input samples.
    // With g at 5 or less there would be at least 4410 rows, so those rates, like fractional ones,
    // take the interpolated path.
    if (wholeRate && g > 5)
    {
        const uint64_t up = 22050 / g, down = wholeRateValue / g;
        const auto taps = static_cast<int64_t> (std::ceil (halfWidth));
        const auto width = static_cast<size_t> (2 * taps);
        std::vector<float> table (static_cast<size_t> (up) * width);
        // Row p holds the weights for a centre p/up past an input sample; entry k is weighted by
        // its distance from that centre.
        for (uint64_t p = 0; p < up; ++p)
            for (size_t k = 0; k < width; ++k)
                table[p * width + k] = static_cast<float> (filter (static_cast<double> (taps - 1 - static_cast<int64_t> (k))
                                                                   + static_cast<double> (p) / static_cast<double> (up)));
        for (size_t chunk = 0; chunk < outCount; chunk += kChunk)
        {
            if (stopRequested (shouldStop))
                return {};
            const size_t end = std::min (outCount, chunk + kChunk);
            for (size_t j = chunk; j < end; ++j)
            {
                // Integer arithmetic keeps the position exact however long the file is. At 48000
                // Hz, output 1 sits at 320/147: q is 2 and the row is 26.
                const uint64_t position = down * j;
                const auto q = static_cast<int64_t> (position / up);
                const float* row = table.data() + (position % up) * width;
                const int64_t first = q - taps + 1;
                // k0 and k1 trim the row to samples that exist. With 72 taps and q at 2, first is
                // -69, so the sum starts at k = 69, which is x[0].
                const auto k0 = static_cast<size_t> (std::max<int64_t> (0, -first));
                const auto k1 = static_cast<size_t> (std::clamp<int64_t> (input - first, 0, static_cast<int64_t> (width)));
                double sum = 0.0;
                // A negative first wraps when cast to unsigned, and adding k, at least -first,
                // wraps it back to the right index.
                for (size_t k = k0; k < k1; ++k)
                    sum += static_cast<double> (row[k]) * x[static_cast<size_t> (first) + k];
                out[j] = static_cast<float> (sum);
            }
        }
        return out;
    }

    const auto& table = kernelTable();
    for (size_t chunk = 0; chunk < outCount; chunk += kChunk)
    {
        if (stopRequested (shouldStop))
            return {};
        const size_t end = std::min (outCount, chunk + kChunk);
        for (size_t i = chunk; i < end; ++i)
        {
            const double centre = static_cast<double> (i) * rate / kTarget;
            const auto j0 = std::max<int64_t> (0, static_cast<int64_t> (std::ceil (centre - halfWidth)));
            const auto j1 = std::min<int64_t> (input - 1, static_cast<int64_t> (std::floor (centre + halfWidth)));
            double sum = 0.0;
            for (int64_t j = j0; j <= j1; ++j)
            {
                // The distance to the centre in table steps; its fraction blends two neighbouring
                // entries.
                const double e = 1024.0 * cutoff * std::abs (centre - static_cast<double> (j));
                const auto k = static_cast<size_t> (e);
                if (k < 32769)
                    sum += x[static_cast<size_t> (j)] * (table[k] + (e - static_cast<double> (k)) * (table[k + 1] - table[k]));
            }
            // The table holds the kernel without its gain, so the cutoff factor that filter
            // includes is applied here.
            out[i] = static_cast<float> (sum * cutoff);
        }
    }
    return out;
}

// sampleAt (c, i) hides the memory layout, so planar and interleaved input share this code.
// Channels are averaged, not summed, which keeps the mix within the range of its channels.
template <typename SampleAt>
std::vector<float> mixAndResample (int numChannels, size_t numSamples, double sampleRate, SampleAt sampleAt,
                                   const std::function<bool()>& shouldStop)
{
    // Written as a negated range test so that a NaN rate is rejected too.
    if (numChannels <= 0 || numSamples == 0 || ! (sampleRate >= kLowestRate && sampleRate <= kHighestRate))
        return {};
    std::vector<float> mono (numSamples);
    for (size_t i = 0; i < numSamples; ++i)
    {
        if (i % kInputChunk == 0 && stopRequested (shouldStop))
            return {};
        double sum = 0.0;
        for (int c = 0; c < numChannels; ++c)
            sum += detail::cleanSample (sampleAt (c, i));
        mono[i] = static_cast<float> (sum / numChannels);
    }
    return resampleMono (mono, sampleRate, shouldStop);
}

} // namespace

// Takes the signal by value and cleans it in place, so a caller that moves its vector in avoids a
// second copy.
std::vector<float> monoToModelRate (std::vector<float> mono, double sampleRate, const std::function<bool()>& shouldStop)
{
    if (mono.empty() || ! (sampleRate >= kLowestRate && sampleRate <= kHighestRate))
        return {};
    for (size_t i = 0; i < mono.size(); ++i)
    {
        if (i % kInputChunk == 0 && stopRequested (shouldStop))
            return {};
        mono[i] = static_cast<float> (detail::cleanSample (mono[i]));
    }
    return resampleMono (mono, sampleRate, shouldStop);
}

// Each of the numChannels pointers must reach numSamples samples.
std::vector<float> toModelRate (const float* const* channels, int numChannels, size_t numSamples, double sampleRate,
                                const std::function<bool()>& shouldStop)
{
    if (channels == nullptr)
        return {};
    return mixAndResample (numChannels, numSamples, sampleRate,
                           [channels] (int c, size_t i) { return channels[c][i]; }, shouldStop);
}

// numFrames counts samples per channel, not the buffer's total: in stereo, channel 1 of frame 3 is
// samples[7].
std::vector<float> toModelRateInterleaved (const float* samples, int numChannels, size_t numFrames, double sampleRate,
                                           const std::function<bool()>& shouldStop)
{
    if (samples == nullptr)
        return {};
    return mixAndResample (numChannels, numFrames, sampleRate,
                           [samples, numChannels] (int c, size_t i) { return samples[i * static_cast<size_t> (numChannels) + static_cast<size_t> (c)]; },
                           shouldStop);
}

} // namespace quorbel::listen
