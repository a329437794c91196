/*
 * Checks how time signatures become bars, from parsing text, through the ticks and beat groups of
 * one meter, to a map from beats and ticks to bar numbers. Most tests walk a table of inputs with
 * worked-out results. Later ones build a song with meter changes, run it through barsOf and
 * inspect the segments of the resulting map. Two units run through it all: beats are quarter notes
 * and a beat is 24 ticks, so a 4/4 bar is 96 ticks. Bars count from 1, and the tests share only
 * the small builders in the anonymous namespace.
 */
#include "ChartRhythm.h"

#include <gtest/gtest.h>

#include <random>

using namespace OstrelChart;
using namespace OstrelChart::Rhythm;

namespace
{
// Copies the group lengths into a std::vector so that EXPECT_EQ can compare them with a braced
// table row and print both lists on a mismatch. Group starts are dropped here, so tests that care
// about them sum the lengths themselves.
std::vector<int> lengthsOf (const Meter& m)
{
    std::vector<int> lengths;
    for (const auto& g : m.groups)
        lengths.push_back (g.length);
    return lengths;
}

// Keeps the changes in the order written, which matters because a later change for a bar replaces
// an earlier one.
BarMap mapOf (std::initializer_list<MeterChange> changes)
{
    juce::Array<MeterChange> list;
    for (const auto& c : changes)
        list.add (c);
    return BarMap (list);
}

// Stores the numbers unchecked, so a test can hand barsOf a signature such as 7/6 that parseMeter
// would refuse.
Song songIn (int num, int den)
{
    Song s;
    s.timeSigNum = num;
    s.timeSigDen = den;
    return s;
}
} // namespace

// Accepted text has a numerator from 1 to 32 and a denominator that is a power of two up to 32.
// Blanks around the numbers and a leading zero pass, but signs, extra parts and trailing letters
// do not.
TEST (Meters, ParseMeter)
{
    struct Row { const char* text; bool ok; int num = 0; int den = 0; };
    const Row rows[] = {
        { "7/8", true, 7, 8 }, { " 7 / 8 ", true, 7, 8 }, { "32/32", true, 32, 32 }, { "1/1", true, 1, 1 },
        { "12/16", true, 12, 16 }, { "04/4", true, 4, 4 },
        { "7/8/4", false }, { "0/4", false }, { "33/4", false }, { "3/3", false }, { "3/64", false },
        { "", false }, { "4", false }, { "/4", false }, { "4/", false }, { "123/4", false }, { "-3/4", false },
        { "+3/4", false }, { "3 4/4", false }, { "3/4x", false }, { "1000/4", false }, { "7/6", false },
    };

    for (const auto& r : rows)
    {
        // No row expects -7, so finding it afterwards proves that a failed parse leaves both
        // outputs untouched.
        int num = -7, den = -7;
        EXPECT_EQ (parseMeter (r.text, num, den), r.ok) << r.text;
        EXPECT_EQ (num, r.ok ? r.num : -7) << r.text;
        EXPECT_EQ (den, r.ok ? r.den : -7) << r.text;
    }
}

