#include "Analysis.h"
#include "Listen.h"
#include "ListenTestSupport.h"
#include "Tempo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quorbel::listen::detail;

namespace
{

// An envelope of clicks at the given times (seconds), each on its nearest frame.
std::vector<float> clicksAt (const std::vector<double>& times, double seconds)
{
    std::vector<float> e (static_cast<size_t> (seconds * kFramesPerSecond) + 1, 0.0f);
    for (double t : times)
    {
        const auto f = static_cast<size_t> (std::llround (t * kFramesPerSecond));
        if (f < e.size())
            e[f] = 1.0f;
    }
    return e;
}

// The same as the analysis marks drum hits in an envelope: a bump five frames wide, scaled.
void addBump (std::vector<float>& e, double t, double scale)
{
    const auto f = static_cast<int64_t> (std::llround (t * kFramesPerSecond));
    const double shape[] = { std::exp (-2.0), std::exp (-0.5), 1.0, std::exp (-0.5), std::exp (-2.0) };
    for (int64_t d = -2; d <= 2; ++d)
        if (f + d >= 0 && f + d < static_cast<int64_t> (e.size()))
            e[static_cast<size_t> (f + d)] += static_cast<float> (scale * shape[d + 2]);
}

std::vector<float> bumpsAt (const std::vector<double>& times, double seconds)
{
    std::vector<float> e (static_cast<size_t> (seconds * kFramesPerSecond) + 1, 0.0f);
    for (double t : times)
        addBump (e, t, 1.0);
    return e;
}

std::vector<double> every (double period, double from, double to)
{
    std::vector<double> out;
    for (double t = from; t < to; t += period)
        out.push_back (t);
    return out;
}

// A kit heard as hearing hears a drum file.
quorbel::listen::HeardFile kitFile (const std::vector<float>& samples)
{
    quorbel::listen::HeardFile f;
    f.name = "Drums.wav";
    f.kind = quorbel::listen::Kind::Drums;
    f.analysis = analyseSignal (samples);
    return f;
}

// A bass heard as the notes played: each note a decaying sine in a signal of the given length, the
// signal analysed and the notes and hits kept as hearing leaves them (no hits but a kit's).
quorbel::listen::HeardFile bassFile (const std::vector<HeardNote>& played, double seconds)
{
    auto audio = listentest::decayingSines (played, seconds);
    quorbel::listen::HeardFile f;
    f.name = "Bass.wav";
    f.kind = quorbel::listen::Kind::Bass;
    f.analysis = analyseSignal (audio);
    if (! f.analysis.kit)
        f.analysis.drumHits.clear();
    f.hasNotes = true;
    f.notes = played;
    f.notesKind = f.kind;
    return f;
}

// A kit's bar of four from its downbeat: the kick, the snare and the hats on the beats given.
void addBar (std::vector<listentest::DrumEvent>& kit, double downbeat, double beat, const std::vector<double>& kicks,
             const std::vector<double>& snares, const std::vector<double>& hats, double hatGain)
{
    for (double b : kicks)
        kit.push_back ({ downbeat + b * beat, 36, 1.0 });
    for (double b : snares)
        kit.push_back ({ downbeat + b * beat, 38, 0.8 });
    for (double b : hats)
        kit.push_back ({ downbeat + b * beat, 42, hatGain });
}

} // namespace

TEST (Meters, TheTableAndItsNames)
{
    ASSERT_EQ (meters().size(), 10u);
    const char* order[] = { "2/4", "3/4", "4/4", "5/4", "7/4", "5/8", "6/8", "7/8", "9/8", "12/8" };
    for (size_t i = 0; i < 10; ++i)
        EXPECT_STREQ (meters()[i].name, order[i]);
    const auto* sixEight = meterNamed ("6/8");
    ASSERT_NE (sixEight, nullptr);
    EXPECT_EQ (sixEight->pulsesPerBar, 2);
    EXPECT_EQ (sixEight->quartersPerPulse, 1.5);
    EXPECT_EQ (meterNamed ("7/8")->quartersPerPulse, 0.5);
    EXPECT_EQ (meterNamed ("12/8")->pulsesPerBar, 4);
    for (const char* bad : { "6/8 ", "4/4/", "", "auto", "3/4 " })
        EXPECT_EQ (meterNamed (bad), nullptr) << bad;
}

TEST (Tempo, GuessNeedsFourSecondsAndAnOnset)
{
    std::vector<float> shortEnvelope (344, 0.0f);
    for (size_t i = 0; i < shortEnvelope.size(); i += 30)
        shortEnvelope[i] = 1.0f;
    EXPECT_EQ (guessTempo (shortEnvelope), 120.0);
    // Silence or a flat envelope repeats at no lag: the fallback, not the shortest lag's 206.7.
    EXPECT_EQ (guessTempo (std::vector<float> (3000, 0.0f)), 120.0);
    EXPECT_EQ (guessTempo (std::vector<float> (3000, 0.4f)), 120.0);

    std::vector<float> clicks (2000, 0.0f);
    for (size_t i = 0; i < clicks.size(); i += 43)
        clicks[i] = 1.0f;
    EXPECT_NEAR (guessTempo (clicks), kTempoFrames / 43.0, 0.01);
}

TEST (Tempo, ClicksEveryFortyThreeFramesGiveAnUnsnappedStraightGrid)
{
    std::vector<float> clicks (2000, 0.0f);
    for (size_t i = 0; i < clicks.size(); i += 43)
        clicks[i] = 1.0f;
    const double duration = 2000.0 / kFramesPerSecond;
    const auto grid = beatGrid (clicks, duration, 0.0);
    EXPECT_TRUE (grid.steady);
    EXPECT_NEAR (grid.bpm, 120.19, 0.01); // 0.19 from 120: too far to snap
}

TEST (Tempo, ASteadyGrooveEndingOnAnOffBeatKeepsItsLastBeats)
{
    // Eight bars after a second of silence: a hit on every beat, softer hats on the off-beats, and the
    // recording's last onset the hat after the last beat. However loud that hat, the beat stays
    // straight to the end: the old end rule followed the chain onto the hat, squeezing the last two
    // beats (16.38 and 16.76 s at 120) and stretching eight bars into nine.
    struct Case
    {
        double bpm, lastHat;
    };
    for (const auto& c : { Case { 120.0, 0.15 }, Case { 120.0, 0.5 }, Case { 120.0, 0.8 }, Case { 100.0, 0.5 },
                           Case { 140.0, 0.5 } })
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, last hat " << c.lastHat);
        const double beat = 60.0 / c.bpm, lead = 1.0, duration = lead + 32.0 * beat;
        std::vector<float> e (static_cast<size_t> (duration * kFramesPerSecond) + 1, 0.0f);
        for (int b = 0; b < 32; ++b)
        {
            addBump (e, lead + b * beat, 1.0);
            addBump (e, lead + (b + 0.5) * beat, b == 31 ? c.lastHat : 0.15);
        }
        const auto grid = beatGrid (e, duration, 0.0);
        EXPECT_TRUE (grid.steady);
        EXPECT_EQ (grid.bpm, c.bpm);
        ASSERT_GT (grid.pulses.size(), 32u);
        EXPECT_GT (grid.pulses.back(), duration);
        for (double t : grid.pulses)
            EXPECT_NEAR (std::remainder (t - lead, beat), 0.0, 0.006) << t;
    }
}

