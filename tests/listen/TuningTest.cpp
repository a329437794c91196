#include "Analysis.h"
#include "Listen.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorbel::listen;
using namespace quorbel::listen::detail;

namespace
{

double hzAt (int semitonesFromA4, double cents)
{
    return 440.0 * std::pow (2.0, (semitonesFromA4 + cents / 100.0) / 12.0);
}

// A short tune of harmonic tones (four partials) at a given offset from A = 440 Hz.
std::vector<float> tune (double cents)
{
    const int melody[] = { -9, -5, -2, 0, 3, -2, -9, -14 };
    const double noteSeconds = 0.6;
    std::vector<float> out;
    for (int step : melody)
    {
        const double f0 = hzAt (step, cents);
        for (size_t i = 0; i < static_cast<size_t> (noteSeconds * 22050.0); ++i)
        {
            const double t = static_cast<double> (i) / 22050.0;
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += 0.3 / h * std::sin (2.0 * M_PI * f0 * h * t);
            out.push_back (static_cast<float> (v * std::min (1.0, 20.0 * t)));
        }
    }
    return out;
}

} // namespace

TEST (Tuning, SinesReadWithinACent)
{
    for (double cents : { 0.0, 10.0, -30.0, 23.0, -17.0, 45.0, -44.0 })
        for (int semitones : { -10, 0, 7, 19 })
        {
            const int found = estimateTuning (listentest::sine (hzAt (semitones, cents), 3.0));
            EXPECT_LE (std::abs (found - cents), 1.0) << cents << " cents, " << semitones << " semitones";
        }
}

TEST (Tuning, PeaksWithoutACommonOffsetGiveZero)
{
    // Eight tones whose offsets spread evenly around the semitone cancel each other out.
    std::vector<float> mix (3 * 22050, 0.0f);
    for (int k = 0; k < 8; ++k)
    {
        const auto tone = listentest::sine (hzAt (-12 + 3 * k, 12.5 * k), 3.0, 0.1);
        for (size_t i = 0; i < mix.size(); ++i)
            mix[i] += tone[i];
    }
    EXPECT_EQ (estimateTuning (mix), 0);
}

TEST (Tuning, ShortSignalsAreNotMeasured)
{
    // 32767 samples are fewer than four frames of 8192; 32768 are enough.
    const auto sharp = listentest::sine (hzAt (0, 20.0), 32768.0 / 22050.0);
    EXPECT_EQ (estimateTuning (std::vector<float> (sharp.begin(), sharp.end() - 1)), 0);
    EXPECT_NEAR (estimateTuning (sharp), 20, 1);
    EXPECT_EQ (estimateTuning ({}), 0);
}

TEST (Tuning, ARecordingShiftedByThirtyCentsReadsAsThirtyCentsSharp)
{
    // Read as if recorded at a rate 30 cents higher: played back faster, as a sample-rate change does.
    const auto inTune = tune (0.0);
    const double rate = 22050.0 * std::pow (2.0, 30.0 / 1200.0);
    const float* channels[] = { inTune.data() };
    const auto shifted = toModelRate (channels, 1, inTune.size(), rate);
    const int before = estimateTuning (inTune);
    const int after = estimateTuning (shifted);
    EXPECT_LE (std::abs (before), 2);
    EXPECT_NEAR (after - before, 30, 1);
    EXPECT_NEAR (estimateTuning (tune (-30.0)), -30, 2);
}

TEST (Tuning, RetuneMovesTheSignalOnlyBeyondFourCents)
{
    const auto x = listentest::sine (300.0, 0.5);
    for (int cents : { 4, -4, 0 })
    {
        double ratio = 0.0;
        EXPECT_EQ (retune (x, cents, &ratio), x);
        EXPECT_EQ (ratio, 1.0);
    }
    double ratio = 0.0;
    const auto sharp = retune (x, 5, &ratio);
    EXPECT_DOUBLE_EQ (ratio, std::pow (2.0, -5.0 / 1200.0));
    EXPECT_EQ (sharp.size(), static_cast<size_t> (std::floor ((x.size() - 1) / ratio)));
    EXPECT_LT (retune (x, -50, nullptr).size(), x.size());
    EXPECT_EQ (retune ({ 0.5f }, 30, &ratio).size(), 1u);
    EXPECT_TRUE (retune ({}, 30, &ratio).empty());
    EXPECT_EQ (ratio, 1.0);

    // A retuned sharp tone reads in tune.
    const auto tone = listentest::sine (hzAt (0, 25.0), 3.0);
    EXPECT_NEAR (estimateTuning (retune (tone, estimateTuning (tone), nullptr)), 0, 1);

    // A stop request while retuning a minute (asked every 2^20 samples) gives nothing; asked all along,
    // the result is the same.
    const auto minute = listentest::sine (hzAt (0, 25.0), 60.0);
    int asked = 0;
    EXPECT_TRUE (retune (minute, 25, nullptr, [&asked] { return ++asked == 2; }).empty());
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (retune (minute, 25, nullptr, [] { return false; }), retune (minute, 25, nullptr));
}
