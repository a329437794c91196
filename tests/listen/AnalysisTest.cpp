#include "Analysis.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace quorbel::listen::detail;

namespace
{

bool allFinite (const std::vector<float>& values)
{
    return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
}

float largest (const std::vector<float>& values)
{
    return values.empty() ? 0.0f : *std::max_element (values.begin(), values.end());
}

} // namespace

TEST (SignalAnalysis, BandTableRunsFromThirtyHertzToNyquistInFortyBands)
{
    const auto& table = bands();
    ASSERT_EQ (table.size(), 40u);
    EXPECT_EQ (table[0].loBin, 1);
    EXPECT_EQ (table[0].hiBin, 2);
    EXPECT_NEAR (table[0].centreHz, 21.533, 0.001);
    for (size_t b = 0; b <= 16; ++b)
        EXPECT_EQ (table[b].hiBin - table[b].loBin, 1) << b;
    EXPECT_EQ (table[16].loBin, 17);
    EXPECT_NEAR (table[16].centreHz, 366.064, 0.001);
    EXPECT_EQ (table[17].loBin, 18);
    EXPECT_EQ (table[17].hiBin, 20);
    EXPECT_EQ (table[39].loBin, 442);
    EXPECT_EQ (table[39].hiBin, 512);
    EXPECT_NEAR (table[39].centreHz, 10260.571, 0.001);
    for (size_t b = 1; b < table.size(); ++b)
        EXPECT_EQ (table[b].loBin, table[b - 1].hiBin) << b;

    const struct { const std::vector<int>& group; int first; int last; } groups[] = {
        { kickBands(), 1, 5 }, { midBands(), 6, 26 }, { chordGroup(), 4, 27 },
        { crackBands(), 27, 34 }, { topBands(), 35, 39 }, { upperBands(), 6, 39 },
    };
    for (const auto& g : groups)
    {
        ASSERT_EQ (g.group.size(), static_cast<size_t> (g.last - g.first + 1)) << g.first;
        EXPECT_EQ (g.group.front(), g.first);
        EXPECT_EQ (g.group.back(), g.last);
    }
}

TEST (SignalAnalysis, FramesAndDurationFollowTheLength)
{
    const struct { size_t samples; int frames; double seconds; } cases[] = {
        { 22050, 87, 1.0 }, { 255, 1, 255.0 / 22050.0 }, { 0, 1, 0.0 }, { 1, 1, 1.0 / 22050.0 }, { 256, 2, 256.0 / 22050.0 },
    };
    for (const auto& c : cases)
    {
        const auto a = analyseSignal (std::vector<float> (c.samples, 0.0f));
        EXPECT_EQ (a.frames, c.frames) << c.samples;
        EXPECT_DOUBLE_EQ (a.durationSec, c.seconds);
        EXPECT_EQ (a.envelope.size(), static_cast<size_t> (c.frames));
        EXPECT_EQ (a.lowRise.size(), static_cast<size_t> (c.frames));
        EXPECT_EQ (a.midRise.size(), static_cast<size_t> (c.frames));
        EXPECT_EQ (a.chordBandCount, 24);
        EXPECT_EQ (a.chordBands.size(), static_cast<size_t> (c.frames) * 24u);
    }
}

TEST (SignalAnalysis, SilenceGivesZerosEverywhere)
{
    const auto a = analyseSignal (std::vector<float> (3 * 22050, 0.0f));
    EXPECT_EQ (largest (a.envelope), 0.0f);
    EXPECT_TRUE (a.drumHits.empty());
    EXPECT_EQ (largest (a.lowRise), 0.0f);
    EXPECT_EQ (largest (a.midRise), 0.0f);
    EXPECT_EQ (largest (a.chordBands), 0.0f);
    EXPECT_EQ (a.tuningCents, 0);
}