TEST (Tempo, ABeatBentOnlyAtItsEndsIsSteady)
{
    // Forty beats at 120 after a second, the hits at a few ends moved (seconds; early is negative): the
    // chain bends to reach them, the beat between them is straight at 120. A band that slows over its
    // last bars keeps a moving beat.
    const struct { const char* what; std::vector<double> firstMoved, lastMoved; bool steady; } cases[] = {
        { "the last three hits rushed", {}, { -0.06, -0.09, -0.09 }, true },
        { "the last hit rushed by a third of a beat", {}, { -0.16 }, true },
        { "the first two hits late", { 0.08, 0.07 }, {}, true },
        { "a hit off at each end", { 0.09 }, { -0.09 }, true },
        { "eight beats slowing to the end", {}, { 0.01, 0.03, 0.06, 0.1, 0.15, 0.21, 0.28, 0.36 }, false },
    };
    for (const auto& c : cases)
    {
        std::vector<double> times = every (0.5, 1.0, 20.9);
        for (size_t i = 0; i < c.firstMoved.size(); ++i)
            times[i] += c.firstMoved[i];
        for (size_t i = 0; i < c.lastMoved.size(); ++i)
            times[times.size() - c.lastMoved.size() + i] += c.lastMoved[i];
        const auto grid = beatGrid (bumpsAt (times, 21.5), 21.5, 0.0);
        EXPECT_EQ (grid.steady, c.steady) << c.what;
        if (! c.steady)
            continue;
        EXPECT_EQ (grid.bpm, 120.0) << c.what;
        for (double t : grid.pulses)
            EXPECT_NEAR (std::remainder (t - 1.0, 0.5), 0.0, 0.006) << c.what << " at " << t;
    }
}

TEST (Tempo, BeatsHalfASecondApartGiveAStraightGridAtOneTwenty)
{
    const double duration = 20.0;
    const auto grid = beatGrid (clicksAt (every (0.5, 0.25, duration), duration), duration, 0.0);
    EXPECT_TRUE (grid.steady);
    EXPECT_EQ (grid.bpm, 120.0);
    ASSERT_GT (grid.pulses.size(), 40u);
    EXPECT_LE (grid.pulses.front(), -2.0 * 0.5 + 1.0e-9);
    EXPECT_GT (grid.pulses.front(), -3.0 * 0.5);
    EXPECT_GT (grid.pulses.back(), duration + 0.5);
    for (size_t i = 1; i < grid.pulses.size(); ++i)
        EXPECT_NEAR (grid.pulses[i] - grid.pulses[i - 1], 0.5, 1.0e-9);
    // The pulses sit on the clicks (each within half a frame of its click).
    EXPECT_NEAR (std::remainder (grid.pulses.front() - 0.25, 0.5), 0.0, 0.006);
}

TEST (Tempo, FewBeatsFallBackToAStraightGridAtTheHintOrOneTwenty)
{
    const auto hinted = beatGrid (std::vector<float> (500, 0.0f), 5.0, 90.0);
    EXPECT_EQ (hinted.bpm, 90.0);
    ASSERT_FALSE (hinted.pulses.empty());
    EXPECT_NEAR (hinted.pulses.front(), -4.0 / 3.0, 1.0e-9);
    const auto silent = beatGrid (std::vector<float> (2000, 0.0f), 23.0, 0.0);
    EXPECT_EQ (silent.bpm, 120.0);
    EXPECT_TRUE (silent.steady);
    EXPECT_TRUE (beatGrid ({}, 0.0, 0.0).pulses.size() > 0);
}

TEST (Tempo, AnAbsurdHintIsHeldToWhatMusicPlays)
{
    const auto fast = beatGrid (std::vector<float> (500, 0.0f), 5.0, 1.0e9);
    EXPECT_EQ (fast.bpm, 480.0);
    EXPECT_LT (fast.pulses.size(), 60u);
    // The fastest eighth-note pulse the audio sheet takes in 5/8 and 7/8 is tracked as given.
    const auto* sevenEight = meterNamed ("7/8");
    ASSERT_NE (sevenEight, nullptr);
    EXPECT_EQ (meterGrid (std::vector<float> (500, 0.0f), 5.0, *sevenEight, 480.0).bpm, 480.0);
    EXPECT_EQ (beatGrid (std::vector<float> (500, 0.0f), 5.0, 440.0).bpm, 440.0);
}

TEST (Tempo, AMovingBeatKeepsItsBeats)
{
    // A band that rushes from 100 to 112 per minute over 40 seconds.
    std::vector<double> times;
    for (double t = 0.3; t < 40.0;)
    {
        times.push_back (t);
        t += 60.0 / (100.0 + 0.3 * t);
    }
    const auto e = clicksAt (times, 41.0);
    const auto free = beatGrid (e, 41.0, 0.0);
    EXPECT_FALSE (free.steady);
    EXPECT_EQ (free.bpm, std::round (free.bpm));
    const auto hinted = beatGrid (e, 41.0, 104.5);
    EXPECT_FALSE (hinted.steady);
    EXPECT_EQ (hinted.bpm, 104.5);
    size_t near = 0;
    for (double t : times)
        for (double p : free.pulses)
            if (std::abs (p - t) < 0.05)
            {
                ++near;
                break;
            }
    EXPECT_GE (near, times.size() * 9 / 10);
}

