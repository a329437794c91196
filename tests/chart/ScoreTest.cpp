// A band's song in every chart kind, and the music director's score braced from its parts.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

#include <limits>

using namespace BuildTestSongs;

namespace
{
// A chart holding only one staff's bars, to compare staves through the dump.
Chart staffOf (const juce::Array<Bar>& bars, const juce::Array<NoteBar>& noteBars, const juce::Array<DrumBar>& drumBars)
{
    // The header, shift and feel stay at their defaults, so two dumps can differ only in the bars
    // copied here.
    Chart c;
    c.bars = bars;
    c.noteBars = noteBars;
    c.drumBars = drumBars;
    return c;
}
} // namespace

TEST (Score, AFourPartSongGivesAllEightCharts)
{
    const auto song = bandSong();
    struct Case
    {
        Type kind;
        const char* source;
    };
    const Case cases[] = {
        { roadMap, "" },       { chordChart, "KEYS" }, { nashville, "KEYS" },   { drumChart, "DRUMS" },
        { bassPart, "BASS" },  { melodyPart, "LEAD" }, { sampleChop, "KEYS" },  { mdScore, "3 parts" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (typeKey (c.kind));
        // Part -1 leaves the choice to buildChart, so the source check below also pins which part
        // each kind picks.
        const auto chart = buildChart (song, c.kind, -1, {});
        EXPECT_EQ (chart.type, c.kind);
        EXPECT_EQ (chart.notice, "");
        EXPECT_EQ (chart.header.source, c.source);
        EXPECT_EQ (chart.header.bars, 4);
        EXPECT_EQ (chart.header.key, "A minor");

        const bool chords = c.kind == chordChart || c.kind == nashville || c.kind == roadMap;
        EXPECT_EQ (chart.bars.size(), chords ? 4 : 0);
        EXPECT_EQ (chart.drumBars.size(), c.kind == drumChart ? 4 : 0);
        EXPECT_EQ (chart.noteBars.size(), c.kind == bassPart || c.kind == melodyPart ? 4 : 0);
        EXPECT_EQ (chart.chops.isEmpty(), c.kind != sampleChop);
        EXPECT_EQ (chart.parts.size(), c.kind == mdScore ? 3 : 0);
        // The bass is written an octave above its sounding pitch, so it has a shift of 12 even
        // with no transposition.
        EXPECT_EQ (chart.shift, c.kind == bassPart ? 12 : 0);
    }

    // The road map sums bar 2 up as F, where the staff parts spell out F/A and then F.
    EXPECT_EQ (buildChart (song, roadMap, -1, {}).sections[0].chords, "Am   F   C   G");
}

TEST (Score, OneStaffPerPartInOrderEachAsItsOwnChartWritesIt)
{
    // The tracks in another order than the score's.
    const auto band = bandSong();
    // The order becomes LEAD, DRUMS, KEYS, BASS, so a score that merely followed the track order
    // would fail the name checks below.
    Song song;
    song.title = band.title;
    for (int i : { 3, 0, 2, 1 })
        song.tracks.add (band.tracks[i]);

    // Each setting has its own check: the transposition takes A minor to C minor, the horn must
    // not move the score's key any further, and the joined stems must reach the drum staff.
    Meta meta;
    meta.transpose = 3;
    meta.horn = "eb";
    meta.drumStems = "joined";
    // Edits are keyed by chart kind and then by bar counted from 1, so this one comes back as
    // bass[1]. Its pitch is the sounding one before transposition.
    meta.edits[bassPart][2] = { EditNote { 0.0, 4.0, 41, 100, false } };

    const auto score = buildChart (song, mdScore, -1, meta);
    EXPECT_EQ (score.notice, "");
    EXPECT_EQ (score.header.source, "3 parts");
    EXPECT_EQ (score.header.key, "C minor");
    // The transposition shows in the key and the notes, not in a shift on the score as a whole.
    EXPECT_EQ (score.shift, 0);
    ASSERT_EQ (score.parts.size(), 3);

    const struct
    {
        const char* name;
        Type kind;
    } order[] = { { "KEYS", chordChart }, { "BASS", bassPart }, { "DRUMS", drumChart } };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (order[i].name);
        const auto& part = score.parts.getReference (i);
        EXPECT_EQ (part.name, order[i].name);
        EXPECT_EQ (part.type, order[i].kind);

        // Only the part's own kind of bars, and exactly the bars of that chart.
        EXPECT_EQ (part.bars.isEmpty(), part.type != chordChart);
        EXPECT_EQ (part.noteBars.isEmpty(), part.type != bassPart);
        EXPECT_EQ (part.drumBars.isEmpty(), part.type != drumChart);

        // Built from the same song and meta, so a setting lost on the way into the score shows up
        // as a difference between the dumps.
        const auto own = buildChart (song, part.type, -1, meta);
        EXPECT_EQ (dumpChart (staffOf (part.bars, part.noteBars, part.drumBars)),
                   dumpChart (staffOf (own.bars, own.noteBars, own.drumBars)));
    }

    // The bass staff carries the transposed part, an octave up, with the edited bar at its pitch.
    const auto& bass = score.parts.getReference (1).noteBars;
    ASSERT_EQ (bass.size(), 4);
    // The band's first bass note sounds at 33, so it is written at 48.
    EXPECT_EQ (bass[0].notes[0].pitch, 33 + 3 + 12);
    // The edited 41 gets the same two moves as a played note and lands on 56.
    EXPECT_EQ (bass[1].notes[0].pitch, 41 + 3 + 12);
    // Its chords are the keys': F over the bass's held A, then F, three semitones up.
    ASSERT_EQ (bass[1].chords.size(), 2);
    // The edit replaced the held A with an F for the whole bar, yet the slash chord stays: the
    // symbols follow the song's notes, not the edited staff.
    EXPECT_EQ (bass[1].chords[0].root + bass[1].chords[0].quality, "Ab/C");
    EXPECT_EQ (bass[1].chords[1].root + bass[1].chords[1].quality, "Ab");
    EXPECT_TRUE (score.parts.getReference (2).drumBars[0].joined);
}

TEST (Score, NotesThatAreNotNumbersNeverBreakAChart)
{
    auto song = bandSong();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i)
    {
        auto& notes = song.tracks.getReference (i).notes;
        // Three broken shapes go on each track: no usable start, a valid start that never ends,
        // and neither value finite. NaN makes every ordered comparison false, so a plain range
        // check can let it through.
        notes.add (note (i == 0 ? 36 : 50, nan, 1.0));
        notes.add (note (i == 0 ? 38 : 52, 2.0, inf));
        notes.add (note (i == 0 ? 42 : 55, -inf, nan));
    }

    // The cast reaches each kind as long as the enumerators run from 0 without gaps.
    for (int kind = 0; kind < kTypeCount; ++kind)
    {
        const auto chart = buildChart (song, (Type) kind, -1, {});
        EXPECT_GE (chart.header.bars, 1) << kind;
        // A note of infinite length must not stretch the chart beyond kMaxBars.
        EXPECT_LE (chart.drumBars.size(), kMaxBars);
        EXPECT_LE (chart.noteBars.size(), kMaxBars);
    }
}
