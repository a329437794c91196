#include "ChartRhythm.h"

#include <gtest/gtest.h>

using namespace OstrelChart;
using namespace OstrelChart::Rhythm;

namespace
{
Played played (double start, double length, int pitch = 60, int velocity = 100, bool grace = false)
{
    Played p;
    p.start = start;
    p.length = length;
    p.pitch = pitch;
    p.velocity = velocity;
    p.grace = grace;
    return p;
}

GridInfo gridOf (int grid, bool triplets = false)
{
    GridInfo info;
    info.grid = grid;
    info.triplets = triplets;
    return info;
}

const VoiceFunction oneVoice = [] (int) { return 0; };
const HeadFunction plainHead = [] (const Quantised& q)
{
    Head h;
    h.pitch = q.pitch;
    return h;
};

EventsByBar file (const juce::Array<Played>& notes, int grid, bool legato, bool tieAcross, int bars = 8,
                  const BarMap& map = BarMap())
{
    return eventsByBar (notes, bars, map, gridOf (grid), oneVoice, plainHead, legato, tieAcross);
}

const juce::Array<Event>& voiceOf (const EventsByBar& events, int bar)
{
    static const juce::Array<Event> none;
    const auto b = events.bars.find (bar);
    if (b == events.bars.end()) return none;
    const auto v = b->second.voices.find (0);
    return v == b->second.voices.end() ? none : v->second;
}

juce::Array<int> pitchesOf (const juce::Array<Played>& notes)
{
    juce::Array<int> pitches;
    for (const auto& n : notes)
        pitches.add (n.pitch);
    return pitches;
}
} // namespace

TEST (Quantise, SnapsToTheGrid)
{
    struct Case { const char* name; double start; int grid; bool triplets; int tick; };
    const Case cases[] = {
        { "a sixteenth", 1.27, 16, false, 30 },
        { "an eighth grid rounds to the nearer eighth", 1.3, 8, false, 36 },
        { "a thirty-second", 0.13, 32, false, 3 },
        { "a triplet candidate nearer than the eighth", 0.34, 8, true, 8 },
        { "the eighth when the triplet is farther", 0.49, 8, true, 12 },
        { "no triplets without the feel", 0.34, 8, false, 12 },
    };

    for (const auto& c : cases)
    {
        const auto q = quantise ({ played (c.start, 0.25) }, gridOf (c.grid, c.triplets), false);
        ASSERT_EQ (q.size(), 1) << c.name;
        EXPECT_EQ (q[0].start, c.tick) << c.name;
    }
}

TEST (Quantise, LengthsMergesAndLegato)
{
    // Off the straight grid a note lasts at least one triplet eighth.
    auto q = quantise ({ played (1.0 / 3, 0.01) }, gridOf (16, true), false);
    EXPECT_EQ (q[0].length, 8);

    // Two notes of one pitch on one tick become one, with the longer length.
    q = quantise ({ played (1.0, 0.5), played (1.02, 1.0), played (1.0, 0.5, 64) }, gridOf (16), false);
    ASSERT_EQ (q.size(), 2);
    EXPECT_EQ (q[0].pitch, 60);
    EXPECT_EQ (q[0].length, 24);
    EXPECT_EQ (q[1].pitch, 64);

    // Staccato quarters keep their length; held ones reach the next onset; the last keeps its own.
    const auto staccato = quantise ({ played (0, 0.2), played (1, 0.2), played (2, 0.2) }, gridOf (16), true);
    EXPECT_EQ (staccato[0].length, 6);
    EXPECT_EQ (staccato[2].length, 6);
    const auto held = quantise ({ played (0, 0.6), played (1, 0.6), played (2, 0.6) }, gridOf (16), true);
    EXPECT_EQ (held[0].length, 24);
    EXPECT_EQ (held[1].length, 24);
    EXPECT_EQ (held[2].length, 12);
}

TEST (Quantise, SwungNotesAreWrittenStraight)
{
    juce::Array<Played> notes;
    for (int beat = 0; beat < 8; ++beat)
    {
        notes.add (played (beat, 0.5));
        notes.add (played (beat + 0.62, 0.3));
    }

    const auto info = analyseGrid (notes, 0, nullptr);
    ASSERT_TRUE (info.fromSwing);
    const auto events = eventsByBar (notes, 2, BarMap(), info, oneVoice, plainHead, true, true);

    const auto& bar = voiceOf (events, 1);
    ASSERT_EQ (bar.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (bar[i].start, i * 12);
        EXPECT_EQ (bar[i].length, 12);
    }

    const auto glyphs = writeVoice (bar, events.meter, { false, 0, false, info.grid });
    ASSERT_EQ (glyphs.size(), 8);
    for (const auto& g : glyphs)
        EXPECT_EQ (g.value, 8);
}