TEST (Tempo, AGridThatSettledAfterItsFirstBarsIsStraightened)
{
    // Forty pulses at 120 from 1 s, a wandering grid: the first few (an intro) off the line of the rest
    // by the seconds given. Up to eight of them at an end are left out and the grid is straight along
    // the rest; a band that slows over its second half keeps its pulses.
    const struct { const char* what; std::vector<double> firstMoved; bool straight; } cases[] = {
        { "six pulses half a beat off", { 0.25, 0.25, 0.25, 0.25, 0.2, 0.1 }, true },
        { "eight pulses a quarter of a beat off", { -0.12, -0.12, -0.12, -0.12, -0.12, -0.12, -0.12, -0.08 }, true },
        { "twelve pulses half a beat off", std::vector<double> (12, 0.25), false },
    };
    for (const auto& c : cases)
    {
        Grid grid;
        grid.steady = false;
        grid.bpm = 120.0;
        grid.pulses = every (0.5, 1.0, 20.9);
        for (size_t i = 0; i < c.firstMoved.size(); ++i)
            grid.pulses[i] += c.firstMoved[i];
        const auto out = straightened (grid, 21.5, 8);
        EXPECT_EQ (out.steady, c.straight) << c.what;
        if (! c.straight)
        {
            EXPECT_EQ (out.pulses, grid.pulses) << c.what;
            continue;
        }
        EXPECT_EQ (out.bpm, 120.0) << c.what;
        for (double t : out.pulses)
            EXPECT_NEAR (std::remainder (t - 1.0, 0.5), 0.0, 0.006) << c.what << " at " << t;
    }
    Grid slowing;
    slowing.steady = false;
    slowing.bpm = 110.0;
    for (double t = 1.0, period = 0.5; t < 21.0; t += period)
    {
        slowing.pulses.push_back (t);
        if (t > 10.0)
            period += 0.01;
    }
    EXPECT_EQ (straightened (slowing, 21.5, 8).pulses, slowing.pulses);
    EXPECT_FALSE (straightened (slowing, 21.5, 8).steady);
}

TEST (Tempo, RecountPrefersTheFasterCountUnlessTheSlowerRepeatsBetter)
{
    const auto& sevenEight = *meterNamed ("7/8");
    EXPECT_EQ (recount (std::vector<float> (3000, 0.0f), 100.0, sevenEight, true), 200.0);
    EXPECT_EQ (recount (std::vector<float> (3000, 0.0f), 100.0, sevenEight, false), 100.0);
    EXPECT_EQ (repeatsAfter (std::vector<float> (100, 1.0f), 0.5), 0.0);
    std::vector<float> e (3000, 0.0f);
    for (size_t i = 0; i < e.size(); i += 86)
        e[i] = 1.0f;
    EXPECT_NEAR (repeatsAfter (e, 86.0 / kFramesPerSecond), 1.0, 1.0e-9);
}

TEST (Tempo, PulseAtCountsFractionalPulses)
{
    const std::vector<double> pulses { 0.0, 1.0, 2.0 };
    EXPECT_EQ (pulseAt (pulses, 2.5), 2.5);
    EXPECT_EQ (pulseAt (pulses, -0.5), -0.5);
    EXPECT_EQ (pulseAt (pulses, 1.25), 1.25);
    EXPECT_EQ (pulseAt ({ 0.0, 0.5, 1.5 }, 1.0), 1.5);
    EXPECT_EQ (pulseAt ({ 3.0 }, 7.0), 0.0);
    EXPECT_EQ (pulseAt ({}, 7.0), 0.0);
}

