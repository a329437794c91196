#include "Analysis.h"
#include "BarOne.h"

#include <gtest/gtest.h>

using namespace quorbel::listen;
using namespace quorbel::listen::detail;

namespace
{

Grid pulsesEvery (double period, double first, int count)
{
    Grid g;
    for (int i = 0; i < count; ++i)
        g.pulses.push_back (first + i * period);
    return g;
}

HeardPart partWith (std::vector<PartNote> notes, bool drums = false)
{
    return { drums ? "DRUMS" : "KEYS / GUITAR", drums ? 9 : 0, drums, std::move (notes) };
}

// An analysis over the grid whose chords change at the pulses of one offset in the bar.
Analysis chordsChangingAt (const Grid& grid, int offset, int pulsesPerBar)
{
    Analysis a;
    a.frames = static_cast<int> (grid.pulses.back() * kFramesPerSecond) + 50;
    a.lowRise.assign (static_cast<size_t> (a.frames), 0.0f);
    a.midRise.assign (static_cast<size_t> (a.frames), 0.0f);
    a.chordBandCount = 24;
    a.chordBands.assign (static_cast<size_t> (a.frames) * 24u, 0.0f);
    int chord = 0;
    for (size_t m = 0; m < grid.pulses.size(); ++m)
    {
        if (static_cast<int> (m) % pulsesPerBar == offset)
            chord = (chord + 5) % 24;
        // Pulses before the file's start cover no frames.
        const auto frameOf = [] (double seconds) { return static_cast<size_t> (std::max (0.0, seconds * kFramesPerSecond + 0.5)); };
        const auto from = frameOf (grid.pulses[m]);
        const auto to = m + 1 < grid.pulses.size() ? frameOf (grid.pulses[m + 1]) : from + 1;
        for (size_t f = from; f < to && f < static_cast<size_t> (a.frames); ++f)
            a.chordBands[f * 24 + static_cast<size_t> (chord)] = 1.0f;
    }
    return a;
}

} // namespace

