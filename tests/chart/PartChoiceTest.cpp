/*
 * Builds small songs by hand and checks which track suggestPart picks for each chart kind, and
 * which parts count as broken chords. Answers are track indexes, with -1 for no suitable part, so
 * the order in which tracks are added is part of each expectation. The local builders give
 * contrasting material: piano has stacked chords, line has short single notes, and pad has long
 * held ones. Most cases put a candidate beside a rival that would win if the rule under test were
 * missing.
 */
#include "ChartTheory.h"
#include "SongFixtures.h"

#include <gtest/gtest.h>

using namespace OstrelChart;
using namespace ChartFixtures;

namespace
{
// Kept by hand, so a new kind is left out of the empty-song checks until it is added here.
const Type kAllKinds[] = { roadMap, chordChart, nashville, drumChart, bassPart, melodyPart, sampleChop, mdScore };

SongPart piano()
{
    return chords ("PIANO", { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } });
}

// Eight notes, each ending as the next begins, cycling through three pitches two semitones apart:
// from 33 they run 33, 35, 37, 33 and so on. At half a beat each, none is long enough to look like
// a chop.
SongPart line (const char* name, int from)
{
    SongPart p;
    p.name = name;
    for (int i = 0; i < 8; ++i)
        p.notes.add ({ from + (i % 3) * 2, 100, i * 0.5, 0.5 });
    return p;
}

// Back-to-back notes of four beats, above the 3.5 beats that count as long for a sample chop.
SongPart pad (int notes)
{
    SongPart p;
    p.name = "PAD";
    for (int i = 0; i < notes; ++i)
        p.notes.add ({ 60, 100, i * 4.0, 4.0 });
    return p;
}
} // namespace

TEST (PartChoice, NothingToChooseFrom)
{
    Song empty;
    Song silent;
    silent.tracks.add (part ("KEYS", {}));
    // A part without notes is no candidate, even for the drum chart when it is set up as drums.
    silent.tracks.add (part ("DRUMS", {}, true));

    for (auto kind : kAllKinds)
    {
        EXPECT_EQ (suggestPart (empty, kind), -1);
        EXPECT_EQ (suggestPart (silent, kind), -1);
    }
}

TEST (PartChoice, PicksByKind)
{
    Song song;
    // The part helper takes pitch, start and length, without the velocity that stands second in
    // the notes the local builders add.
    song.tracks.add (part ("DRUMS", { { 36, 0, 0.25 }, { 38, 1, 0.25 }, { 81, 2, 0.25 } }, true)); // 0
    song.tracks.add (piano());                                                                    // 1
    song.tracks.add (line ("Bass", 33));                                                          // 2
    song.tracks.add (line ("Synth", 72));                                                         // 3

    EXPECT_EQ (suggestPart (song, drumChart), 0);
    EXPECT_EQ (suggestPart (song, chordChart), 1);
    EXPECT_EQ (suggestPart (song, nashville), 1);
    // Bass goes to the lowest pitched part and melody to the highest one here, since no name in
    // this song marks a melody.
    EXPECT_EQ (suggestPart (song, bassPart), 2);
    EXPECT_EQ (suggestPart (song, melodyPart), 3);
    EXPECT_EQ (suggestPart (song, sampleChop), 1);    // held chords read as phrases
    // These two kinds get no part even though the song has plenty of candidates.
    EXPECT_EQ (suggestPart (song, roadMap), -1);
    EXPECT_EQ (suggestPart (song, mdScore), -1);
}

TEST (PartChoice, MelodyNeedsALineApartFromTheBass)
{
    Song pianoOnly;
    pianoOnly.tracks.add (piano());
    EXPECT_EQ (suggestPart (pianoOnly, chordChart), 0);
    EXPECT_EQ (suggestPart (pianoOnly, nashville), 0);
    EXPECT_EQ (suggestPart (pianoOnly, bassPart), 0);
    // The only part is already the lowest, so it serves as the bass and is not offered again as
    // the melody. The same holds for a single-note line on its own, below.
    EXPECT_EQ (suggestPart (pianoOnly, melodyPart), -1);

    Song solo;
    solo.tracks.add (line ("Solo", 70));
    EXPECT_EQ (suggestPart (solo, melodyPart), -1);
}