TEST (Tempo, TempoWrittenInAFileName)
{
    const struct { const char* name; double detected; double expected; } cases[] = {
        { "Groove_120bpm.wav", 121.0, 120.0 }, { "Take 2 - 240.aif", 121.0, 240.0 }, { "Mix 1200.wav", 121.0, 0.0 },
        { "Song 12.5.wav", 121.0, 0.0 }, { "take1.150 mix.wav", 150.0, 0.0 }, { "Take 120.WAV", 121.0, 120.0 },
        { "Groove_120bpm.wav", 0.0, 0.0 }, { "Ballad 72.5 BPM.flac", 145.0, 72.5 }, { "Song 90.wav", 121.0, 0.0 },
        { "Song 90 then 118.wav", 120.0, 118.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tempoFromName ({ c.name }, c.detected), c.expected) << c.name;
    EXPECT_EQ (tempoFromName ({ "Drums.wav", "Bass 98.wav" }, 97.0), 98.0);
}

TEST (Tempo, AFastEvenBeatIsNotHalved)
{
    // Even clicks at 150 repeat as well every two beats, which the slow-leaning prior would prefer.
    EXPECT_NEAR (guessTempo (bumpsAt (every (0.4, 0.1, 30.0), 30.0)), 150.0, 1.5);
    // At 75 with soft eighths between the beats, the beat stays at 75.
    auto slow = bumpsAt (every (0.8, 0.1, 30.0), 30.0);
    for (double t = 0.5; t < 30.0; t += 0.8)
        addBump (slow, t, 0.25);
    EXPECT_NEAR (guessTempo (slow), 75.0, 0.75);
    // Hits at 60: nothing half-way, nothing doubled.
    EXPECT_NEAR (guessTempo (bumpsAt (every (1.0, 0.1, 30.0), 30.0)), 60.0, 0.6);
    // A march at 100: the bass loud on one and three, the chords soft on two and four. The beat is
    // every chord and every bass note, not every other one.
    auto march = bumpsAt (every (1.2, 0.1, 30.0), 30.0);
    for (double t = 0.7; t < 30.0; t += 1.2)
        addBump (march, t, 0.2);
    EXPECT_NEAR (guessTempo (march), 100.0, 1.0);
}

TEST (Tempo, DanceAndRockGroovesReadAtTheirTempo)
{
    // Kick on every beat, snare on two and four, hats on the off-beats: 124 per minute, not 62.
    std::vector<listentest::DrumEvent> events;
    const double beat = 60.0 / 124.0;
    for (int b = 0; b < 64; ++b)
    {
        const double t = 0.37 + b * beat;
        events.push_back ({ t, 36, 1.0 });
        if (b % 2 == 1)
            events.push_back ({ t, 38, 1.0 });
        events.push_back ({ t + beat / 2.0, 42, 0.6 });
    }
    const auto fourOnTheFloor = analyseSignal (listentest::render (events, 33.0));
    EXPECT_NEAR (guessTempo (fourOnTheFloor.envelope), 124.0, 1.24);
}

TEST (Tempo, TheDrumsSayWhetherABeatIsReadAtHalfOrTwoThirdsOfItsTempo)
{
    // A grid read at some tempo from 0 s, and the hits of a groove over it for 16 s: the snare every
    // snareEvery seconds from snareFrom, the hats every hatEvery seconds.
    const auto grid = [] (double bpm, double from = 0.0)
    {
        Grid g;
        g.bpm = bpm;
        for (int k = -2; k * 60.0 / bpm < 18.0; ++k)
            g.pulses.push_back (from + k * 60.0 / bpm);
        return g;
    };
    const auto groove = [] (double snareFrom, double snareEvery, double hatEvery)
    {
        std::vector<DrumHit> hits;
        for (double t = 0.0; t < 16.0; t += hatEvery)
            hits.push_back ({ t, 0.05, 42, 80 });
        for (double t = snareFrom; t < 16.0; t += snareEvery)
            hits.push_back ({ t, 0.1, 38, 100 });
        return hits;
    };
    const struct { const char* what; double snareFrom, snare, hats, read, expected; } cases[] = {
        // A backbeat at 150 (snare on two and four, 0.8 s apart, eighth-note hats) read at 75 with the
        // pulses on one and three: the snares fall halfway between the pulses.
        { "backbeat at 150 read at 75", 0.4, 0.8, 0.2, 75.0, 150.0 },
        { "backbeat at 150 read at 150", 0.4, 0.8, 0.2, 150.0, 150.0 },
        // A backbeat at 75 with eighth-note hats: the snare on the pulses two and four.
        { "backbeat at 75", 0.8, 1.6, 0.4, 75.0, 75.0 },
        // The same read at 150, a pulse on every hat: the snare on every fourth pulse says 75.
        { "backbeat at 75 read at 150", 0.8, 1.6, 0.4, 150.0, 75.0 },
        // Snares on the "and" at 75 with eighth-note hats: no sixteenths to say the beat is twice as fast.
        { "snares on the and at 75", 0.4, 0.8, 0.4, 75.0, 75.0 },
        // Doubling 110 would give 220: no beat is counted that fast.
        { "backbeat at 220 read at 110", 60.0 / 220.0, 60.0 / 110.0, 60.0 / 440.0, 110.0, 110.0 },
        // Kicks on one and the "and"s of two and three at 180 read at 120: the snares on two and four
        // (2/3 s apart) fall a third of a pulse off every other one, and on every beat at 180.
        { "syncopated groove at 180 read at 120", 1.0 / 3.0, 2.0 / 3.0, 1.0 / 6.0, 120.0, 180.0 },
        { "syncopated groove at 180 read at 180", 1.0 / 3.0, 2.0 / 3.0, 1.0 / 6.0, 180.0, 180.0 },
        // A shuffle at 120 with triplet hats: the snares on two and four, on the pulses.
        { "shuffle at 120", 0.5, 1.0, 1.0 / 6.0, 120.0, 120.0 },
        // Three halves of 160 would give 240: no beat is counted that fast.
        { "syncopated groove at 240 read at 160", 0.25, 0.5, 0.125, 160.0, 160.0 },
        // A two-beat feel at 180, a snare on every beat under eighth-note hats, read at 90: the snares on
        // every eighth of the slow grid.
        { "two-beat feel at 180 read at 90", 0.0, 1.0 / 3.0, 1.0 / 6.0, 90.0, 180.0 },
        { "two-beat feel at 180 read at 180", 0.0, 1.0 / 3.0, 1.0 / 6.0, 180.0, 180.0 },
        // Eighth-note hats at 100 read as beats at 200, the snares three eighths apart: the hats on every
        // pulse that fast are eighths.
        { "eighth-note groove at 100 read at 200", 0.6, 0.9, 0.3, 200.0, 100.0 },
        // Below 160, hats on every pulse are quarter notes.
        { "backbeat at 150 under quarter-note hats", 0.4, 0.8, 0.4, 150.0, 150.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (drumTempo (groove (c.snareFrom, c.snare, c.hats), grid (c.read)), c.expected) << c.what;
    // A 6/8 counts those eighths as its pulse.
    EXPECT_EQ (drumTempo (groove (0.6, 0.9, 0.3), grid (200.0), false), 200.0);
    // A waltz at 172 with a hat on every beat, the kick on one and snares on two and three: snares on
    // neighbouring pulses are beats, and the hats on them quarter notes.
    std::vector<DrumHit> waltz;
    for (int b = 0; b * 60.0 / 172.0 < 16.0; ++b)
    {
        waltz.push_back ({ b * 60.0 / 172.0, 0.05, 42, 80 });
        waltz.push_back ({ b * 60.0 / 172.0, 0.1, b % 3 == 0 ? 36 : 38, 100 });
    }
    EXPECT_EQ (drumTempo (waltz, grid (172.0)), 172.0);
    // The slow grid on the off-beat eighths of the backbeat at 150: the snares a quarter of a pulse in.
    EXPECT_EQ (drumTempo (groove (0.4, 0.8, 0.2), grid (75.0, 0.2)), 150.0);
    // The slow grid on the backbeat at 150 itself, a snare on every pulse: the kicks on one and three,
    // halfway between the pulses, say the beat is twice as fast. Without them nothing says so.
    auto onTheBackbeat = groove (0.4, 0.8, 0.2);
    EXPECT_EQ (drumTempo (onTheBackbeat, grid (75.0, 0.4)), 75.0);
    for (double t = 0.0; t < 16.0; t += 0.8)
        onTheBackbeat.push_back ({ t, 0.1, 36, 100 });
    EXPECT_EQ (drumTempo (onTheBackbeat, grid (75.0, 0.4)), 150.0);
    // A slow groove with a snare on every pulse and the kicks with it stays slow.
    auto snareOnEveryBeat = groove (0.4, 0.8, 0.2);
    for (double t = 0.4; t < 16.0; t += 0.8)
        snareOnEveryBeat.push_back ({ t, 0.1, 36, 100 });
    EXPECT_EQ (drumTempo (snareOnEveryBeat, grid (75.0, 0.4)), 75.0);
    // Too few snares to say, or none: the reading stays.
    auto few = groove (0.4, 0.8, 0.2);
    few.erase (std::remove_if (few.begin(), few.end(), [] (const DrumHit& h) { return h.note == 38 && h.time > 3.0; }), few.end());
    EXPECT_EQ (drumTempo (few, grid (75.0)), 75.0);
    EXPECT_EQ (drumTempo ({}, grid (75.0)), 75.0);
    EXPECT_EQ (drumTempo (groove (0.4, 0.8, 0.2), Grid {}), 120.0);
}

TEST (Tempo, AccentedSnaresSayWhetherHatsOnThirdsOfAPulseAreSixteenthsOfABeat)
{
    // Bars of sixteen steps: hats on every step, kicks and loud snares and soft ghost snares on those
    // given, over a straight grid read at pulseBpm.
    const auto hear = [] (double step, const std::vector<int>& kicks, const std::vector<int>& snares,
                          const std::vector<int>& ghosts, int stepsPerBar, double pulseBpm)
    {
        std::vector<DrumHit> hits;
        for (int bar = 0; bar < 8; ++bar)
        {
            const double start = bar * stepsPerBar * step;
            for (int i = 0; i < stepsPerBar; ++i)
                hits.push_back ({ start + i * step, 0.05, 42, 80 });
            for (int i : kicks)
                hits.push_back ({ start + i * step, 0.1, 36, 110 });
            for (int i : snares)
                hits.push_back ({ start + i * step, 0.1, 38, 115 });
            for (int i : ghosts)
                hits.push_back ({ start + i * step, 0.1, 38, 55 });
        }
        std::sort (hits.begin(), hits.end(), [] (const DrumHit& a, const DrumHit& b) { return a.time < b.time; });
        Grid g;
        g.bpm = pulseBpm;
        for (int k = -2; k * 60.0 / pulseBpm < 8 * stepsPerBar * step + 2.0; ++k)
            g.pulses.push_back (k * 60.0 / pulseBpm);
        return drumTempo (hits, g);
    };
    // A funk groove at 98: kicks a dotted eighth apart, the backbeat on two and four and ghost notes
    // between. Read with a pulse of three sixteenths (130.67), it is the beat of four: 98.
    const double sixteenth = 60.0 / 98.0 / 4.0;
    const std::vector<int> funkKicks { 0, 3, 10, 13 }, backbeat { 4, 12 }, funkGhosts { 7, 9, 15 };
    EXPECT_NEAR (hear (sixteenth, funkKicks, backbeat, funkGhosts, 16, 98.0 * 4.0 / 3.0), 98.0, 0.01);
    EXPECT_NEAR (hear (sixteenth, funkKicks, backbeat, {}, 16, 98.0 * 4.0 / 3.0), 98.0, 0.01);
    // A 6/8 at 84 dotted quarters with hats on the eighths, the snare on the second pulse of the bar
    // and ghosts between: the snare every six hats says the pulse of three is right.
    const double eighth = 60.0 / 84.0 / 3.0;
    EXPECT_EQ (hear (eighth, { 0 }, { 3 }, { 2, 5 }, 6, 84.0), 84.0);
    // The backbeat read at a pulse of three sixteenths but too slow to take three quarters of: it stays.
    const double slow = 60.0 / 56.0 / 4.0;
    EXPECT_EQ (hear (slow, funkKicks, backbeat, funkGhosts, 16, 56.0 * 4.0 / 3.0), 56.0 * 4.0 / 3.0);
}

namespace
{
// Sixteen bars from 1 s of accents on the eighths of a bar (as many as given) at a beat tempo.
std::vector<float> sixteenBars (const std::vector<double>& accents, double beatBpm)
{
    const double eighth = 30.0 / beatBpm, seconds = 2.0 + 16.0 * static_cast<double> (accents.size()) * eighth;
    std::vector<float> e (static_cast<size_t> (seconds * kFramesPerSecond) + 1, 0.0f);
    for (int bar = 0; bar < 16; ++bar)
        for (size_t i = 0; i < accents.size(); ++i)
            if (accents[i] > 0.0)
                addBump (e, 1.0 + static_cast<double> (static_cast<size_t> (bar) * accents.size() + i) * eighth, accents[i]);
    return e;
}
} // namespace

TEST (Tempo, ABarOfThreeReadTwoBeatsToThePulseIsReadAtItsBeat)
{
    // Sixteen bars from 1 s of the accents given on the eighths of a bar (1 for a beat's low attack,
    // less for what strikes on the others) and of the low attacks alone (the bass and the kick), read at
    // a pulse tempo: a bar of three beats read two beats to the pulse repeats after a pulse and a half,
    // and its beat is twice the pulse. A bar of four whose kicks fall a beat and a half apart repeats as
    // well after its bar and keeps its pulse.
    const struct { const char* what; double beatBpm; std::vector<double> accents, low; double pulseBpm, heard; } cases[] = {
        { "a waltz at 150 read at 75", 150.0, { 1.0, 0.0, 0.45, 0.0, 0.4, 0.0 }, { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, 75.0, 150.0 },
        { "a waltz at 144 with a pickup eighth read at 72", 144.0, { 1.0, 0.0, 0.5, 0.0, 0.5, 0.3 }, { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, 72.0, 144.0 },
        { "a waltz at 160 read at 80", 160.0, { 1.0, 0.0, 0.3, 0.0, 0.3, 0.0 }, { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, 80.0, 160.0 },
        { "a country waltz at 150 read at 75, its strums on two and three as loud as the bass on one", 150.0,
          { 1.0, 0.0, 1.0, 0.0, 1.0, 0.0 }, { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, 75.0, 150.0 },
        { "a rock bar at 112, kicks on one and the and of two", 112.0, { 1.0, 0.2, 0.5, 1.0, 0.5, 0.2, 0.5, 0.2 },
          { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0 }, 112.0, 112.0 },
        { "a waltz at 240 read at 120: no beat above 200", 240.0, { 1.0, 0.0, 0.45, 0.0, 0.4, 0.0 }, { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, 120.0, 120.0 },
    };
    for (const auto& c : cases)
    {
        const auto curve = [&c] (const std::vector<double>& accents) { return sixteenBars (accents, c.beatBpm); };
        EXPECT_EQ (halfBarTempo (curve (c.accents), curve (c.low), c.pulseBpm), c.heard) << c.what;
    }
}

TEST (Tempo, AGrooveInFourReadADottedQuarterToThePulseIsReadAtItsBeat)
{
    // Sixteen bars from 1 s of the accents on the eighths of a bar and of its low attacks (bass and kick),
    // read at a pulse tempo. A groove in four whose kick strikes one and the "and" of two (3 + 3 + 2) may
    // be read a dotted quarter to the pulse; its bars of two beats repeat, so its beat is half as fast
    // again. A 6/8 read at its dotted quarter and a rock bar read at its beat keep their pulse.
    const struct { const char* what; double beatBpm; std::vector<double> accents, low; double pulseBpm, heard; } cases[] = {
        { "rock at 126, kick on one and the and of two, snare on two and four, bass on the beats, read at 84", 126.0,
          { 1.0, 0.35, 0.9, 1.0, 0.35, 0.35, 0.9, 0.35 }, { 1.0, 0.0, 0.5, 1.0, 0.5, 0.0, 0.5, 0.0 }, 84.0, 126.0 },
        { "bossa nova at 120, kick and bass on one and the and of two, on three and the and of four, read at 80", 120.0,
          { 1.0, 0.3, 0.3, 1.0, 1.0, 0.3, 0.3, 1.0 }, { 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0 }, 80.0, 120.0 },
        { "a 6/8 at 84 to the dotted quarter, kick on one and the snare on four", 126.0,
          { 1.0, 0.35, 0.35, 0.9, 0.35, 0.35 }, { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, 84.0, 84.0 },
        { "a rock bar at 112 read at 112, kicks on one and the and of two", 112.0, { 1.0, 0.2, 0.5, 1.0, 0.5, 0.2, 0.5, 0.2 },
          { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0 }, 112.0, 112.0 },
    };
    for (const auto& c : cases)
    {
        const auto curve = [&c] (const std::vector<double>& accents) { return sixteenBars (accents, c.beatBpm); };
        EXPECT_EQ (dottedTempo (curve (c.accents), curve (c.low), c.pulseBpm), c.heard) << c.what;
    }
}

TEST (Tempo, TheBarOfTheMeterSaysTheRatioOfTheBeat)
{
    // Eight bars of a groove as the onset envelope hears it, its hits given in eighths of the bar (the
    // sixteenth ghosts at half eighths): hats on every eighth, kicks and snares louder.
    struct Hit { double eighth; double scale; };
    const auto groove = [] (double eighthSec, int barEighths, const std::vector<Hit>& bar)
    {
        const double from = 0.5, barSec = barEighths * eighthSec;
        std::vector<float> e (static_cast<size_t> ((from + 8.5 * barSec) * kFramesPerSecond), 0.0f);
        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < barEighths; ++i)
                addBump (e, from + b * barSec + i * eighthSec, 0.35);
            for (const auto& h : bar)
                addBump (e, from + b * barSec + h.eighth * eighthSec, h.scale);
        }
        return e;
    };
    const Hit kick { 0.0, 1.0 };
    const auto snare = [] (double eighth) { return Hit { eighth, 0.9 }; };
    const auto ghost = [] (double eighth) { return Hit { eighth, 0.3 }; };
    // 4/4 kicks on one and the "and"s of two and three, snares on two and four.
    const std::vector<Hit> syncopated { kick, { 3.0, 1.0 }, { 5.0, 1.0 }, snare (2.0), snare (6.0) };
    auto ghosted = syncopated;
    for (double at : { 1.5, 4.5, 5.5, 7.5 })
        ghosted.push_back (ghost (at));
    const std::vector<Hit> backbeat { kick, { 4.0, 1.0 }, snare (2.0), snare (6.0) };
    // 6/8: the kick on the first dotted quarter, the snare on the second.
    const std::vector<Hit> sixEight { kick, snare (3.0) };
    const auto* fourFour = meterNamed ("4/4");
    const auto* compound = meterNamed ("6/8");
    const struct { const char* what; double eighthSec; int barEighths; std::vector<Hit> bar; const Meter* meter;
                   double read, expected; } cases[] = {
        // A slow 6/8 read in its eighths: the bar of two pulses is then a quarter long and repeats
        // worse than the bar of two dotted quarters.
        { "6/8 at 46.7 read in eighths", 60.0 / 140.0, 6, sixEight, compound, 140.0, 140.0 / 3.0 },
        { "6/8 at 46.7", 60.0 / 140.0, 6, sixEight, compound, 140.0 / 3.0, 140.0 / 3.0 },
        // At 84 dotted quarters the eighths are too fast to be a reading of a slower pulse.
        { "6/8 at 84", 60.0 / 252.0, 6, sixEight, compound, 84.0, 84.0 },
        // A syncopated groove read at two thirds of its tempo (its kicks a dotted quarter apart) and one
        // with ghost notes read at four thirds (a dotted eighth apart).
        { "syncopated 168 read at 112", 60.0 / 336.0, 8, syncopated, fourFour, 112.0, 168.0 },
        { "syncopated 168", 60.0 / 336.0, 8, syncopated, fourFour, 168.0, 168.0 },
        { "ghosted syncopated 84 read at 112", 60.0 / 168.0, 8, ghosted, fourFour, 112.0, 84.0 },
        { "ghosted syncopated 84", 60.0 / 168.0, 8, ghosted, fourFour, 84.0, 84.0 },
        { "backbeat 120", 60.0 / 240.0, 8, backbeat, fourFour, 120.0, 120.0 },
        { "backbeat 96", 60.0 / 192.0, 8, backbeat, fourFour, 96.0, 96.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (barTempo (groove (c.eighthSec, c.barEighths, c.bar), {}, c.read, *c.meter), c.expected, 1.0e-9) << c.what;
    // A beat that wandered to 80 over the syncopated groove at 168, whose envelope repeats every 112
    // (its kicks a dotted quarter apart): the bar says three halves of that reading, not a ratio of 80.
    const auto syncopatedHeard = groove (60.0 / 336.0, 8, syncopated);
    EXPECT_EQ (barTempo (syncopatedHeard, {}, 80.0, *fourFour), 80.0);
    EXPECT_NEAR (barTempo (syncopatedHeard, {}, 80.0, *fourFour, 112.0), 168.0, 1.0e-9);
    // A half-time feel at 112 (kicks on one and the "and" of three, the snare on three) read at two
    // thirds of its tempo: its snares fall 2.67 pulses apart, between the pulses, and four beats apart
    // at 112. Read at 112 or at 56 the snares are on the pulses and the reading stays.
    const std::vector<Hit> halfTime { kick, { 5.0, 1.0 }, snare (4.0) };
    const double eighth = 60.0 / 224.0;
    std::vector<DrumHit> onThree;
    for (int b = 0; b < 8; ++b)
        onThree.push_back ({ 0.5 + (8 * b + 4) * eighth, 0.1, 38, 100 });
    const auto halfTimeHeard = groove (eighth, 8, halfTime);
    EXPECT_NEAR (barTempo (halfTimeHeard, onThree, 112.0 * 2.0 / 3.0, *fourFour), 112.0, 1.0e-9);
    EXPECT_EQ (barTempo (halfTimeHeard, onThree, 112.0, *fourFour), 112.0);
    EXPECT_EQ (barTempo (halfTimeHeard, onThree, 56.0, *fourFour), 56.0);
    // A groove at 120 whose clave spans two bars (three hits, then two), the kick on one and the snares
    // on two and three, then two and four, read at 80: its phrase of two bars repeats best, as the bar
    // of 60 it is, yet its bar at 120 repeats clearly too, and the snares fall on the beats of 120, half
    // of them between those of 60.
    std::vector<float> claveHeard (static_cast<size_t> ((0.5 + 8.5 * 4.0) * kFramesPerSecond), 0.0f);
    std::vector<DrumHit> snaresOfClave;
    for (int b = 0; b < 8; ++b)
    {
        const double phrase = 0.5 + 4.0 * b, eighthSec = 0.25;
        for (double at : { 0.0, 8.0 })
            addBump (claveHeard, phrase + at * eighthSec, 1.0);
        for (double at : { 0.0, 3.0, 6.0, 10.0, 12.0 })
            addBump (claveHeard, phrase + at * eighthSec, 0.5);
        for (double at : { 2.0, 4.0, 10.0, 14.0 })
        {
            addBump (claveHeard, phrase + at * eighthSec, 0.5);
            snaresOfClave.push_back ({ phrase + at * eighthSec, 0.1, 38, 100 });
        }
    }
    EXPECT_NEAR (barTempo (claveHeard, snaresOfClave, 80.0, *fourFour), 120.0, 1.0e-9);
    // Too few snares to say.
    EXPECT_EQ (barTempo (halfTimeHeard, { onThree.begin(), onThree.begin() + 4 }, 112.0 * 2.0 / 3.0, *fourFour), 112.0 * 2.0 / 3.0);
    // An envelope whose bars do not repeat (no onsets, or one hit) gives no reason to change the reading.
    EXPECT_EQ (barTempo (std::vector<float> (3000, 0.0f), {}, 112.0, *fourFour), 112.0);
    EXPECT_EQ (barTempo (bumpsAt ({ 3.0 }, 30.0), {}, 140.0, *compound), 140.0);
    EXPECT_EQ (barTempo (groove (0.25, 8, backbeat), {}, 0.0, *fourFour), 0.0);
}

TEST (Tempo, RenderedGroovesReadAtTheBeatOfTheirMeter)
{
    // Eight bars of drums heard as the analysis hears them: hats on every eighth, the kicks and snares
    // of each bar at the eighths given. The tempo read by the tracker, then by the bar of the meter.
    const auto read = [] (double eighthSec, int barEighths, const std::vector<int>& kicks, const std::vector<int>& snares,
                          const Meter& meter)
    {
        std::vector<listentest::DrumEvent> events;
        const double from = 0.6;
        for (int b = 0; b < 8; ++b)
            for (int i = 0; i < barEighths; ++i)
            {
                const double t = from + (b * barEighths + i) * eighthSec;
                events.push_back ({ t, 42, i % 3 == 0 || barEighths % 3 != 0 ? 0.5 : 0.35 });
                if (std::find (kicks.begin(), kicks.end(), i) != kicks.end())
                    events.push_back ({ t, 36, 1.0 });
                if (std::find (snares.begin(), snares.end(), i) != snares.end())
                    events.push_back ({ t, 38, 1.0 });
            }
        const double seconds = from + (8 * barEighths + 2) * eighthSec;
        const auto heard = analyseSignal (listentest::render (events, seconds));
        const auto grid = beatGrid (heard.envelope, seconds, 0.0);
        return barTempo (heard.envelope, heard.drumHits, grid.bpm, meter);
    };
    // A slow 6/8 at 46.7 dotted quarters (eighths at 140): kick on one, snare on the second pulse.
    EXPECT_NEAR (read (60.0 / 140.0, 6, { 0 }, { 3 }, *meterNamed ("6/8")), 140.0 / 3.0, 0.02 * 140.0 / 3.0);
    // 4/4 at 168 with kicks on one and the "and"s of two and three, snares on two and four.
    EXPECT_NEAR (read (60.0 / 336.0, 8, { 0, 3, 5 }, { 2, 6 }, *meterNamed ("4/4")), 168.0, 0.02 * 168.0);
}

TEST (Tempo, ABassOrKickOnEveryBeatIsHeardAtItsBeat)
{
    // Twelve bars of a kit with a bass file over it, from 0.5 s: the kicks, snares, hats and bass notes
    // on the beats given within a bar of four, the hats and the bass at the loudness given. A kick and a
    // ride loud on one and three repeat every two beats better than a soft bass does on every beat, yet
    // the bass walking on every beat, or a kick on every beat, is the beat; a backbeat on two and four
    // keeps a ballad slow whatever its bass plays.
    const struct
    {
        const char* what;
        double bpm;
        std::vector<double> kicks, snares, hats;
        double hatGain;
        std::vector<double> bass;
        double bassGain;
    } cases[] = {
        { "a walking bass at 140 under a two-beat kit", 140.0, { 0, 2 }, {}, { 0, 2 }, 0.9, { 0, 1, 2, 3 }, 0.15 },
        { "a walking bass at 160 under a two-beat kit", 160.0, { 0, 2 }, {}, { 0, 2 }, 0.9, { 0, 1, 2, 3 }, 0.15 },
        { "a kick on every beat at 150 with a backbeat", 150.0, { 0, 1, 2, 3 }, { 1, 3 }, { 0, 1, 2, 3 }, 0.5, { 0, 2 }, 0.5 },
        { "a ballad at 70 with a bass in eighths", 70.0, { 0, 2 }, { 1, 3 }, { 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, 0.3,
          { 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, 0.3 },
        { "a ballad at 76 with the bass on one and three", 76.0, { 0, 2 }, { 1, 3 }, { 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, 0.5,
          { 0, 2 }, 0.5 },
    };
    for (const auto& c : cases)
    {
        const double beat = 60.0 / c.bpm, from = 0.5;
        const int bars = 12;
        std::vector<listentest::DrumEvent> kit;
        std::vector<HeardNote> bass;
        const int walk[] { 40, 43, 45, 47, 48, 47, 45, 43 };
        for (int bar = 0; bar < bars; ++bar)
        {
            const double downbeat = from + bar * 4 * beat;
            addBar (kit, downbeat, beat, c.kicks, c.snares, c.hats, c.hatGain);
            const double length = 0.9 * beat * 4.0 / static_cast<double> (c.bass.size());
            for (size_t i = 0; i < c.bass.size(); ++i)
                bass.push_back ({ downbeat + c.bass[i] * beat, length, walk[(static_cast<size_t> (bar) * c.bass.size() + i) % 8], c.bassGain });
        }
        std::sort (kit.begin(), kit.end(), [] (const auto& x, const auto& y) { return x.time < y.time; });
        const double seconds = from + bars * 4 * beat + 1.0;
        const quorbel::listen::Heard heard { { kitFile (listentest::render (kit, seconds)), bassFile (bass, seconds) } };
        const auto r = quorbel::listen::assemble (heard, {});
        ASSERT_TRUE (r.ok) << c.what;
        EXPECT_EQ (r.meter, "4/4") << c.what;
        EXPECT_NEAR (r.pulseBpm, c.bpm, 0.01 * c.bpm) << c.what;
        EXPECT_NEAR (r.barOneSec, from, 0.07) << c.what;
    }
}

TEST (Tempo, AGrooveInTwoIsHeardAtItsBeatAndASlowBalladStaysSlow)
{
    // Twelve bars of a kit, a bass and keys mixed in one recording, from 0.5 s: the drums, the bass notes
    // and the chords on the beats given within a bar of four. A groove in two puts the kick, the bass and
    // the chords on one and three and a hat on two and four: it repeats every two beats far better than
    // every beat, and nothing sounds between its beats but a swung eighth, two thirds of the way through
    // a beat. Read at half its tempo, its pulses are struck and nearly every point halfway between, and
    // the swung eighths fall five sixths of the way through a pulse, never on both its thirds. A ballad
    // as slow keeps its snare on two and four, a slow 12/8 its hats on the triplets.
    const double swung = 2.0 / 3.0;
    const struct
    {
        const char* what;
        double bpm;
        std::vector<double> kicks, snares, hats, bass, chords;
        const char* meter; // nullptr: a compound meter, heard in 6/8 or 12/8
    } cases[] = {
        { "a swing in two at 120, the ride swung", 120.0, { 0, 2 }, {}, { 0, 1, 1 + swung, 2, 3, 3 + swung }, { 0, 2 }, { 0, 2 },
          "4/4" },
        { "a two-beat feel at 126, the hats on two and four", 126.0, { 0, 2 }, {}, { 1, 3 }, { 0, 2 }, { 0, 2 }, "4/4" },
        { "a ballad at 60 with eighths on the hats", 60.0, { 0, 2 }, { 1, 3 }, { 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, { 0, 2 },
          { 0, 1, 2, 3 }, "4/4" },
        { "a slow 12/8 at 60, the hats on the triplets", 60.0, { 0, 2 }, { 1, 3 },
          { 0, 1.0 / 3, 2.0 / 3, 1, 4.0 / 3, 5.0 / 3, 2, 7.0 / 3, 8.0 / 3, 3, 10.0 / 3, 11.0 / 3 }, { 0, 2 }, { 0, 2 }, nullptr },
    };
    for (const auto& c : cases)
    {
        const double beat = 60.0 / c.bpm, from = 0.5;
        const int bars = 12;
        std::vector<listentest::DrumEvent> kit;
        std::vector<HeardNote> bass, keys;
        const int line[] { 40, 43, 45, 47 };
        const int chord[] { 60, 64, 67 };
        for (int bar = 0; bar < bars; ++bar)
        {
            const double downbeat = from + bar * 4 * beat;
            addBar (kit, downbeat, beat, c.kicks, c.snares, c.hats, 0.6);
            for (size_t i = 0; i < c.bass.size(); ++i)
                bass.push_back ({ downbeat + c.bass[i] * beat, 0.9 * beat, line[(static_cast<size_t> (bar) + i) % 4], 0.4 });
            for (double b : c.chords)
                for (int pitch : chord)
                    keys.push_back ({ downbeat + b * beat, 0.5 * beat, pitch + (bar % 2 == 0 ? 0 : 5), 0.15 });
        }
        std::sort (kit.begin(), kit.end(), [] (const auto& x, const auto& y) { return x.time < y.time; });
        const double seconds = from + bars * 4 * beat + 1.0;
        // The band as one recording: the kit, the bass and the keys mixed.
        auto audio = listentest::render (kit, seconds);
        const auto bassAudio = listentest::decayingSines (bass, seconds), keysAudio = listentest::decayingSines (keys, seconds);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] += bassAudio[i] + keysAudio[i];
        quorbel::listen::HeardFile mix;
        mix.name = "Band.wav";
        mix.kind = mix.notesKind = quorbel::listen::Kind::Full;
        mix.analysis = analyseSignal (audio);
        mix.hasNotes = true;
        mix.notes = bass;
        mix.notes.insert (mix.notes.end(), keys.begin(), keys.end());
        const quorbel::listen::Heard heard { { mix } };
        const auto r = quorbel::listen::assemble (heard, {});
        ASSERT_TRUE (r.ok) << c.what;
        if (c.meter != nullptr)
        {
            EXPECT_EQ (r.meter, c.meter) << c.what;
        }
        EXPECT_NEAR (r.pulseBpm, c.bpm, 0.01 * c.bpm) << c.what;
    }
}

TEST (Tempo, ASlowPulseWhoseHalvesSoundAsSteadilyIsAGrooveInTwo)
{
    // Sixteen pulses of an envelope, onsets at the points of each pulse given (the pulse loud, the rest
    // softer, as a hat or chords on two and four sound against a kick and bass on one and three), on a
    // straight grid at the reading's tempo, with the snares given a pulse apart from the second pulse on.
    // Above 65 the pulse must be divided in the eighths of the beat doubled, not in its own.
    const auto read = [] (double bpm, const std::vector<double>& points, int snareEvery)
    {
        const double period = 60.0 / bpm, from = 0.5;
        const int pulses = 16;
        const double seconds = from + (pulses + 1) * period;
        std::vector<float> e (static_cast<size_t> (seconds * kFramesPerSecond) + 1, 0.0f);
        Grid grid;
        grid.bpm = bpm;
        std::vector<DrumHit> hits;
        for (int k = -1; k <= pulses + 1; ++k)
            grid.pulses.push_back (from + k * period);
        for (int k = 0; k < pulses; ++k)
        {
            const double t = from + k * period;
            addBump (e, t, 1.0);
            for (double x : points)
                addBump (e, t + x * period, 0.4);
            if (snareEvery > 0 && k % snareEvery == 1)
                hits.push_back ({ t, 0.1, 38, 100 });
        }
        return twoFeelTempo (e, hits, grid);
    };
    const double third = 1.0 / 3.0, sixth = 1.0 / 6.0;
    const struct
    {
        const char* what;
        double bpm;
        std::vector<double> points;
        int snareEvery;
        double expected;
    } cases[] = {
        { "a two-beat feel at 120 read at 60", 60.0, { 0.5 }, 0, 120.0 },
        { "swung eighths at 120 read at 60", 60.0, { third, 0.5, 0.5 + 2 * third }, 0, 120.0 },
        { "triplets at 120 read at 60", 60.0, { sixth, third, 0.5, 2 * third, 5 * sixth }, 0, 120.0 },
        { "a slow 12/8 at 60", 60.0, { third, 2 * third }, 0, 60.0 },
        { "a ballad at 60, its backbeat on the pulses", 60.0, { 0.5 }, 2, 60.0 },
        { "a ballad at 80 with eighths", 80.0, { 0.5 }, 0, 80.0 },
        { "a slow pulse with nothing between", 60.0, {}, 0, 60.0 },
        { "a ride at 160 read at 80, its skip note before two", 80.0, { third, 0.5 }, 0, 160.0 },
        { "a ride at 150 read at 75, its skip notes before one and three", 75.0, { 0.5, 5 * sixth }, 0, 150.0 },
        { "straight eighths at 140 read at 70", 70.0, { 0.25, 0.5, 0.75 }, 0, 140.0 },
        { "a slow swing at 80, a walking bass in eighths and the ride swung", 80.0, { 0.5, 2 * third }, 0, 80.0 },
        { "a slow 12/8 at 76", 76.0, { third, 2 * third }, 0, 76.0 },
        { "a ballad at 76 with sixteenths, its backbeat on the pulses", 76.0, { 0.25, 0.5, 0.75 }, 2, 76.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (read (c.bpm, c.points, c.snareEvery), c.expected) << c.what;
}