// A bar lasts num * 96 / den ticks: 7/8 gives 84, grouped 36 + 24 + 24. The split is the tick
// where the bar divides in two, as 5/4 does at 72 (3 + 2 beats), and 0 means no split. Compound is
// set for 6/8, 9/8 and 12/8, but not for 3/8, whose bar is one group of 36, nor for 6/16.
TEST (Meters, MeterFor)
{
    struct Row { int num, den, ticks; std::vector<int> groups; int split; bool compound; };
    const Row rows[] = {
        { 4, 4, 96, { 24, 24, 24, 24 }, 48, false },
        { 3, 4, 72, { 24, 24, 24 }, 0, false },
        { 2, 4, 48, { 24, 24 }, 0, false },
        { 5, 4, 120, { 24, 24, 24, 24, 24 }, 72, false },
        { 6, 4, 144, { 24, 24, 24, 24, 24, 24 }, 72, false },
        { 7, 4, 168, { 24, 24, 24, 24, 24, 24, 24 }, 96, false },
        { 2, 2, 96, { 24, 24, 24, 24 }, 48, false },
        { 6, 8, 72, { 36, 36 }, 36, true },
        { 9, 8, 108, { 36, 36, 36 }, 0, true },
        { 12, 8, 144, { 36, 36, 36, 36 }, 72, true },
        { 5, 8, 60, { 36, 24 }, 0, false },
        { 7, 8, 84, { 36, 24, 24 }, 0, false },
        { 11, 8, 132, { 36, 24, 24, 24, 24 }, 0, false },
        { 3, 8, 36, { 36 }, 0, false },
        { 2, 8, 24, { 24 }, 0, false },
        { 6, 16, 36, { 12, 12, 12 }, 0, false },
        { 0, 8, 48, { 24, 24 }, 0, false },         // a numerator of 0 counts as 4
        { 3, 0, 72, { 24, 24, 24 }, 0, false },      // a denominator of 0 counts as 4
        // Time signatures the system cannot write read as 4/4.
        { 1000, 4, 96, { 24, 24, 24, 24 }, 48, false },
        { 3, 64, 96, { 24, 24, 24, 24 }, 48, false },
        { 7, 6, 96, { 24, 24, 24, 24 }, 48, false },
    };

    for (const auto& r : rows)
    {
        const auto m = meterFor (r.num, r.den);
        const auto what = std::to_string (r.num) + "/" + std::to_string (r.den);
        EXPECT_EQ (m.ticks, r.ticks) << what;
        EXPECT_EQ (lengthsOf (m), r.groups) << what;
        EXPECT_EQ (m.split, r.split) << what;
        EXPECT_EQ (m.compound, r.compound) << what;
        // Simple is the exact opposite of compound, so uneven meters such as 7/8 count as simple
        // too.
        EXPECT_EQ (m.simple, ! r.compound) << what;
    }

    // A default Meter has the length and split of 4/4 but no groups, unlike meterFor (4, 4), which
    // fills in four. Code that walks the groups of a default Meter visits nothing.
    const Meter plain;
    EXPECT_EQ (plain.ticks, 96);
    EXPECT_EQ (plain.split, 48);
    EXPECT_TRUE (plain.groups.isEmpty());
}

TEST (Meters, EveryUsableMeterFillsItsBar)
{
    // 96 divides evenly by each of these denominators, so the tick counts are exact: 5/32 is 15
    // ticks.
    for (int den : { 1, 2, 4, 8, 16, 32 })
        for (int num = 1; num <= 32; ++num)
        {
            const auto m = meterFor (num, den);
            const auto what = std::to_string (num) + "/" + std::to_string (den);
            int at = 0;
            for (const auto& g : m.groups)
            {
                // The groups must join without gaps or overlaps, each starting at the sum of the
                // lengths before it.
                EXPECT_EQ (g.start, at) << what;
                EXPECT_GT (g.length, 0) << what;
                at += g.length;
            }
            EXPECT_EQ (at, num * 96 / den) << what;
            EXPECT_EQ (m.ticks, num * 96 / den) << what;
            EXPECT_DOUBLE_EQ (m.beats, m.ticks / 24.0) << what;
            EXPECT_TRUE (m.split >= 0 && m.split < m.ticks) << what;
        }
}

