/*
 * Exercises conversion of audio to mono at 22050 Hz: output length, tone level, filtering, channel
 * mixing, bad input and stop requests. Synthetic tones go through the resampler, and the result is
 * measured by correlation or RMS, or compared exactly with another entry point. The planar call on
 * one channel serves as the reference for the interleaved and mono calls.
 */
#include "Listen.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorbel::listen;

namespace
{

std::vector<float> monoAt (const std::vector<float>& x, double rate)
{
    const float* channels[] = { x.data() };
    return toModelRate (channels, 1, x.size(), rate);
}

// An empty range gives 0 / 0, which is NaN, so a comparison on an empty output fails instead of
// passing.
double rmsBetween (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

// Amplitude of the component at hz, by correlation with a sine and a cosine.
double amplitudeAt (const std::vector<float>& x, double hz, size_t from, size_t to)
{
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double a = 2.0 * M_PI * hz * static_cast<double> (i) / 22050.0;
        s += x[i] * std::sin (a);
        c += x[i] * std::cos (a);
    }
    // A sine of amplitude A correlates to about A * n / 2 over n samples, hence the factor 2 / n.
    // Combining both sums with hypot makes the result independent of phase, so filter delay does
    // not matter.
    return 2.0 * std::hypot (s, c) / static_cast<double> (to - from);
}

} // namespace

TEST (Resampling, LengthsAreExactCeilings)
{
    // Lengths round up, so even one sample at 48000 Hz yields one output sample. The fractional
    // rate gives 44101 x 22050 / 44100.5 = 22050.25, hence 22051.
    const struct { double rate; size_t in; size_t out; } cases[] = {
        { 44100.0, 1001, 501 }, { 44100.0, 1000, 500 },
        { 48000.0, 48000, 22050 }, { 48000.0, 1, 1 }, { 48000.0, 321, 148 }, // 321 x 147 / 320 = 147.46
        { 22050.0, 777, 777 }, { 11025.0, 500, 1000 }, { 8000.0, 8001, 22053 }, // 8001 x 2.75625 = 22052.8
        { 44100.5, 44101, 22051 },
    };
    for (const auto& c : cases)
    {
        const std::vector<float> x (c.in, 0.25f);
        EXPECT_EQ (monoAt (x, c.rate).size(), c.out) << c.rate << " " << c.in;
    }
}

TEST (Resampling, TheModelRateIsCopiedSampleForSample)
{
    const auto x = listentest::sine (440.0, 0.1);
    EXPECT_EQ (monoAt (x, 22050.0), x);
}

TEST (Resampling, KeepsTonesInTheBandAndRemovesThoseAbove)
{
    // A 1 kHz tone keeps its amplitude through every path; a tone above 11025 Hz is filtered out.
    for (double rate : { 44100.0, 48000.0, 96000.0, 32000.0, 44100.5, 11025.0 })
    {
        const auto in = monoAt (listentest::sine (1000.0, 1.0, 0.5, rate), rate);
        // One second gives about 22050 samples; measuring 2000 to 20000 keeps the filter's edge
        // effects out of the level.
        EXPECT_NEAR (amplitudeAt (in, 1000.0, 2000, 20000), 0.5, 0.005) << rate;
        // The input rate must exceed 28000 Hz to carry a 14 kHz tone at all. Without filtering it
        // would fold to 22050 - 14000 = 8050 Hz, with an RMS near 0.35.
        if (rate > 30000.0)
        {
            const auto above = monoAt (listentest::sine (14000.0, 1.0, 0.5, rate), rate);
            EXPECT_LT (rmsBetween (above, 2000, 20000), 0.005) << rate;
        }
    }
}

TEST (Resampling, MixesChannelsDownBeforeResampling)
{
    const auto left = listentest::sine (500.0, 0.5, 0.5, 48000.0);
    std::vector<float> right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        right[i] = -left[i];
    const float* cancelling[] = { left.data(), right.data() };
    const auto silent = toModelRate (cancelling, 2, left.size(), 48000.0);
    // Opposite samples cancel exactly in the mix, so the output must be exactly zero, not merely
    // quiet.
    EXPECT_EQ (rmsBetween (silent, 0, silent.size()), 0.0);

    std::vector<float> interleaved;
    for (float v : left)
    {
        interleaved.push_back (v);
        interleaved.push_back (v);
    }
    // Two identical channels must come out like one, so the mix averages; a plain sum would double
    // the level.
    EXPECT_EQ (toModelRateInterleaved (interleaved.data(), 2, left.size(), 48000.0), monoAt (left, 48000.0));
}

TEST (Resampling, BadInputGivesEmptyOrFiniteOutput)
{
    const std::vector<float> x (100, 0.5f);
    const float* channels[] = { x.data() };
    EXPECT_TRUE (toModelRate (channels, 1, 0, 44100.0).empty());
    EXPECT_TRUE (toModelRate (channels, 0, 100, 44100.0).empty());
    EXPECT_TRUE (toModelRate (channels, 1, 100, 0.0).empty());
    EXPECT_TRUE (toModelRate (channels, 1, 100, std::numeric_limits<double>::quiet_NaN()).empty());
    EXPECT_TRUE (toModelRate (channels, 1, 100, 1.0e-300).empty()); // would ask for an absurd length

    // A filter would spread one NaN over its neighbours, so bad samples have to be replaced before
    // filtering. The 22050 Hz case shows that the copying path replaces them too.
    std::vector<float> broken (4410, 0.5f);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    broken[200] = std::numeric_limits<float>::infinity();
    for (double rate : { 44100.0, 44100.5, 22050.0 })
        for (float v : monoAt (broken, rate))
            ASSERT_TRUE (std::isfinite (v)) << rate;
}

TEST (Resampling, OneChannelGivenByItsBufferResamplesAlike)
{
    auto x = listentest::sine (440.0, 3.0, 0.5, 48000.0);
    // NaN never equals itself, so the vector comparison below passes only if both calls replace
    // it. The large value checks that they treat out-of-range samples alike.
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[200] = 5000.0f;
    for (double rate : { 48000.0, 44100.5, 22050.0, 384000.0 })
        EXPECT_EQ (monoToModelRate (x, rate), monoAt (x, rate)) << rate;  // bit for bit
    EXPECT_TRUE (monoToModelRate ({}, 44100.0).empty());
    EXPECT_TRUE (monoToModelRate (x, 0.0).empty());
    int asked = 0;
    // Stopping on the second request discards the work already done and returns nothing.
    EXPECT_TRUE (monoToModelRate (x, 48000.0, [&asked] { return ++asked == 2; }).empty());
}

TEST (Resampling, AStopRequestEndsItBetweenChunks)
{
    // Twenty seconds is long enough for the callback to be asked more than once.
    const auto x = listentest::sine (440.0, 20.0, 0.5, 48000.0);
    const float* channels[] = { x.data() };
    int asked = 0;
    const auto out = toModelRate (channels, 1, x.size(), 48000.0, [&asked] { return ++asked == 2; });
    EXPECT_TRUE (out.empty());
    // Once the callback has returned true it is not asked again.
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (toModelRate (channels, 1, x.size(), 48000.0, [] { return false; }).size(), 20u * 22050u);
}