TEST (PartChoice, MelodyByName)
{
    struct Row { const char* name; bool matches; };
    // Names match by whole word and in any case: "Lead Vox 2" counts but "Leader" does not, and
    // "alto sax" counts but "saxophone" does not.
    const Row rows[] = {
        { "Lead Vox 2", true }, { "Leader", false }, { "TOPLINE", true }, { "top line", true },
        { "Vocal", true }, { "vocals", true }, { "Horns", true }, { "alto sax", true },
        { "saxophone", false }, { "Strings", true }, { "Tpt 1", true }, { "Bass", false },
    };

    for (const auto& r : rows)
    {
        Song song;
        song.tracks.add (line ("Bass", 33));
        song.tracks.add (line ("High", 84));
        // At 60 this part is neither the lowest nor the highest, so only its name can win it the
        // melody. Without a match the choice falls to "High", index 1.
        song.tracks.add (line (r.name, 60));
        EXPECT_EQ (suggestPart (song, melodyPart), r.matches ? 2 : 1) << r.name;
    }
}

TEST (PartChoice, BassAndChopPicks)
{
    Song tie;
    // Both parts have the same pitches, so the earlier track wins the tie.
    tie.tracks.add (line ("One", 60));
    tie.tracks.add (line ("Two", 60));
    EXPECT_EQ (suggestPart (tie, bassPart), 0);

    Song withPad;
    withPad.tracks.add (line ("Lead", 70));
    // Six notes against eight: the pad wins by its long notes although the other part is busier.
    withPad.tracks.add (pad (6));
    EXPECT_EQ (suggestPart (withPad, sampleChop), 1);

    Song longPad;
    // Grows to 38 notes, so it stays busier than the 25 pads and is the fallback.
    auto busy = line ("Lead", 70);
    for (int i = 0; i < 30; ++i)
        busy.notes.add ({ 72, 100, 8.0 + i * 0.5, 0.5 });
    longPad.tracks.add (busy);
    longPad.tracks.add (pad (25));
    EXPECT_EQ (suggestPart (longPad, sampleChop), 0);  // 25 pads are not chop-like: the busiest part

    Song shortNote;
    shortNote.tracks.add (part ("Hit", { { 60, 0, 1 } }));
    shortNote.tracks.add (part ("Swell", { { 60, 0, 3.5 } }));
    EXPECT_EQ (suggestPart (shortNote, sampleChop), 1);
}

TEST (PartChoice, DrumPick)
{
    Song heard;
    // The part uses drum pitches but is not set up as drums. In a heard song it is taken as
    // pitched and can be the bass; with the flag off, the same notes make it the drum part and
    // rule it out as bass.
    heard.heard = true;
    heard.tracks.add (part ("Low", { { 36, 0, 0.1 }, { 38, 1, 0.1 } }));
    EXPECT_EQ (suggestPart (heard, drumChart), -1);
    EXPECT_EQ (suggestPart (heard, bassPart), 0);

    heard.heard = false;
    EXPECT_EQ (suggestPart (heard, drumChart), 0);
    EXPECT_EQ (suggestPart (heard, bassPart), -1);
}

TEST (PartChoice, AChopPartNeedsAtLeastHalfItsNotesLong)
{
    // A part of n notes, `long` of them 3.5 beats or longer and the others 3.49, beside a busier line.
    struct Row
    {
        int notes;
        int longNotes;
        double longLength;
        bool chop;
    };
    // Half of an odd count rounds down, so two long notes out of five are enough, yet a single
    // note must itself be long. The last two rows fix the upper limit at 24 notes.
    const Row rows[] = {
        { 6, 3, 3.5, true }, { 6, 2, 3.5, false }, { 5, 2, 3.5, true }, { 5, 1, 3.5, false },
        { 1, 1, 3.5, true }, { 1, 0, 3.5, false }, { 6, 3, 3.49, false }, { 24, 12, 4.0, true }, { 25, 25, 4.0, false },
    };

    for (const auto& row : rows)
    {
        Song song;
        song.tracks.add (line ("LINE", 60));
        SongPart p;
        p.name = "PADS";
        for (int i = 0; i < row.notes; ++i)
            p.notes.add ({ 48, 100, i * 4.0, i < row.longNotes ? row.longLength : 3.49 });
        song.tracks.add (p);
        // Keeps the line busier than the pads: 8 notes against up to 6, and 40 against 24 or 25.
        // Otherwise a rejected pad part could still be picked as the busiest, and the row would
        // prove nothing.
        if (row.notes > 8)
            song.tracks.getReference (0).notes.addArray (line ("MORE", 62).notes);
        if (row.notes > 16)
            for (int k = 0; k < 3; ++k)
                song.tracks.getReference (0).notes.addArray (line ("MORE", 64).notes);

        EXPECT_EQ (suggestPart (song, sampleChop), row.chop ? 1 : 0)
            << row.notes << " notes, " << row.longNotes << " of " << row.longLength;
    }
}