TEST (BarOne, TooFewPulsesGiveOneScoreAndBarOneOnTheBarLinesOfThree)
{
    const auto grid = pulsesEvery (0.5, 0.0, 5);
    EXPECT_EQ (downbeatScores ({}, grid, 3, {}), std::vector<double> { 1.0 });
    EXPECT_EQ (downbeatScores ({}, grid, 1, {}), std::vector<double> { 1.0 });
    // Music from 1.44 s starts on the bar line at 1.5 s; from 1.42 s or 0.3 s it starts with a pickup
    // before that bar line; from 1.6 s the grid holds no bar line after it.
    const struct { double first; int expected; } cases[] = { { 1.6, 3 }, { 1.44, 3 }, { 1.42, 3 }, { 0.3, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ (chooseBarOne ({}, grid, 3, { partWith ({ { 60, c.first, 0.5, 90 } }) }), c.expected) << c.first;
    // A grid that starts after the first sound: the offset's first pulse.
    EXPECT_EQ (chooseBarOne ({}, pulsesEvery (0.5, 1.0, 5), 3, { partWith ({ { 60, 0.2, 0.5, 90 } }) }), 0);
    EXPECT_EQ (chooseBarOne ({}, Grid {}, 4, {}), 0);
}

TEST (BarOne, BarLineIndexAllowsAnEarlyFirstSound)
{
    const auto grid = pulsesEvery (0.5, -1.0, 40);
    EXPECT_EQ (barOneIndex (grid, 1, 4, 2.95), 5);  // pulse 9 at 3.5 s is more than 0.07 s later
    EXPECT_EQ (barOneIndex (grid, 1, 4, 3.45), 9);  // the note 0.05 s early belongs to pulse 9
    EXPECT_EQ (barOneIndex (grid, -3, 4, 3.45), 9); // offsets wrap into the bar
    EXPECT_EQ (barOneIndex (grid, 2, 4, -5.0), 2);
    EXPECT_EQ (barOneIndex (pulsesEvery (0.5, 0.0, 2), 3, 4, 9.0), 3);
    EXPECT_DOUBLE_EQ (firstSound ({}), 0.0);
    EXPECT_DOUBLE_EQ (firstSound ({ partWith ({ { 60, 2.0, 1.0, 90 }, { 62, 1.5, 1.0, 90 } }), partWith ({}, true) }), 1.5);
}

TEST (BarOne, WithoutNotesTheBarLineNearestZeroWins)
{
    // Equal scores make every offset a candidate; with no notes the first sound counts as 0 s.
    const auto grid = pulsesEvery (0.5, -1.2, 30);
    EXPECT_EQ (chooseBarOne ({}, grid, 4, {}), 2); // the pulse at -0.2 s, nearest 0
}

TEST (BarOne, ChordChangesMarkTheDownbeatUntilNotesTakeOver)
{
    const auto grid = pulsesEvery (0.5, 0.0, 32);
    const auto analysis = chordsChangingAt (grid, 1, 4);
    const std::vector<const Analysis*> analyses { &analysis };
    const auto scores = downbeatScores (analyses, grid, 4, {});
    ASSERT_EQ (scores.size(), 4u);
    EXPECT_EQ (std::max_element (scores.begin(), scores.end()) - scores.begin(), 1);

    // Notes that change chord on offset 3: seven leave the chord bands in force, eight replace them.
    const auto chordsOnThree = [&grid] (int count)
    {
        std::vector<PartNote> notes;
        for (int k = 0; k < count; ++k)
            notes.push_back ({ 48 + 5 * k % 12, grid.pulses[static_cast<size_t> (3 + 4 * k)], 1.95, 100 });
        return partWith (notes);
    };
    const auto seven = downbeatScores (analyses, grid, 4, { chordsOnThree (7) });
    EXPECT_EQ (std::max_element (seven.begin(), seven.end()) - seven.begin(), 1);
    const auto eight = downbeatScores (analyses, grid, 4, { chordsOnThree (8) });
    EXPECT_EQ (std::max_element (eight.begin(), eight.end()) - eight.begin(), 3);
    EXPECT_EQ (chooseBarOne (analyses, grid, 4, { chordsOnThree (8) }), 3);
}

namespace
{
// An analysis over the grid with low-band attacks (kicks) and mid-band attacks (snares) of the given
// heights at the given pulses.
Analysis attacksAt (const Grid& grid, const std::vector<std::pair<int, float>>& kicks, const std::vector<std::pair<int, float>>& snares)
{
    Analysis a;
    a.frames = static_cast<int> (grid.pulses.back() * kFramesPerSecond) + 50;
    a.lowRise.assign (static_cast<size_t> (a.frames), 0.0f);
    a.midRise.assign (static_cast<size_t> (a.frames), 0.0f);
    const auto mark = [&grid] (std::vector<float>& rise, int pulse, float height)
    {
        const auto f = static_cast<int64_t> (grid.pulses[static_cast<size_t> (pulse)] * kFramesPerSecond + 0.5);
        if (f >= 0 && f < static_cast<int64_t> (rise.size()))
            rise[static_cast<size_t> (f)] = height;
    };
    for (const auto& [p, h] : kicks)
        mark (a.lowRise, p, h);
    for (const auto& [p, h] : snares)
        mark (a.midRise, p, h);
    return a;
}
} // namespace

TEST (BarOne, OnlyPulsesWhereTheMusicSoundsWeigh)
{
    // Kicks on 1 and 3, snares on 2 and 4, for two bars after two beats of silence (the grid starts two
    // pulses before 0), then two pulses past the end. The first sound is a downbeat; counting the
    // silent pulses, beat 3 has one fewer of them than beat 1 and outscored it by more than the
    // tolerance: bar one fell two beats before the first sound.
    const auto grid = pulsesEvery (0.5, -1.0, 14);
    std::vector<std::pair<int, float>> kicks, snares;
    for (int p = 4; p < 12; ++p)
        (p % 2 == 0 ? kicks : snares).push_back ({ p, 1.0f });
    const auto analysis = attacksAt (grid, kicks, snares);
    std::vector<PartNote> hits;
    for (int p = 4; p < 12; ++p)
        hits.push_back ({ p % 2 == 0 ? 36 : 38, grid.pulses[static_cast<size_t> (p)], 0.1, 100 });
    const auto scores = downbeatScores ({ &analysis }, grid, 4, { partWith (hits, true) });
    ASSERT_EQ (scores.size(), 4u);
    EXPECT_DOUBLE_EQ (scores[0], scores[2]);
    EXPECT_EQ (chooseBarOne ({ &analysis }, grid, 4, { partWith (hits, true) }), 4);
}

TEST (BarOne, NearlyEqualScoresLeaveTheChoiceToTheFirstSound)
{
    // Two pulses a bar, every pulse alike but the second of each bar a hair stronger: the bar line at
    // the first sound wins, not the pulse before it.
    const auto grid = pulsesEvery (0.6, -1.2, 24);
    std::vector<std::pair<int, float>> kicks;
    std::vector<PartNote> heard;
    for (int p = 2; p < 22; ++p)
    {
        kicks.push_back ({ p, p % 2 == 1 ? 1.01f : 1.0f });
        heard.push_back ({ 36, grid.pulses[static_cast<size_t> (p)], 0.1, 100 });
    }
    const auto analysis = attacksAt (grid, kicks, {});
    const auto part = partWith (heard, true);
    const auto scores = downbeatScores ({ &analysis }, grid, 2, { part });
    ASSERT_EQ (scores.size(), 2u);
    EXPECT_GT (scores[1], scores[0]);
    EXPECT_EQ (chooseBarOne ({ &analysis }, grid, 2, { part }), 2);
}

TEST (BarOne, MusicStartingOnABarLineStartsBarOneThere)
{
    // 4/4 at 120 from -1 s, chords changing every bar on the pulses of offset 0 (-1 s, 1 s, 3 s, ...)
    // and, a little less clearly, on those of offset 2 (0 s, 2 s, ...); the notes start at 0 s. Bar
    // one is at 0 s, not a bar before the file with the first second as a pickup.
    const auto grid = pulsesEvery (0.5, -1.0, 40);
    auto a = chordsChangingAt (grid, 0, 4);
    const auto offsetTwo = chordsChangingAt (grid, 2, 4);
    for (size_t i = 0; i < a.chordBands.size(); ++i)
        a.chordBands[i] = 0.52f * a.chordBands[i] + 0.48f * offsetTwo.chordBands[i];
    const std::vector<const Analysis*> analyses { &a };
    const std::vector<HeardPart> parts { partWith ({ { 36, 0.0, 0.1, 100 }, { 36, 18.0, 0.1, 100 } }, true) };
    const auto scores = downbeatScores (analyses, grid, 4, parts);
    ASSERT_EQ (scores.size(), 4u);
    const double spread = scores[0] - *std::min_element (scores.begin(), scores.end());
    ASSERT_GT (scores[2], scores[0] - 0.5 * spread);
    ASSERT_LT (scores[2], scores[0] - 0.1 * spread);
    EXPECT_EQ (grid.pulses[static_cast<size_t> (chooseBarOne (analyses, grid, 4, parts))], 0.0);
    // When the music starts off the bar lines (a pickup), the clearly best position keeps it as a
    // pickup: bar one is the downbeat after it.
    const std::vector<HeardPart> pickup { partWith ({ { 36, 0.25, 0.1, 100 }, { 36, 18.0, 0.1, 100 } }, true) };
    EXPECT_EQ (grid.pulses[static_cast<size_t> (chooseBarOne (analyses, grid, 4, pickup))], 1.0);
}

TEST (BarOne, ABassStrikeOnTheFirstSoundOutweighsChordChangesOnAnotherBeat)
{
    // A waltz at 120 from -0.7 s whose chords change on offset 0 (-0.7 s, 0.8 s, ...) over a soft low
    // note, while the bass strikes hard on offset 2 (0.3 s, 1.8 s, ...), where the music starts: bar one
    // is at 0.3 s, not before the file.
    const auto grid = pulsesEvery (0.5, -0.7, 40);
    auto a = chordsChangingAt (grid, 0, 3);
    for (size_t m = 0; m < grid.pulses.size(); ++m)
        if (m % 3 != 1 && grid.pulses[m] > 0.0)
            a.lowRise[static_cast<size_t> (grid.pulses[m] * kFramesPerSecond + 0.5)] = m % 3 == 2 ? 1.0f : 0.3f;
    const std::vector<const Analysis*> analyses { &a };
    const std::vector<HeardPart> parts { partWith ({ { 36, 0.3, 0.1, 100 }, { 36, 18.0, 0.1, 100 } }, true) };
    const auto scores = downbeatScores (analyses, grid, 3, parts);
    ASSERT_EQ (scores.size(), 3u);
    ASSERT_LT (scores[2], scores[0] - 0.5 * (scores[0] - *std::min_element (scores.begin(), scores.end())));
    EXPECT_NEAR (grid.pulses[static_cast<size_t> (chooseBarOne (analyses, grid, 3, parts))], 0.3, 1.0e-9);
    // Struck no harder than the downbeats the chords say, the first sound is a pickup to the downbeat
    // after it.
    for (size_t m = 2; m < grid.pulses.size(); m += 3)
        a.lowRise[static_cast<size_t> (grid.pulses[m] * kFramesPerSecond + 0.5)] = 0.3f;
    EXPECT_NEAR (grid.pulses[static_cast<size_t> (chooseBarOne (analyses, grid, 3, parts))], 0.8, 1.0e-9);
}

TEST (BarOne, TheKickTheBackbeatAndTheBassRootSayWhereBarsStart)
{
    // 4/4 at 120, pulses every 0.5 s from -1 s. The band starts at 0 s: kick on one and three, snare on
    // two and four, and a bass on one and three, the root (E, then A) on one and its fifth on three.
    // Kick and bass strike one and three alike; only the root tells one from three.
    const auto grid = pulsesEvery (0.5, -1.0, 44);
    const auto band = [&grid] (size_t firstBar)
    {
        std::vector<PartNote> drums, bass;
        for (size_t m = firstBar; m + 4 < grid.pulses.size(); ++m)
        {
            const auto beat = (m - firstBar) % 4;
            const auto bar = (m - firstBar) / 4;
            const double t = grid.pulses[m];
            drums.push_back ({ beat % 2 == 0 ? 36 : 38, t, 0.1, 100 });
            if (beat % 2 == 0)
                bass.push_back ({ (bar % 2 == 0 ? 40 : 45) + (beat == 2 ? 7 : 0), t, 0.45, 100 });
        }
        return std::vector<HeardPart> { partWith (drums, true), { "BASS", 1, false, bass } };
    };
    const auto parts = band (2);
    const auto scores = downbeatScores ({}, grid, 4, parts);
    ASSERT_EQ (scores.size(), 4u);
    EXPECT_EQ (std::max_element (scores.begin(), scores.end()) - scores.begin(), 2);
    EXPECT_GT (scores[0], scores[1]); // three sounds more like a downbeat than the backbeat does
    EXPECT_EQ (grid.pulses[static_cast<size_t> (chooseBarOne ({}, grid, 4, parts))], 0.0);

    // The same band after two beats of pickup at 1 s: snares and a bass leading up to the root. Bar
    // one is at 2 s, after the pickup, not at the pickup's first snare.
    auto withPickup = band (6);
    for (size_t m : { 4u, 5u })
    {
        withPickup[0].notes.push_back ({ 38, grid.pulses[m], 0.1, 90 });
        withPickup[1].notes.push_back ({ m == 4 ? 43 : 44, grid.pulses[m], 0.45, 90 });
    }
    EXPECT_EQ (grid.pulses[static_cast<size_t> (chooseBarOne ({}, grid, 4, withPickup))], 2.0);
}

TEST (BarOne, TheKickAndTheSnareSayBarsOfThreeOrFour)
{
    // Kicks on every beat at 120 from 0 s, nothing else heard: the snare on two of every three beats is
    // a waltz, the snare on two and four of every four beats is 4/4.
    const auto grid = pulsesEvery (0.5, -1.0, 44);
    const auto kit = [&grid] (int beatsPerBar)
    {
        std::vector<PartNote> hits;
        for (size_t m = 2; m + 2 < grid.pulses.size(); ++m)
        {
            const auto beat = static_cast<int> (m - 2) % beatsPerBar;
            hits.push_back ({ 36, grid.pulses[m], 0.1, 100 });
            if (beat % 2 == 1)
                hits.push_back ({ 38, grid.pulses[m], 0.1, 100 });
        }
        return std::vector<HeardPart> { partWith (hits, true) };
    };
    EXPECT_STREQ (guessMeter ({}, {}, grid, kit (3)).meter->name, "3/4");
    EXPECT_STREQ (guessMeter ({}, {}, grid, kit (4)).meter->name, "4/4");
}

TEST (BarOne, ASnareOnTheSwungEighthOfEveryPulseIsASixEightsDottedQuarter)
{
    // Pulses at 66.67 from 0 s, each a quarter and an eighth: the onset envelope strikes on the pulse and,
    // 0.6 as loud, two thirds into it, and nothing says where the bars start (no chords heard, a kick on
    // every pulse). A 6/8 swing strikes the snare on each short note; a shuffle keeps its snare for the
    // backbeat, on the pulses, and its bar of four.
    const auto grid = pulsesEvery (0.9, -1.8, 30);
    std::vector<float> envelope (static_cast<size_t> (26.0 * kFramesPerSecond), 0.0f);
    for (size_t m = 2; m + 2 < grid.pulses.size(); ++m)
    {
        envelope[static_cast<size_t> (std::lround (grid.pulses[m] * kFramesPerSecond))] = 1.0f;
        envelope[static_cast<size_t> (std::lround ((grid.pulses[m] + 0.6) * kFramesPerSecond))] = 0.6f;
    }
    const auto kit = [&grid] (bool swung)
    {
        std::vector<PartNote> hits;
        for (size_t m = 2; m + 2 < grid.pulses.size(); ++m)
        {
            const double t = grid.pulses[m], shortNote = t + 0.6;
            hits.push_back ({ 36, t, 0.1, 100 });
            if (swung)
                hits.push_back ({ 38, shortNote, 0.1, 90 });
            else if (m % 2 == 1)
                hits.push_back ({ 38, t, 0.1, 100 });
        }
        return std::vector<HeardPart> { partWith (hits, true) };
    };
    EXPECT_STREQ (guessMeter ({}, envelope, grid, kit (true)).meter->name, "6/8");
    EXPECT_STREQ (guessMeter ({}, envelope, grid, kit (false)).meter->name, "4/4");
}

TEST (BarOne, APulseInTripletsFallsIntoBarsOfTwoOnlyWhereTheyShow)
{
    // Pulses at 76 from before 0, eight bars of four from 0: each pulse struck, the hats on its thirds
    // (triplet eighths) struck softer, the snare on every other pulse. A rock ballad in 4/4 played in
    // triplets (a 12/8 feel) strikes its kick on one of every four pulses and changes chord once in
    // four; a 6/8 strikes its kick on every other pulse, and changes chord with every bar of two.
    const double period = 60.0 / 76.0;
    auto grid = pulsesEvery (period, -2.0 * period, 36);
    grid.bpm = 76.0;
    std::vector<float> envelope (static_cast<size_t> (30.0 * kFramesPerSecond), 0.0f);
    const auto at = [] (double t) { return static_cast<size_t> (std::lround (t * kFramesPerSecond)); };
    const struct { const char* music; size_t kickEvery, chordEvery; const char* meter; } rows[] = {
        { "a 4/4 kit in triplets", 4, 0, "4/4" },
        { "a 4/4 band in triplets", 4, 4, "4/4" },
        { "a 6/8 kit", 2, 0, "6/8" },
        { "a 6/8 band", 2, 2, "6/8" },
    };
    const int chords[4][3] { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    for (const auto& row : rows)
    {
        std::vector<PartNote> hits, keys;
        std::vector<std::pair<int, float>> low, mid;
        for (size_t m = 2; m < 34; ++m)
        {
            const double t = grid.pulses[m];
            envelope[at (t)] = 1.0f;
            envelope[at (t + period / 3.0)] = envelope[at (t + 2.0 * period / 3.0)] = 0.6f;
            for (int third = 0; third < 3; ++third)
                hits.push_back ({ 42, t + third * period / 3.0, 0.05, 80 });
            if ((m - 2) % row.kickEvery == 0)
            {
                hits.push_back ({ 36, t, 0.1, 100 });
                low.push_back ({ static_cast<int> (m), 1.0f });
            }
            if (m % 2 == 1)
            {
                hits.push_back ({ 38, t, 0.1, 100 });
                mid.push_back ({ static_cast<int> (m), 1.0f });
            }
            if (row.chordEvery > 0)
                for (int pitch : chords[(m - 2) / row.chordEvery % 4])
                    keys.push_back ({ pitch, t, period * 0.9, 80 });
        }
        std::sort (hits.begin(), hits.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
        const auto analysis = attacksAt (grid, low, mid);
        std::vector<HeardPart> parts { partWith (hits, true) };
        if (! keys.empty())
            parts.push_back (partWith (keys));
        const auto heard = guessMeter ({ &analysis }, envelope, grid, parts);
        EXPECT_STREQ (heard.meter->name, row.meter) << row.music;
        EXPECT_EQ (heard.pulseBpm, 76.0) << row.music;
    }
}

TEST (BarOne, TwoDottedQuartersAreHalfABarOfFourWhereTheChordsChangeOnceInFourOfThem)
{
    // A shuffle at 110 read at 165, a pulse of two triplet eighths, eight bars from 0: hats on the
    // triplet eighths, the kick on one and three, the snare on two and four, halfway through every other
    // pulse, keys striking a chord on every beat. Bars of three pulses accented halfway through their
    // second are two dotted quarters a bar, counted at 110; a bar of four whose chords change once in it
    // (once in two such bars) is 4/4, a 6/8 changes them with every bar of two.
    const double beat = 60.0 / 110.0;
    auto grid = pulsesEvery (60.0 / 165.0, -2.0 * 60.0 / 165.0, 6 * 8 + 6);
    grid.bpm = 165.0;
    const struct { const char* music; int beatsPerChord; const char* meter; } rows[] = {
        { "a shuffle in four", 4, "4/4" },
        { "a 6/8 read in quarters", 2, "6/8" },
    };
    const int chords[4][3] { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    for (const auto& row : rows)
    {
        Analysis a;
        a.frames = static_cast<int> (grid.pulses.back() * kFramesPerSecond) + 50;
        a.lowRise.assign (static_cast<size_t> (a.frames), 0.0f);
        a.midRise.assign (static_cast<size_t> (a.frames), 0.0f);
        std::vector<float> envelope (static_cast<size_t> (a.frames), 0.0f);
        std::vector<PartNote> hits, keys;
        for (int b = 0; b < 32; ++b)
        {
            const double t = b * beat;
            const auto f = static_cast<size_t> (std::lround (t * kFramesPerSecond));
            for (int third = 0; third < 3; ++third)
            {
                const auto h = static_cast<size_t> (std::lround ((t + third * beat / 3.0) * kFramesPerSecond));
                hits.push_back ({ 42, t + third * beat / 3.0, 0.05, 70 });
                a.midRise[h] = std::max (a.midRise[h], 0.3f);
                envelope[h] = std::max (envelope[h], 0.4f);
            }
            hits.push_back ({ b % 2 == 0 ? 36 : 38, t, 0.1, 100 });
            (b % 2 == 0 ? a.lowRise : a.midRise)[f] = 1.0f;
            envelope[f] = 1.0f;
            for (int pitch : chords[b / row.beatsPerChord % 4])
                keys.push_back ({ pitch, t, beat * 0.9, 80 });
        }
        std::sort (hits.begin(), hits.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
        const auto heard = guessMeter ({ &a }, envelope, grid, { partWith (hits, true), partWith (keys) });
        EXPECT_STREQ (heard.meter->name, row.meter) << row.music;
        EXPECT_DOUBLE_EQ (heard.pulseBpm, 110.0) << row.music;
    }
}

TEST (BarOne, ABackbeatThatRepeatsAfterTwoPulsesIsNoBarOfThree)
{
    // A blues kit at 100 with no kick, eight bars of four from 0: claps on two and four, a snare comping
    // here and there, the hats on the beats accented now on one and now on three. No bar repeats the one
    // before, and what repeats after three pulses does so by chance; the backbeat repeats after two.
    const auto grid = pulsesEvery (0.6, -1.2, 36);
    const char* snare[] { "....", "....", ".xx.", "x...", "....", "....", "x..x", ".xx." };
    const char* claps[] { ".x.x", ".x.x", ".x..", "...x", ".x.x", ".x.x", ".x.x", "...." };
    const char* hats[] { "x.xx", "X.x.", "X.x.", "x.X.", "Xxx.", "X.Xx", "X.X.", "xxx." };
    std::vector<PartNote> hits;
    std::vector<std::pair<int, float>> low, mid;
    std::vector<float> envelope (static_cast<size_t> (24.0 * kFramesPerSecond), 0.0f);
    for (int bar = 0; bar < 8; ++bar)
        for (int beat = 0; beat < 4; ++beat)
        {
            const int m = 2 + 4 * bar + beat;
            const double t = grid.pulses[static_cast<size_t> (m)];
            const char s = snare[bar][beat], c = claps[bar][beat], h = hats[bar][beat];
            float loudest = 0.0f;
            if (s != '.')
            {
                hits.push_back ({ 38, t, 0.1, 80 });
                low.push_back ({ m, 0.3f });
                loudest = 0.6f;
            }
            if (c != '.')
            {
                hits.push_back ({ 39, t, 0.1, 90 });
                loudest = std::max (loudest, 0.8f);
            }
            if (h != '.')
            {
                hits.push_back ({ 42, t, 0.05, h == 'X' ? 90 : 60 });
                loudest = std::max (loudest, h == 'X' ? 0.5f : 0.3f);
            }
            if (loudest > 0.0f)
            {
                mid.push_back ({ m, loudest });
                envelope[static_cast<size_t> (std::lround (t * kFramesPerSecond))] = loudest;
            }
        }
    const auto analysis = attacksAt (grid, low, mid);
    EXPECT_STREQ (guessMeter ({ &analysis }, envelope, grid, { partWith (hits, true) }).meter->name, "4/4");
}

namespace
{
// A band built in code: pulses every period seconds from before 0; eight bars from the first downbeat
// (one), each pulse of a bar given by a letter of kit (K kick, S snare, B both, - hats alone) and a bass
// pitch per pulse over two bars (0: none); hats on every pulse. Before one, lead notes leadStep pulses
// apart of hats alone (a count-in) or, for a pickup, of snares and a bass walking up to the root; a
// pickup struck as a one starts with a kick in place of its first snare. With keys, a keyboard strikes
// the chord of the bar's bass on every pulse (or on the pulses marked C in keysOn), and the chord a fifth
// above the first one on every note of a pickup.
struct PlayedBand
{
    const char* music;
    int pulsesPerBar;
    double period, one;
    const char* kit;
    std::vector<int> bass;
    int lead;
    bool pickup;
    double barOne; // where bar one's downbeat is, from the music
    double leadStep = 1.0;
    bool keys = false;
    bool pickupStruckAsOne = false;
    const char* keysOn = nullptr;
};

struct BandHeard
{
    Grid grid;
    Analysis analysis;
    std::vector<HeardPart> parts;
};

BandHeard hearBand (const PlayedBand& b)
{
    BandHeard h;
    const int P = b.pulsesPerBar;
    const int before = static_cast<int> (std::ceil ((b.one + 1.0) / b.period));
    h.grid = pulsesEvery (b.period, b.one - before * b.period, before + 8 * P + 2);
    const auto& pulses = h.grid.pulses;
    h.analysis.frames = static_cast<int> (pulses.back() * kFramesPerSecond) + 50;
    h.analysis.lowRise.assign (static_cast<size_t> (h.analysis.frames), 0.0f);
    h.analysis.midRise.assign (static_cast<size_t> (h.analysis.frames), 0.0f);
    const auto strike = [&h] (std::vector<float> Analysis::*rise, double t, float height)
    {
        const auto f = static_cast<int64_t> (t * kFramesPerSecond + 0.5);
        if (f >= 0 && f < h.analysis.frames)
            (h.analysis.*rise)[static_cast<size_t> (f)] = std::max ((h.analysis.*rise)[static_cast<size_t> (f)], height);
    };
    std::vector<PartNote> kit, bass;
    const auto play = [&] (int drum, double t)
    {
        kit.push_back ({ drum, t, 0.1, 100 });
        if (drum == 36)
            strike (&Analysis::lowRise, t, 1.0f);
        else
            strike (&Analysis::midRise, t, drum == 38 ? 1.0f : 0.3f);
    };
    const auto pluck = [&] (int pitch, double t)
    {
        bass.push_back ({ pitch, t, 0.9 * b.period * b.leadStep, 100 });
        strike (&Analysis::lowRise, t, 1.0f);
    };
    std::vector<PartNote> keys;
    const auto chord = [&] (int root, double t, double length)
    {
        if (! b.keys)
            return;
        for (int step : { 12, 16, 19 })
            keys.push_back ({ root + step, t, length, 90 });
        strike (&Analysis::midRise, t, 0.5f);
    };
    for (int k = b.lead; k > 0; --k)
    {
        const double t = b.one - k * b.leadStep * b.period;
        play (42, t);
        if (b.pickup)
        {
            play (b.pickupStruckAsOne && k == b.lead ? 36 : 38, t);
            pluck (b.bass.front() - k, t);
            chord (b.bass.front() + 7, t, 0.9 * b.leadStep * b.period);
        }
    }
    for (int p = 0; p < 8 * P; ++p)
    {
        const double t = b.one + p * b.period;
        const char letter = b.kit[p % P];
        play (42, t);
        if (letter == 'K' || letter == 'B')
            play (36, t);
        if (letter == 'S' || letter == 'B')
            play (38, t);
        if (const int pitch = b.bass[static_cast<size_t> (p % (2 * P))]; pitch > 0)
            pluck (pitch, t);
        if (b.keysOn == nullptr || b.keysOn[p % P] == 'C')
            chord (b.bass[static_cast<size_t> (p / P % 2 * P)], t, 0.9 * b.period);
    }
    std::sort (kit.begin(), kit.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
    std::sort (bass.begin(), bass.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
    h.parts = { partWith (kit, true), { "BASS", 1, false, bass } };
    if (! keys.empty())
        h.parts.push_back (partWith (keys));
    return h;
}
} // namespace

TEST (BarOne, TheFirstBarBeginsWhereTheBandComesIn)
{
    const PlayedBand bands[] = {
        // A half-time groove heard at half its tempo, a bar of the reading holding two of the song's:
        // E and its fifth, then A and its fifth (E again). Its first downbeat after two seconds of
        // silence is bar one, not the bar line inside the silence where the bass changes most.
        { "half-time after silence", 4, 1.0, 2.0, "KSKS", { 40, 47, 45, 52, 40, 47, 45, 52 }, 0, false, 2.0 },
        // The same after a count-in of hats on the pulse before: the count-in is no bar of the song.
        { "half-time after a count-in", 4, 0.857, 1.33, "KSKS", { 40, 47, 45, 52, 40, 47, 45, 52 }, 1, false, 1.33 },
        // 7/8 with the kick on one, three and five, the snare on three and six, the bass's root on one
        // and its fifth on five, counted in by a hat: bar one where the band comes in, not a bar line
        // before the file.
        { "7/8 counted in", 7, 0.214, 1.007, "K-BKKS-", { 40, 0, 0, 0, 47, 0, 0, 45, 0, 0, 0, 52, 0, 0 }, 1, false, 1.007 },
        // Four on the floor, snare on two and four, bass root on one and fifth on three, after a hat.
        { "four on the floor counted in", 4, 0.333, 1.467, "KBKB", { 40, 0, 47, 0, 45, 0, 52, 0 }, 1, false, 1.467 },
        // A pickup of snares and a bass walking up to the root is a pickup: bar one is the downbeat
        // after it, also when the bar it lies in would begin before the file's start.
        { "pickup", 4, 0.5, 2.0, "KSKS", { 40, 0, 47, 0, 45, 0, 52, 0 }, 2, true, 2.0 },
        { "pickup from the file's start", 4, 0.5, 0.8, "KSKS", { 40, 0, 47, 0, 45, 0, 52, 0 }, 2, true, 0.8 },
        // The whole band plays the pickup, each part its own way (a fill, a walk-up, the chord before the
        // first one), whatever its length up to a bar and in any meter: two beats in 4/4, one beat in a
        // waltz, two eighths in 6/8.
        { "two beats of drums, bass and keys in 4/4", 4, 0.5, 1.3, "KSKS", { 40, 0, 47, 0, 45, 0, 52, 0 }, 2, true, 1.3, 1.0, true },
        { "three beats of the band in 4/4", 4, 0.5, 1.6, "KSKS", { 40, 0, 47, 0, 45, 0, 52, 0 }, 3, true, 1.6, 1.0, true },
        // A groove with the kick on three alone (snares on two and four, the bass's root on one and three)
        // sounds like a one on three, and a pickup of the band from a kick there is struck as its
        // downbeats are. The chords, changing once a bar, say bar one is the downbeat after it; played
        // from the first sound, the groove starts there.
        { "kick on three, after two beats of the band from a kick", 4, 0.5, 1.3, "-SKS", { 40, 0, 40, 0, 45, 0, 45, 0 }, 2, true, 1.3, 1.0, true, true },
        { "kick on three, from the first sound", 4, 0.5, 0.5, "-SKS", { 40, 0, 40, 0, 45, 0, 45, 0 }, 0, false, 0.5, 1.0, true },
        { "one beat of the band in 3/4 at 108", 3, 60.0 / 108.0, 0.9, "KSS", { 40, 0, 0, 45, 0, 0 }, 1, true, 0.9, 1.0, true },
        { "one beat of the band in 3/4 at 152", 3, 60.0 / 152.0, 0.6, "KSS", { 40, 0, 0, 45, 0, 0 }, 1, true, 0.6, 1.0, true },
        { "two beats of the band in 3/4", 3, 0.5, 1.2, "KSS", { 40, 0, 0, 45, 0, 0 }, 2, true, 1.2, 1.0, true },
        { "two eighths of the band in 6/8", 2, 0.9, 0.8, "KS", { 40, 47, 45, 52 }, 2, true, 0.8, 1.0 / 3.0, true },
        // The band plays from the first sound after half a second of silence: bar one is there, not a
        // bar line in the silence with the first beats read as a pickup. Kick and snare together on
        // one, kicks on the other beats:
        { "kick and snare together on one", 4, 0.48, 0.51, "BKKK", { 40, 0, 47, 0, 45, 0, 52, 0 }, 0, false, 0.51 },
        // a bossa: kick and snare on one, kick on three, the snare on four, the bass on one, three
        // and four;
        { "bossa from the first sound", 4, 0.545, 0.5, "B-KS", { 36, 0, 43, 43, 48, 0, 41, 41 }, 0, false, 0.5 },
        // a waltz with kick and snare on one, kicks on two and three.
        { "waltz from the first sound", 3, 0.6, 0.5, "BKK", { 40, 0, 0, 45, 0, 0 }, 0, false, 0.5 },
        // A country waltz at 150: the kick and the bass's root on one, the chords on two and three (they
        // change most on two, where they come in), from the first sound and after two beats of the band.
        { "country waltz from the first sound", 3, 0.4, 0.25, "K--", { 40, 0, 0, 45, 0, 0 }, 0, false, 0.25, 1.0, true, false, "-CC" },
        { "two beats of the band before a country waltz", 3, 0.4, 1.05, "K--", { 40, 0, 0, 45, 0, 0 }, 2, true, 1.05, 1.0, true, false, "-CC" },
    };
    for (const auto& band : bands)
    {
        const auto heard = hearBand (band);
        const int barOne = chooseBarOne ({ &heard.analysis }, heard.grid, band.pulsesPerBar, heard.parts);
        ASSERT_GE (barOne, 0) << band.music;
        ASSERT_LT (static_cast<size_t> (barOne), heard.grid.pulses.size()) << band.music;
        EXPECT_NEAR (heard.grid.pulses[static_cast<size_t> (barOne)], band.barOne, 1.0e-6) << band.music;
    }
}

TEST (BarOne, ATuneBeforeTheChordsIsAPickup)
{
    // One keyboard part at 120 after a second of silence: two melody notes on three and four lead to
    // chords struck on every beat from the downbeat at 2 s, changing every two beats (so where the
    // tune starts sounds nearly as much like a downbeat as bar one). The tune is a pickup to bar one at
    // 2 s, though the same part plays on after it.
    const auto grid = pulsesEvery (0.5, -1.0, 80);
    std::vector<PartNote> keys { { 67, 1.0, 0.45, 90 }, { 71, 1.5, 0.45, 90 } };
    std::vector<std::pair<int, float>> chords, tune { { 4, 0.5f }, { 5, 0.5f } };
    const int roots[] { 48, 53, 55, 48 };
    for (size_t m = 6; m + 2 < grid.pulses.size(); ++m)
    {
        const int root = roots[(m - 6) / 2 % 4];
        for (int step : { 0, 16, 19 })
            keys.push_back ({ root + step, grid.pulses[m], 0.45, 90 });
        chords.push_back ({ static_cast<int> (m), 1.0f });
    }
    const auto analysis = attacksAt (grid, chords, tune);
    const auto barOne = chooseBarOne ({ &analysis }, grid, 4, { partWith (keys) });
    EXPECT_DOUBLE_EQ (grid.pulses[static_cast<size_t> (barOne)], 2.0);
}

TEST (BarOne, TheWholeBandComingInTogetherStartsBarOne)
{
    // A cha-cha vamp on C at 100 from 0 s: kit, bass and keys all strike the first pulse. Hats and the
    // chord on every beat, snares on two, three and four, the kick on four and the bass's root on one and,
    // louder, on four: four sounds the most like a downbeat. Three beats of the whole band are no
    // pickup: bar one starts at 0 s, not a beat before the file.
    const auto grid = pulsesEvery (0.6, -1.2, 8 * 4 + 4);
    auto analysis = attacksAt (grid, {}, {});
    std::vector<PartNote> kit, bass, keys;
    const auto mark = [] (std::vector<float>& rise, double t, float height)
    {
        rise[static_cast<size_t> (t * kFramesPerSecond + 0.5)] = height;
    };
    for (int p = 0; p < 8 * 4; ++p)
    {
        const double t = grid.pulses[static_cast<size_t> (p + 2)];
        const int beat = p % 4;
        kit.push_back ({ 42, t, 0.1, 90 });
        if (beat > 0)
        {
            kit.push_back ({ 38, t, 0.1, 80 });
            mark (analysis.midRise, t, 0.6f);
        }
        if (beat == 3)
        {
            kit.push_back ({ 36, t, 0.1, 110 });
            mark (analysis.lowRise, t, 1.0f);
        }
        if (beat == 0 || beat == 3)
        {
            bass.push_back ({ 36, t + 0.08, 0.5, 100 });
            mark (analysis.lowRise, t + 0.08, beat == 3 ? 1.0f : 0.5f);
        }
        for (int pitch : { 55, 60, 64 })
            keys.push_back ({ pitch, t, 0.3, 80 });
    }
    std::sort (kit.begin(), kit.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
    const std::vector<HeardPart> band { partWith (kit, true), { "BASS", 1, false, bass }, partWith (keys) };
    EXPECT_DOUBLE_EQ (grid.pulses[static_cast<size_t> (chooseBarOne ({ &analysis }, grid, 4, band))], 0.0);
}

TEST (BarOne, AWaltzsBassOnOneOutweighsItsChordsComingInOnTwo)
{
    // A country waltz at 150 (pulses every 0.4 s from three before one): the bass on one, root and
    // fifth in turn (the fifth of F is the C before it), the chords strummed on two and three over
    // C | F | G | C, their lowest string (the third, heard in the bass) striking half as low as the
    // bass. The chords change most on two, where they come in; the bass's attack on one says the bar
    // starts there.
    // Played from the first sound (no kit heard), bar one is the first sound; after two beats of a
    // tune, a bass walking up and snares, it is the downbeat after them, where the kick comes in.
    const struct { const char* music; int lead; bool kicks; } rows[] = {
        { "from the first sound", 0, false },
        { "after two beats of the band", 2, true },
    };
    for (const auto& row : rows)
    {
        const double one = 0.25 + row.lead * 0.4;
        const auto grid = pulsesEvery (0.4, one - 3 * 0.4, 3 * 16 + 6);
        std::vector<std::pair<int, float>> low, mid;
        std::vector<PartNote> kit, bass, keys;
        for (int k = row.lead; k > 0; --k)
        {
            const double t = one - k * 0.4;
            const auto m = static_cast<int> (std::lround ((t - grid.pulses[0]) / 0.4));
            kit.push_back ({ 38, t, 0.1, 90 });
            bass.push_back ({ 45 - 2 * k, t, 0.35, 90 });
            keys.push_back ({ 64 + 3 * k, t, 0.35, 90 });
            low.push_back ({ m, 0.5f });
            mid.push_back ({ m, 0.5f });
        }
        const int roots[] { 48, 53, 55, 48 };
        for (int bar = 0; bar < 16; ++bar)
        {
            const int root = roots[bar % 4];
            const auto m = static_cast<int> (std::lround ((one - grid.pulses[0]) / 0.4)) + 3 * bar;
            const double t = grid.pulses[static_cast<size_t> (m)];
            bass.push_back ({ bar % 2 == 0 ? root - 12 : root - 5, t, 0.35, 100 });
            if (row.kicks)
                kit.push_back ({ 36, t, 0.1, 100 });
            low.push_back ({ m, 1.0f });
            mid.push_back ({ m, 0.5f });
            for (int beat : { 1, 2 })
            {
                bass.push_back ({ root - 8, t + 0.4 * beat, 0.35, 80 });
                for (int step : { -5, 0, 4, 7, 12, 16 })
                    keys.push_back ({ root + step, t + 0.4 * beat, 0.35, 80 });
                kit.push_back ({ 42, t + 0.4 * beat, 0.1, 70 });
                low.push_back ({ m + beat, 0.5f });
                mid.push_back ({ m + beat, 0.5f });
            }
        }
        std::sort (kit.begin(), kit.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
        std::sort (bass.begin(), bass.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
        std::sort (keys.begin(), keys.end(), [] (const PartNote& x, const PartNote& y) { return x.startSec < y.startSec; });
        const auto analysis = attacksAt (grid, low, mid);
        const std::vector<HeardPart> band { partWith (kit, true), { "BASS", 1, false, bass }, partWith (keys) };
        const auto scores = downbeatScores ({ &analysis }, grid, 3, band);
        ASSERT_EQ (scores.size(), 3u);
        EXPECT_EQ (std::max_element (scores.begin(), scores.end()) - scores.begin(), 0) << row.music;
        const int barOne = chooseBarOne ({ &analysis }, grid, 3, band);
        EXPECT_NEAR (grid.pulses[static_cast<size_t> (barOne)], one, 1.0e-9) << row.music;
    }
}
