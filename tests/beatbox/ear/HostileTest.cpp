// Damaged input: a burst of NaN and infinities, exact-zero drop-outs, one push of a whole second and
// empty pushes. Nothing may crash (the sanitizer run includes these), and hits away from the damage
// are still found where they sounded and named as the player meant.

#include "BeatBoxListener.h"
#include "TakeMaker.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct Damage
{
    const char* what;
    double rate;
    bool table;
};

class Hostile : public ::testing::TestWithParam<Damage> {};

// The span [from, to) in stream samples.
struct Span
{
    int64_t from, to;
};
} // namespace

TEST_P (Hostile, HitsAwayFromTheDamageAreStillFound)
{
    const auto c = GetParam();
    takemaker::Plan plan;
    plan.rate = c.rate;
    plan.bpm = 100;
    plan.bars = 8;
    plan.zero = 0.4 * c.rate;
    plan.delay = 0.0;
    plan.table = c.table;
    plan.seed = 42;
    const auto score = takemaker::drawScore (plan);
    auto samples = takemaker::renderHits (plan, score);

    // NaN and infinities for 50 ms at 4 s, exact zeros for 100 ms at 6 s and for 20 ms at 8 s.
    const auto at = [&] (double seconds) { return static_cast<int64_t> (seconds * c.rate); };
    const std::vector<Span> damaged { { at (4.0), at (4.05) }, { at (6.0), at (6.1) }, { at (8.0), at (8.02) } };
    for (int64_t i = damaged[0].from; i < damaged[0].to; ++i)
        samples[static_cast<size_t> (i)] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                      : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    for (size_t d = 1; d < damaged.size(); ++d)
        std::fill (samples.begin() + damaged[d].from, samples.begin() + damaged[d].to, 0.0f);

    // One push of a whole second, then pushes of 30 ms with an empty one between each two.
    beatbox::Listener ear (c.rate, c.table);
    std::vector<beatbox::Hit> hits;
    const auto second = static_cast<size_t> (c.rate);
    ear.push (samples.data(), static_cast<int> (second), hits);
    for (size_t i = second; i < samples.size(); i += static_cast<size_t> (at (0.03)))
    {
        ear.push (samples.data() + i, 0, hits);
        ear.push (samples.data() + i, static_cast<int> (std::min (samples.size() - i, static_cast<size_t> (at (0.03)))), hits);
    }
    ear.finish (hits);

    // An onset is placed at the start of a frame holding it: up to a frame length before it, or one hop
    // after it, in analysed samples.
    const double perAnalysed = c.rate / beatbox::Listener::kRate;
    int checked = 0;
    for (const auto& hit : score)
    {
        const bool nearDamage = std::any_of (damaged.begin(), damaged.end(), [&] (const Span& s)
                                             { return hit.time > s.from - at (1.0) && hit.time < s.to + at (0.5); });
        if (nearDamage)
            continue;
        ++checked;
        const auto found = std::find_if (hits.begin(), hits.end(), [&] (const beatbox::Hit& h)
        {
            return static_cast<double> (h.time) >= static_cast<double> (hit.time) - 1280 * perAnalysed
                   && static_cast<double> (h.time) <= static_cast<double> (hit.time) + 256 * perAnalysed;
        });
        ASSERT_NE (found, hits.end()) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
        EXPECT_EQ (found->note, hit.note) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
    }
    EXPECT_GE (checked, 8) << c.what;
    for (const auto& h : hits)
    {
        EXPECT_TRUE (std::isfinite (h.loudness) && std::isfinite (h.clarity)) << c.what;
        for (const double share : h.shares)
            EXPECT_TRUE (share >= 0.0 && share <= 1.0) << c.what;
    }
    EXPECT_TRUE (std::isfinite (ear.peakLevel) && std::isfinite (ear.floorLevel)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Input, Hostile,
                          ::testing::Values (Damage { "beat box at 48 kHz", 48000, false }, Damage { "table at 44.1 kHz", 44100, true },
                                             Damage { "beat box at 44.1 kHz", 44100, false }));

TEST (Resampler, KeepsATonesPitchAndLevel)
{
    // One second of 1 kHz at 48 kHz: 1000 cycles at 44.1 kHz, at the same level.
    beatbox::Resampler resampler (48000.0);
    std::vector<float> in (48000), out;
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (0.5 * std::sin (2 * M_PI * 1000.0 * static_cast<double> (i) / 48000.0));
    for (size_t i = 0; i < in.size(); i += beatbox::Resampler::kLargestChunk)
        resampler.write (in.data() + i, static_cast<int> (std::min<size_t> (beatbox::Resampler::kLargestChunk, in.size() - i)), out);

    ASSERT_NEAR (static_cast<double> (out.size()), 44100.0, 20.0);
    int rising = 0;
    float peak = 0;
    for (size_t i = 100; i < out.size(); ++i)
    {
        rising += out[i - 1] < 0 && out[i] >= 0 ? 1 : 0;
        peak = std::max (peak, std::abs (out[i]));
    }
    EXPECT_NEAR (rising, 998, 2);
    EXPECT_NEAR (peak, 0.5, 0.01);
}