TEST (PartChoice, BrokenChordsLeapThroughTheTonesOfOneChordAtATime)
{
    // Each figure repeated for 16 notes a beat apart: broken chords leap from chord tone to chord
    // tone; tunes move by step now and then, and bass lines leap without spelling one chord.
    struct Row
    {
        const char* name;
        std::vector<int> figure;
        bool broken;
    };
    // The Em figure never moves by less than three semitones, while the scale tune moves by one or
    // two. The root and fifth bass leaps too, but each pair has only two different tones, and the
    // octave bass only one.
    const Row rows[] = {
        { "arpeggio up and down, Em", { 40, 43, 47, 52, 47, 43 }, true },
        { "Alberti bass, C then G7", { 48, 55, 52, 55, 48, 55, 52, 55, 43, 53, 47, 53, 43, 53, 47, 53 }, true },
        { "fingerpicked, Am then F", { 45, 52, 60, 57, 64, 57, 60, 52, 41, 48, 57, 53, 60, 53, 57, 48 }, true },
        { "arpeggio over a seventh chord, B7", { 47, 51, 54, 57 }, true },
        { "scale tune", { 60, 62, 64, 65, 67, 65, 64, 62 }, false },
        { "tune of chord tones with steps", { 67, 64, 62, 64, 67, 69, 67, 64 }, false },
        { "root and fifth bass", { 36, 43, 36, 43, 41, 48, 41, 48 }, false },
        { "walking bass", { 36, 40, 43, 45, 41, 45, 48, 50, 43, 47, 50, 53, 36, 38, 40, 43 }, false },
        { "chorale bass", { 45, 50, 49, 47, 45, 52, 54, 50, 52, 45, 42, 44, 45, 40, 45, 45 }, false },
        { "octave bass", { 36, 48, 36, 48, 41, 53, 41, 53 }, false },
    };

    for (const auto& row : rows)
    {
        SongPart p;
        for (int i = 0; i < 16; ++i)
            p.notes.add ({ row.figure[(size_t) i % row.figure.size()], 100, (double) i, 1.0 });
        EXPECT_EQ (playsBrokenChords (p), row.broken) << row.name;
    }

    // A chord rolled or strummed sounds its tones almost at once.
    const int rolls[2][3] = { { 48, 52, 55 }, { 45, 48, 52 } };
    // These 24 notes are plenty and they do leap between chord tones; it is the gap of 0.08 beats
    // between them that rules them out.
    SongPart strummed;
    for (int bar = 0; bar < 8; ++bar)
        for (int i = 0; i < 3; ++i)
            strummed.notes.add ({ rolls[bar % 2][i], 100, bar * 2.0 + i * 0.08, 1.5 });
    EXPECT_FALSE (playsBrokenChords (strummed));

    // Too few notes to tell.
    SongPart shortArpeggio;
    for (int i = 0; i < 11; ++i)
        shortArpeggio.notes.add ({ 40 + (i % 3) * 4, 100, (double) i, 1.0 });
    EXPECT_FALSE (playsBrokenChords (shortArpeggio));

    // A lone part of broken chords above every other is the tune itself, a melody outlining its chords;
    // under a tune, it is a part of broken chords.
    auto arpeggio = part ("KEYS", {});
    // The added semitone on each third note makes the figure 64, 67, 71, an E minor triad, instead
    // of two equal minor thirds.
    for (int i = 0; i < 16; ++i)
        arpeggio.notes.add ({ 64 + (i % 3) * 3 + (i % 3 == 2 ? 1 : 0), 100, (double) i, 1.0 });
    Song song;
    song.tracks.add (arpeggio);
    song.tracks.add (part ("BASS", { { 40, 0, 16 } }));
    EXPECT_TRUE (brokenChordParts (song).isEmpty());
    // Starting at 79, this line lies above the arpeggio's top note of 71, so the arpeggio is no
    // longer the highest part and its index is now reported.
    song.tracks.add (line ("TUNE", 79));
    EXPECT_EQ (brokenChordParts (song), juce::Array<int> ({ 0 }));
}