TEST (Quantise, FilesNotesByBar)
{
    // A note a hair before the bar line lands on the next bar's first tick.
    auto events = file ({ played (3.98, 0.25) }, 16, false, false);
    EXPECT_TRUE (voiceOf (events, 1).isEmpty());
    ASSERT_EQ (voiceOf (events, 2).size(), 1);
    EXPECT_EQ (voiceOf (events, 2)[0].start, 0);

    // One 0.1 beat before the bar line stays in its bar, on the last thirty-second.
    events = file ({ played (3.9, 0.1) }, 32, false, false);
    ASSERT_EQ (voiceOf (events, 1).size(), 1);
    EXPECT_EQ (voiceOf (events, 1)[0].start, 93);
    EXPECT_TRUE (voiceOf (events, 2).isEmpty());

    // A downbeat played 0.1 beat early snaps onto the bar line: it is the next bar's first note.
    events = file ({ played (3.9, 0.5) }, 16, false, false);
    EXPECT_TRUE (voiceOf (events, 1).isEmpty());
    ASSERT_EQ (voiceOf (events, 2).size(), 1);
    EXPECT_EQ (voiceOf (events, 2)[0].start, 0);

    // A chord is one event; the event is as long as its longest head.
    events = file ({ played (1, 1, 60), played (1, 2, 64) }, 16, false, false);
    ASSERT_EQ (voiceOf (events, 1).size(), 1);
    EXPECT_EQ (voiceOf (events, 1)[0].heads.size(), 2);
    EXPECT_EQ (voiceOf (events, 1)[0].length, 48);

    // Meter changes: bar 2 in 3/4 starts at beat 4.
    const BarMap map (juce::Array<MeterChange> { MeterChange { 1, 4, 4 }, MeterChange { 2, 3, 4 } });
    events = file ({ played (4.5, 0.5), played (7.0, 0.5) }, 16, false, false, 8, map);
    ASSERT_EQ (voiceOf (events, 2).size(), 1);
    EXPECT_EQ (voiceOf (events, 2)[0].start, 12);
    ASSERT_EQ (voiceOf (events, 3).size(), 1);
    EXPECT_EQ (voiceOf (events, 3)[0].start, 0);

    // Notes past the last bar are left out.
    EXPECT_TRUE (file ({ played (40, 1) }, 16, false, false, 2).bars.empty());
}

