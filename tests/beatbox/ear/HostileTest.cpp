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


// Pushes of 30 ms with an empty one between each two; with wholeSecond, one push of a whole second
// over the hits from 2.9 s on.
std::vector<beatbox::Hit> listen (const std::vector<float>& samples, double rate, bool table, bool wholeSecond)
{
    beatbox::Listener ear (rate, table);
    std::vector<beatbox::Hit> hits;
    for (size_t i = 0; i < samples.size();)
    {
        auto n = static_cast<size_t> (rate * 0.03);
        if (wholeSecond && i >= static_cast<size_t> (rate * 2.9))
        {
            n = static_cast<size_t> (rate);
            wholeSecond = false;
        }
        n = std::min (n, samples.size() - i);
        ear.push (samples.data() + i, 0, hits);
        ear.push (samples.data() + i, static_cast<int> (n), hits);
        i += n;
    }
    ear.finish (hits);
    EXPECT_TRUE (std::isfinite (ear.peakLevel) && std::isfinite (ear.floorLevel));
    return hits;
}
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
    const auto clean = takemaker::renderHits (plan, score);
    auto samples = clean;

    // NaN and infinities for 50 ms at 12 s, exact zeros for 100 ms at 15 s and for 20 ms at 18 s.
    const auto at = [&] (double seconds) { return static_cast<int64_t> (seconds * c.rate); };
    const std::vector<Span> damaged { { at (12.0), at (12.05) }, { at (15.0), at (15.1) }, { at (18.0), at (18.02) } };
    for (int64_t i = damaged[0].from; i < damaged[0].to; ++i)
        samples[static_cast<size_t> (i)] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                      : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    for (size_t d = 1; d < damaged.size(); ++d)
        std::fill (samples.begin() + damaged[d].from, samples.begin() + damaged[d].to, 0.0f);

    const auto heard = listen (samples, c.rate, c.table, true);
    const auto reference = listen (clean, c.rate, c.table, false);

    // Every sound away from the damage is found at the start of a frame that holds its onset (up to a
    // frame length before it, or one hop after it, in analysed samples), and measured and named as in
    // the undamaged take pushed 30 ms at a time.
    const double perAnalysed = c.rate / beatbox::Listener::kRate;
    const auto near = [&] (const std::vector<beatbox::Hit>& hits, int64_t time)
    {
        return std::find_if (hits.begin(), hits.end(), [&] (const beatbox::Hit& h)
        {
            return static_cast<double> (h.time) >= static_cast<double> (time) - 1280 * perAnalysed
                   && static_cast<double> (h.time) <= static_cast<double> (time) + 256 * perAnalysed;
        });
    };
    int checked = 0;
    for (const auto& hit : score)
    {
        const bool nearDamage = std::any_of (damaged.begin(), damaged.end(), [&] (const Span& s)
                                             { return hit.time > s.from - at (1.0) && hit.time < s.to + at (0.5); });
        if (nearDamage)
            continue;
        ++checked;
        const auto found = near (heard, hit.time);
        ASSERT_NE (found, heard.end()) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
        const auto expected = near (reference, hit.time);
        ASSERT_NE (expected, reference.end()) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
        EXPECT_EQ (found->time, expected->time) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
        EXPECT_EQ (found->note, expected->note) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
        EXPECT_EQ (found->shares, expected->shares) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
        EXPECT_EQ (found->pitch, expected->pitch) << c.what << ": the " << takemaker::voiceName (hit.voice) << " at " << hit.time;
    }
    EXPECT_GE (checked, 20) << c.what;
    for (const auto& h : heard)
    {
        EXPECT_TRUE (std::isfinite (h.loudness) && std::isfinite (h.clarity)) << c.what;
        for (const double share : h.shares)
            EXPECT_TRUE (share >= 0.0 && share <= 1.0) << c.what;
    }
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
