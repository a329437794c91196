// Locating a count-in click: its delay, and a spectrum taken only from frames that belong to it.

#include "BeatBoxListener.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr double kRate = 44100.0;

// Noise near -60 dBFS, a loud broadband burst from burstAt for 0.1 s, and a 1 kHz click of 50 ms at
// clickAt.
std::vector<float> stream (double seconds, double burstAt, double clickAt)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-0.0017, 0.0017), loud (-0.5, 0.5);
    std::vector<float> out (static_cast<size_t> (seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        double x = noise (rng);
        if (t >= burstAt && t < burstAt + 0.1)
            x += loud (rng);
        if (t >= clickAt && t < clickAt + 0.05)
            x += 0.1 * std::sin (2 * M_PI * 1000.0 * (t - clickAt));
        out[i] = static_cast<float> (x);
    }
    return out;
}
} // namespace

TEST (Calibration, ALateClickWaitsForItsOwnFramesBeforeItsSpectrumIsTaken)
{
    // Scheduled at 2 s, heard at 2.28 s: the search ends about 2.3 s in, before the 15 frames after the
    // click exist. The spectrum ring then still holds frames from 0.74 s earlier, where a loud burst
    // sounded; none of it may enter the click's template or its band peaks.
    const auto audio = stream (3.5, 1.52, 2.28);
    beatbox::Listener ear (kRate, false);
    ear.clicks.push_back ({ 2.0 * kRate, true });
    std::vector<beatbox::Hit> hits;
    for (size_t at = 0; at < audio.size(); at += 1323)
        ear.push (audio.data() + at, static_cast<int> (std::min<size_t> (1323, audio.size() - at)), hits);

    ASSERT_EQ (ear.clickOffsets.size(), 1u);
    EXPECT_GE (ear.clickOffsets[0], 0.28 - 1024.0 / kRate);
    EXPECT_LE (ear.clickOffsets[0], 0.28);
    EXPECT_FALSE (ear.clickOffset.has_value()) << "one located click is not yet a delay";

    ASSERT_TRUE (ear.clickTemplate[0].has_value());
    EXPECT_FALSE (ear.clickTemplate[1].has_value());
    EXPECT_EQ (ear.clickTemplate[0]->count, 1);
    // Above 5 kHz the click holds only the noise floor: about 4e-4 a bin and frame, 15 frames summed;
    // a burst frame holds about 1e2.
    double high = 0.0;
    for (const int k : ear.featureBands[5])
        high += ear.clickTemplate[0]->sum[static_cast<size_t> (k)];
    EXPECT_LT (high / static_cast<double> (ear.featureBands[5].size()), 1.0);
    EXPECT_LT (ear.clickBandPeak[0][beatbox::Listener::high], std::log (1.0));
}

TEST (Calibration, AClickNoLouderThanItsBaselineIsSkipped)
{
    // The click 60 dB down sits in the noise: no delay, no template, no band peaks.
    auto audio = stream (3.5, 10.0, 10.0);
    beatbox::Listener ear (kRate, false);
    ear.clicks.push_back ({ 1.0 * kRate, true });
    ear.clicks.push_back ({ 2.0 * kRate, false });
    for (size_t i = 0; i < 2205; ++i)
    {
        audio[static_cast<size_t> (1.02 * kRate) + i] += static_cast<float> (0.0001 * std::sin (2 * M_PI * 1700.0 * i / kRate));
        audio[static_cast<size_t> (2.02 * kRate) + i] += static_cast<float> (0.0001 * std::sin (2 * M_PI * 1000.0 * i / kRate));
    }
    std::vector<beatbox::Hit> hits;
    ear.push (audio.data(), static_cast<int> (audio.size()), hits);
    EXPECT_TRUE (ear.clicks.empty());
    EXPECT_TRUE (ear.clickOffsets.empty());
    EXPECT_FALSE (ear.clickTemplate[0].has_value() || ear.clickTemplate[1].has_value());
    EXPECT_FALSE (std::isfinite (ear.clickBandPeak[0][0]) || std::isfinite (ear.clickBandPeak[1][0]));
}