TEST (Quantise, NotesBeforeTheFirstBeatLieInNoBar)
{
    // Pickups before beat 0 are dropped; a downbeat played a hair early is still beat 1.
    struct Row
    {
        const char* name;
        juce::Array<Played> notes;
        juce::Array<int> barOnePitchesAtZero;
        int barOneEvents;
    };
    const Row rows[] = {
        { "bass pickup an eighth early", { played (-0.5, 0.5, 45), played (0, 1, 33), played (1, 1, 40) }, { 33 }, 2 },
        { "drum pickup of two sixteenths", { played (-0.5, 0.25, 38), played (-0.25, 0.25, 38), played (0, 0.25, 36) }, { 36 }, 1 },
        { "a whole pickup bar", { played (-4, 1, 50), played (-1, 1, 52), played (0, 4, 53) }, { 53 }, 1 },
        { "downbeat 0.03 early", { played (-0.03, 1, 40), played (2, 1, 43) }, { 40 }, 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto events = file (row.notes, 16, false, false);
        const auto& bar = voiceOf (events, 1);
        ASSERT_EQ (bar.size(), row.barOneEvents);
        EXPECT_EQ (bar[0].start, 0);
        juce::Array<int> pitches;
        for (const auto& h : bar[0].heads)
            pitches.add (h.pitch);
        EXPECT_EQ (pitches, row.barOnePitchesAtZero);
    }
}

TEST (Quantise, SplitsNotesAtBarLines)
{
    // A whole note from the half bar: two halves tied over the bar line.
    auto events = file ({ played (2, 4) }, 16, false, true);
    ASSERT_EQ (voiceOf (events, 1).size(), 1);
    const auto first = voiceOf (events, 1)[0];
    EXPECT_EQ (first.start, 48);
    EXPECT_EQ (first.length, 48);
    EXPECT_TRUE (first.tieOut);
    EXPECT_FALSE (first.tiedIn);
    ASSERT_EQ (voiceOf (events, 2).size(), 1);
    const auto second = voiceOf (events, 2)[0];
    EXPECT_EQ (second.start, 0);
    EXPECT_EQ (second.length, 48);
    EXPECT_TRUE (second.tiedIn);
    EXPECT_FALSE (second.tieOut);

    // Written out, the tie pairs up across the bar line.
    const auto bar1 = writeVoice (voiceOf (events, 1), events.meter, {});
    const auto bar2 = writeVoice (voiceOf (events, 2), events.meter, {});
    EXPECT_TRUE (bar1.getLast().tieToNext);
    EXPECT_TRUE (bar2.getFirst().tiedFromPrev);

    // Over three bar lines: every middle bar is one tied whole note.
    events = file ({ played (2, 10) }, 16, false, true);
    EXPECT_TRUE (voiceOf (events, 2)[0].tiedIn && voiceOf (events, 2)[0].tieOut);
    EXPECT_EQ (voiceOf (events, 2)[0].length, 96);
    EXPECT_TRUE (voiceOf (events, 3)[0].tiedIn);
    EXPECT_FALSE (voiceOf (events, 3)[0].tieOut);

    // Without ties (drums) the note is cut at the bar line.
    events = file ({ played (2, 4) }, 16, false, false);
    EXPECT_EQ (voiceOf (events, 1)[0].length, 48);
    EXPECT_FALSE (voiceOf (events, 1)[0].tieOut);
    EXPECT_TRUE (voiceOf (events, 2).isEmpty());

    // A note that reaches past the last bar is cut there and ties into nothing.
    events = file ({ played (2, 4) }, 16, false, true, 1);
    EXPECT_FALSE (voiceOf (events, 1)[0].tieOut);
    EXPECT_EQ (events.bars.count (2), 0u);
}

TEST (Quantise, HandEditsReplaceTheirBars)
{
    Meta meta;
    meta.edits[bassPart][2] = { EditNote { 1.0, 0.0, 40, 90, false }, EditNote { 0.0, 2.0, 43, 80, false } };
    meta.edits[bassPart][3] = {};

    const juce::Array<Played> notes { played (0.5, 1, 50), played (3.97, 1, 51), played (4.5, 1, 52),
                                      played (9.0, 1, 53), played (12.0, 1, 54) };
    const auto edited = withEdits (notes, meta, bassPart, BarMap(), 2);

    // Bar 1 keeps its note; 3.97 belongs to bar 2 and goes with it; bar 3 is emptied; bar 4 stays.
    EXPECT_EQ (pitchesOf (edited), juce::Array<int> ({ 50, 45, 42, 54 }));
    EXPECT_EQ (edited[1].start, 4.0);
    EXPECT_EQ (edited[1].length, 2.0);
    EXPECT_EQ (edited[2].start, 5.0);
    EXPECT_EQ (edited[2].length, 0.25);
    EXPECT_EQ (edited[2].velocity, 90);

    // Other kinds are untouched.
    EXPECT_EQ (pitchesOf (withEdits (notes, meta, melodyPart, BarMap(), 0)), pitchesOf (notes));

    // The emptied bar stays empty when filed.
    const auto events = file (edited, 16, true, true);
    EXPECT_TRUE (voiceOf (events, 3).isEmpty());
}

TEST (Quantise, GraceNotes)
{
    const GridInfo info = gridOf (16);

    // A flam: a soft hit just before a louder snare becomes its grace note.
    auto notes = attachGraces ({ played (0.9, 0.1, 38, 60), played (1.0, 0.2, 38, 110) }, info, 0.14);
    ASSERT_EQ (notes.size(), 1);
    EXPECT_EQ (notes[0].start, 1.0);
    ASSERT_EQ (notes[0].graces.size(), 1);
    EXPECT_EQ (notes[0].graces[0].pitch, 38);
    EXPECT_EQ (notes[0].graces[0].velocity, 60);

    // On a grid of 32 the two hits stay.
    EXPECT_EQ (attachGraces ({ played (0.9, 0.1, 38, 60), played (1.0, 0.2, 38, 110) }, gridOf (32), 0.14).size(), 2);

    // A hit on a sixteenth before an equally loud one stays a hit; too far away, too.
    EXPECT_EQ (attachGraces ({ played (0.75, 0.1, 38, 100), played (0.85, 0.2, 38, 100) }, info, 0.14).size(), 2);
    EXPECT_EQ (attachGraces ({ played (0.8, 0.1, 38, 60), played (1.0, 0.2, 38, 110) }, info, 0.14).size(), 2);

    // A drag: three hits each louder than the last collect on the last, earliest first.
    notes = attachGraces ({ played (0.9, 0.05, 38, 50), played (0.95, 0.05, 40, 70), played (1.0, 0.2, 38, 110) }, info, 0.14);
    ASSERT_EQ (notes.size(), 1);
    ASSERT_EQ (notes[0].graces.size(), 2);
    EXPECT_EQ (notes[0].graces[0].velocity, 50);
    EXPECT_EQ (notes[0].graces[1].velocity, 70);

    // Only the notes a rule allows become graces; a note marked as grace ignores the rule.
    const GraceRule samePitch = [] (int grace, int main) { return grace == main; };
    EXPECT_EQ (attachGraces ({ played (0.9, 0.1, 42, 60), played (1.0, 0.2, 38, 110) }, info, 0.14, samePitch).size(), 2);
    EXPECT_EQ (attachGraces ({ played (0.9, 0.1, 38, 60), played (1.0, 0.2, 38, 110) }, info, 0.14, samePitch).size(), 1);
    EXPECT_EQ (attachGraces ({ played (0.9, 0.1, 42, 60, true), played (1.0, 0.2, 38, 110) }, info, 0.14, samePitch).size(), 1);

    // A note marked as grace leads into the next onset, however loud.
    notes = attachGraces ({ played (0.75, 0.1, 38, 120, true), played (0.8, 0.2, 45, 40) }, info, 0.14);
    ASSERT_EQ (notes.size(), 1);
    EXPECT_EQ (notes[0].pitch, 45);
}