// Onsets are ticks within the bar, and they choose where the group of three eighths goes in an
// uneven meter. In 7/8, onsets at 24 and 60 give 24 + 36 + 24, while none, or only one at 0, puts
// the long group last. Order and duplicates don't matter. Even meters keep their groups whatever
// the onsets.
TEST (Meters, GroupedByOnsets)
{
    struct Row { int num, den; juce::Array<int> onsets; std::vector<int> groups; };
    const Row rows[] = {
        { 7, 8, {}, { 24, 24, 36 } },
        { 7, 8, { 0 }, { 24, 24, 36 } },
        { 7, 8, { 0, 36 }, { 36, 24, 24 } },
        { 7, 8, { 0, 36, 60 }, { 36, 24, 24 } },
        { 7, 8, { 0, 24, 60 }, { 24, 36, 24 } },
        { 7, 8, { 36, 36, 36, 0 }, { 36, 24, 24 } },
        { 5, 8, {}, { 24, 36 } },
        { 5, 8, { 0, 36 }, { 36, 24 } },
        { 6, 8, { 0, 24, 48 }, { 36, 36 } },
        { 12, 8, { 0, 24 }, { 36, 36, 36, 36 } },
        { 4, 4, { 0, 36 }, { 24, 24, 24, 24 } },
        { 3, 8, { 0 }, { 36 } },
    };

    for (const auto& r : rows)
    {
        const auto base = meterFor (r.num, r.den);
        const auto m = groupedBy (base, r.onsets);
        EXPECT_EQ (lengthsOf (m), r.groups) << r.num << "/" << r.den;
        // Regrouping only moves the borders inside the bar; its length and split stay those of the
        // base meter.
        EXPECT_EQ (m.ticks, base.ticks);
        EXPECT_EQ (m.split, base.split);
        int at = 0;
        for (const auto& g : m.groups)
        {
            EXPECT_EQ (g.start, at);
            at += g.length;
        }
    }
}

// A segment is a run of bars in one meter, holding its first bar and the beat where that bar
// starts. Even an empty map has one, 4/4 from bar 1, so a lookup always finds a segment.
TEST (Meters, BarMapSegments)
{
    const BarMap none;
    ASSERT_EQ (none.segs.size(), 1);
    EXPECT_EQ (none.segs[0].firstBar, 1);
    EXPECT_EQ (none.segs[0].startBeat, 0.0);
    EXPECT_EQ (none.segs[0].num, 4);

    // A change to the meter already in force shows no new time signature; bad changes are ignored.
    const auto repeated = mapOf ({ { 1, 3, 4 }, { 5, 3, 4 }, { 0, 6, 8 }, { 6, -1, 4 }, { 9, 6, 8 } });
    ASSERT_EQ (repeated.segs.size(), 2);
    EXPECT_EQ (repeated.segs[1].firstBar, 9);
    EXPECT_DOUBLE_EQ (repeated.segs[1].startBeat, 8 * 3.0);
    // Bar 9 starts at beat 24 and a 6/8 bar lasts 72 ticks, or 3 beats, so bar 10 starts at 27.
    EXPECT_DOUBLE_EQ (repeated.startOf (10), 24.0 + 3.0);
    EXPECT_EQ (repeated.segOf (-3).firstBar, 1);

    // A later change for the same bar replaces the earlier one; bar 1 defaults to 4/4.
    const auto replaced = mapOf ({ { 3, 3, 4 }, { 3, 5, 4 } });
    ASSERT_EQ (replaced.segs.size(), 2);
    EXPECT_EQ (replaced.segs[1].num, 5);
    EXPECT_DOUBLE_EQ (replaced.segs[1].startBeat, 8.0);
}

TEST (Meters, BarOfBeatAndTick)
{
    const auto map = mapOf ({ { 1, 4, 4 }, { 4, 3, 4 } });

    struct Row { double beat; int bar; };
    const Row rows[] = { { 0.0, 1 }, { 3.94, 1 }, { 3.96, 2 }, { 11.9, 3 }, { 11.99, 4 }, { 14.9, 4 },
                         { 15.0, 5 }, { -10.0, 1 } };
    for (const auto& r : rows)
        EXPECT_EQ (map.barOf (r.beat), r.bar) << r.beat;

    int inBar = -1;
    // Bar 4 starts at beat 12, which is tick 288, so tick 300 lies 12 ticks into it. Ticks get no
    // tolerance: 287 is only about 0.04 beats short of the line, yet it stays in bar 3 as its last
    // tick, 95.
    EXPECT_EQ (map.barOfTick (300, &inBar), 4);
    EXPECT_EQ (inBar, 12);
    EXPECT_EQ (map.barOfTick (287, &inBar), 3);
    EXPECT_EQ (inBar, 95);
    EXPECT_EQ (map.barOfTick (288 + 72, &inBar), 5);
    EXPECT_EQ (inBar, 0);
}