TEST (SignalAnalysis, BadInputGivesDefinedFiniteResults)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    std::vector<float> square (2 * 22050);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
    std::vector<float> broken = listentest::sine (220.0, 2.0);
    for (size_t i = 0; i < broken.size(); i += 997)
        broken[i] = i % 2 == 0 ? nan : -inf;
    const std::vector<std::vector<float>> inputs = {
        {}, { 0.7f }, { nan }, { inf }, std::vector<float> (22050, nan), std::vector<float> (44100, 1.0f),
        square, broken, std::vector<float> (5000, 3.0e38f),
    };
    for (size_t k = 0; k < inputs.size(); ++k)
    {
        const auto a = analyseSignal (inputs[k]);
        EXPECT_TRUE (allFinite (a.envelope)) << k;
        EXPECT_TRUE (allFinite (a.lowRise)) << k;
        EXPECT_TRUE (allFinite (a.midRise)) << k;
        EXPECT_TRUE (allFinite (a.chordBands)) << k;
        EXPECT_LE (largest (a.envelope), 1.0f) << k; // no drum hits in any of these
        EXPECT_GE (a.tuningCents, -50);
        EXPECT_LE (a.tuningCents, 50);
        for (const auto& hit : a.drumHits)
            EXPECT_TRUE (std::isfinite (hit.time)) << k;
    }
    // A steady tone has no onsets after its start.
    const auto tone = analyseSignal (listentest::sine (440.0, 2.0));
    EXPECT_EQ (largest (tone.envelope), 1.0f);
    for (const auto& hit : tone.drumHits)
        EXPECT_LT (hit.time, 0.03);
}

TEST (SignalAnalysis, PercentileSubsamplesLongInputs)
{
    // 40001 values: every second one is taken, so the odd ones (all huge) are never seen.
    std::vector<float> values (40001);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i % 2 == 1 ? 1.0e9f : static_cast<float> (i);
    EXPECT_EQ (percentile (values, 1.0), 40000.0);
    EXPECT_EQ (percentile (values, 0.5), 20000.0);
    EXPECT_EQ (percentile (values, 0.0), 0.0);
    EXPECT_EQ (percentile ({}, 0.5), 0.0);
    EXPECT_EQ (percentile ({ 3.0f, 1.0f, 2.0f }, 0.99), 2.0); // index floor(2 x 0.99) = 1
}

TEST (SignalAnalysis, RiseCurveIsTheTwoFrameRiseOfTheLogarithm)
{
    EXPECT_TRUE (riseCurve ({}).empty());
    EXPECT_EQ (riseCurve ({ 5.0f, 9.0f }), (std::vector<float> { 0.0f, 0.0f }));
    EXPECT_EQ (riseCurve (std::vector<float> (10, 2.0f)), std::vector<float> (10, 0.0f));
    const auto r = riseCurve ({ 1.0f, 1.0f, 100.0f });
    const double eps = 1.0 * 1.0e-4 + 1.0e-20; // the 0.99 percentile of 1, 1, 100 is 1
    ASSERT_EQ (r.size(), 3u);
    EXPECT_EQ (r[0], 0.0f);
    EXPECT_EQ (r[1], 0.0f);
    EXPECT_NEAR (r[2], std::log ((100.0 + eps) / (1.0 + eps)), 1.0e-6);
    EXPECT_EQ (riseCurve ({ 100.0f, 50.0f, 1.0f })[2], 0.0f); // falls never count
}

TEST (SignalAnalysis, CombinedEnvelopeAddsNormalisedEnvelopes)
{
    Analysis a, b, silent;
    a.envelope = std::vector<float> (10, 0.0f);
    a.envelope[3] = 2.0f;
    a.envelope[4] = 1.0f;
    b.envelope = std::vector<float> (12, 0.5f);
    silent.envelope = std::vector<float> (20, 0.0f);
    EXPECT_TRUE (combinedEnvelope ({}).empty());
    const auto sum = combinedEnvelope ({ &a, &b });
    ASSERT_EQ (sum.size(), 12u);
    EXPECT_FLOAT_EQ (sum[3], 2.0f);
    EXPECT_FLOAT_EQ (sum[4], 1.5f);
    EXPECT_FLOAT_EQ (sum[0], 1.0f);
    EXPECT_FLOAT_EQ (sum[11], 1.0f);
    const auto withSilent = combinedEnvelope ({ &a, &silent });
    ASSERT_EQ (withSilent.size(), 20u);
    EXPECT_FLOAT_EQ (withSilent[3], 1.0f);
    EXPECT_FLOAT_EQ (withSilent[15], 0.0f);
}