TEST (Meters, BarsOfSong)
{
    // A change inside a bar ends that bar there: in 4/4 a 3/4 at beat 10 makes bar 3 a 2/4 bar and
    // starts bar 4 on beat 10, where the file's own bar line is.
    Song song;
    song.meters.add ({ 10.0, 3, 4 });
    auto map = barsOf (song, {});
    ASSERT_EQ (map.segs.size(), 3);
    EXPECT_EQ (map.segs[1].firstBar, 3);
    EXPECT_EQ (map.segs[1].num, 2);
    EXPECT_EQ (map.segs[1].den, 4);
    EXPECT_EQ (map.segs[2].firstBar, 4);
    EXPECT_DOUBLE_EQ (map.segs[2].startBeat, 10.0);
    EXPECT_DOUBLE_EQ (map.startOf (5), 13.0);

    // On a bar line the change starts that bar; within 0.05 beats counts as on it.
    song.meters.clearQuick();
    song.meters.add ({ 16.02, 6, 8 });
    map = barsOf (song, {});
    ASSERT_EQ (map.segs.size(), 2);
    EXPECT_EQ (map.segs[1].firstBar, 5);

    // A typed meter wins over the song's change on the same bar; bad texts and bars are skipped.
    Meta meta;
    meta.meters[5] = "5/4";
    meta.meters[0] = "3/4";
    meta.meters[7] = "seven";
    meta.meters[9] = " 4 / 4 ";
    map = barsOf (song, meta);
    ASSERT_EQ (map.segs.size(), 3);
    EXPECT_EQ (map.segs[1].num, 5);
    EXPECT_EQ (map.segs[1].den, 4);
    EXPECT_EQ (map.segs[2].firstBar, 9);
    // Bars 5 to 8 are four bars of 5/4, so bar 9 starts 20 beats after beat 16.
    EXPECT_DOUBLE_EQ (map.segs[2].startBeat, 16.0 + 4 * 5.0);

    // No usable time signature reads as 4/4; an unusable meter change is a change to 4/4.
    for (auto sig : { std::make_pair (0, 0), std::make_pair (7, 6), std::make_pair (1000, 4), std::make_pair (3, 64) })
    {
        const auto plain = barsOf (songIn (sig.first, sig.second), {});
        ASSERT_EQ (plain.segs.size(), 1);
        EXPECT_EQ (plain.segs[0].num, 4);
        EXPECT_EQ (plain.segs[0].den, 4);
    }

    Song hostile = songIn (3, 4);
    hostile.meters.add ({ 3.0, 3, 64 });
    map = barsOf (hostile, {});
    ASSERT_EQ (map.segs.size(), 2);
    EXPECT_EQ (map.segs[1].firstBar, 2);
    EXPECT_EQ (map.segs[1].meter.ticks, 96);
}