TEST (SignalAnalysis, DrumHitsSharpenTheEnvelope)
{
    // With more than seven kicks and snares the envelope is halved and bumped at every hit, so a
    // kick's frame rises above 1.
    const auto groove = listentest::makeGroove ({ 110.0, 4, 2, 0.5, 0.0, 0, 4 });
    const auto a = analyseSignal (listentest::render (groove.events, groove.seconds));
    ASSERT_GT (a.drumHits.size(), 7u);
    EXPECT_GT (largest (a.envelope), 1.0f);
    const auto kick = std::find_if (a.drumHits.begin(), a.drumHits.end(), [] (const DrumHit& h) { return h.note == 36; });
    ASSERT_NE (kick, a.drumHits.end());
    EXPECT_GE (a.envelope[static_cast<size_t> (std::llround (kick->time * kFramesPerSecond))], 1.0f);
}

TEST (SignalAnalysis, TheMusicRisesOutOfTheSilenceOrNoiseItOpensWith)
{
    // A kit from 1 s (kick, hat, snare, hat every quarter second) over each noise floor a recording may
    // have: nothing before the kit is heard, not even the floor's own start after the silence before the
    // file. A signal that opens with the music is heard from its start.
    using listentest::Floor;
    std::vector<listentest::DrumEvent> kit;
    for (int k = 0; k < 16; ++k)
        kit.push_back ({ 1.0 + 0.25 * k, k % 4 == 0 ? 36 : k % 4 == 2 ? 38 : 42, 1.0 });
    for (const auto floor : { Floor::none, Floor::dither16, Floor::dither8, Floor::noise60 })
    {
        auto audio = listentest::render (kit, 6.0);
        listentest::addFloor (audio, floor);
        const auto a = analyseSignal (audio);
        const auto label = static_cast<int> (floor);
        EXPECT_NEAR (a.musicFromSec, 0.95, 0.03) << label;
        ASSERT_FALSE (a.drumHits.empty()) << label;
        EXPECT_NEAR (a.drumHits.front().time, 1.0, 0.03) << label;
    }
    auto fromTheStart = listentest::render ({ { 0.0, 36, 1.0 }, { 0.5, 38, 1.0 }, { 1.0, 36, 1.0 } }, 3.0);
    listentest::addFloor (fromTheStart, Floor::dither8);
    EXPECT_EQ (analyseSignal (fromTheStart).musicFromSec, 0.0);
    // A pad held at one level from the first sample to the last never rises out of anything: it is
    // the music, not a floor.
    auto pad = listentest::sine (220.0, 4.0, 0.3);
    const auto fifth = listentest::sine (330.0, 4.0, 0.2);
    for (size_t i = 0; i < pad.size(); ++i)
        pad[i] += fifth[i];
    EXPECT_EQ (analyseSignal (pad).musicFromSec, 0.0);
}

TEST (SignalAnalysis, AHitOnTheFirstSampleIsHeard)
{
    // A groove whose first kick sounds on sample 0: the silence before the file is what it rises from,
    // so the kick is found at 0 s and the low rise shows it in the first frames.
    const auto groove = listentest::makeGroove ({ 120.0, 4, 2, 0.5, 0.0, 0, 4 });
    ASSERT_EQ (groove.events.front().time, 0.0);
    const auto a = analyseSignal (listentest::render (groove.events, groove.seconds));
    const auto kick = std::find_if (a.drumHits.begin(), a.drumHits.end(), [] (const DrumHit& h) { return h.note == 36; });
    ASSERT_NE (kick, a.drumHits.end());
    EXPECT_LT (kick->time, 0.02);
    ASSERT_GE (a.lowRise.size(), 3u);
    EXPECT_GT (*std::max_element (a.lowRise.begin(), a.lowRise.begin() + 3), 1.0f);
    EXPECT_EQ (a.lowRise.size(), static_cast<size_t> (a.frames));
    EXPECT_EQ (a.envelope.size(), static_cast<size_t> (a.frames));
    EXPECT_EQ (a.chordBands.size(), static_cast<size_t> (a.frames * a.chordBandCount));
}