// Compares barsOf with a slow but plain reference on random songs. The changes are not sorted by
// beat, so a change may land before ones already placed, and its bar depends on the list order.
TEST (Meters, BarsOfPlacesEachChangeWithTheChangesBeforeIt)
{
    // The reference: rebuild the bar map from the changes so far for every song meter change.
    auto reference = [] (const Song& song)
    {
        juce::Array<MeterChange> changes;
        changes.add ({ 1, song.timeSigNum, song.timeSigDen });
        for (const auto& m : song.meters)
        {
            // Built anew on each pass because the changes added so far move the bar lines that the
            // next beat is measured against.
            const BarMap map (changes);
            const int d = map.barOf (m.beat);
            const double into = m.beat - map.startOf (d);
            if (std::abs (into) < 0.05)
            {
                changes.add ({ d, m.num, m.den });
                continue;
            }
            const auto& inForce = map.segOf (d);
            if (m.num != inForce.num || m.den != inForce.den)
            {
                // The beats here are whole eighths: a whole number of quarters is n/4, else n/8.
                const bool quarters = std::abs (into - std::round (into)) < 1.0e-9;
                // The bar is cut to the beats before the change: 2 beats in make it 2/4, and 2.5
                // make it 5/8.
                changes.add ({ d, (int) std::lround (quarters ? into : into * 2), quarters ? 4 : 8 });
            }
            changes.add ({ d + 1, m.num, m.den });
        }
        return BarMap (changes);
    };

    // The fixed seed gives the same songs on each run, so a reported round can be repeated.
    std::mt19937 random (7);
    const std::pair<int, int> sigs[] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 }, { 5, 4 }, { 2, 2 } };

    for (int round = 0; round < 200; ++round)
    {
        Song song;
        const auto& first = sigs[random() % 6];
        song.timeSigNum = first.first;
        song.timeSigDen = first.second;
        const int count = 1 + (int) (random() % 8);
        for (int i = 0; i < count; ++i)
        {
            const auto& sig = sigs[random() % 6];
            // Beats are multiples of 0.5 from 0 to 99.5, which the reference needs to write a cut
            // bar in whole eighths.
            song.meters.add ({ (random() % 200) * 0.5, sig.first, sig.second });
        }

        const auto expected = reference (song);
        const auto actual = barsOf (song, {});
        ASSERT_EQ (actual.segs.size(), expected.segs.size()) << "round " << round;
        for (int i = 0; i < expected.segs.size(); ++i)
        {
            EXPECT_EQ (actual.segs[i].firstBar, expected.segs[i].firstBar) << "round " << round;
            EXPECT_DOUBLE_EQ (actual.segs[i].startBeat, expected.segs[i].startBeat) << "round " << round;
            EXPECT_EQ (actual.segs[i].num, expected.segs[i].num) << "round " << round;
        }
    }
}

// Feeds in far-off, non-finite and very many changes to check that bar numbers stay within
// kMaxBars.
TEST (Meters, AbsurdSongsStayBounded)
{
    Song song;
    song.meters.add ({ 1.0e9, 3, 4 });
    song.meters.add ({ std::numeric_limits<double>::quiet_NaN(), 3, 4 });
    song.meters.add ({ std::numeric_limits<double>::infinity(), 3, 4 });
    for (int i = 0; i < 50000; ++i)
        song.meters.add ({ i * 3.5, i % 2 == 0 ? 3 : 4, 4 });

    Meta meta;
    meta.meters[2000000000] = "5/4";

    const auto map = barsOf (song, meta);
    // Only the meter typed at bar 2000000000 may lie beyond the limit, since its bar number is
    // given outright and not worked out from a beat.
    for (const auto& seg : map.segs)
        EXPECT_TRUE (seg.firstBar <= kMaxBars || seg.firstBar == 2000000000);

    EXPECT_LE (map.barOf (1.0e9), kMaxBars + 1);

    // Changes in reverse order each land before the last one seen.
    Song reversed;
    for (int i = 9000; i > 0; --i)
        reversed.meters.add ({ i * 3.0, i % 2 == 0 ? 3 : 5, 4 });
    const auto reversedMap = barsOf (reversed, {});
    EXPECT_GT (reversedMap.segs.size(), 1);
    // First bars must strictly rise, so the segments are sorted and no bar has two, although the
    // changes came in from last to first.
    for (int i = 1; i < reversedMap.segs.size(); ++i)
        EXPECT_GT (reversedMap.segs[i].firstBar, reversedMap.segs[i - 1].firstBar);
    EXPECT_GE (map.barOf (-1.0e12), 1);
    // Comparisons with NaN are false, so a plain range check can let it through; the lookup must
    // still give a real bar number.
    EXPECT_GE (map.barOf (std::numeric_limits<double>::quiet_NaN()), 1);
}
