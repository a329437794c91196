// The bass and melody parts: staff steps, accidentals and naturals, the melody line and its octave,
// ties, the bass octave, horns, borrowed swing, chord symbols and the empty part.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

using namespace BuildTestSongs;

namespace
{
using Rhythm::Played;

Played sounding (int pitch, double start, double length, int velocity = 100)
{
    Played p;
    p.pitch = pitch;
    p.start = start;
    p.length = length;
    p.velocity = velocity;
    return p;
}

// The notes (not rests) of the bars of a chart, in order.
juce::Array<Note> notesOf (const juce::Array<NoteBar>& bars)
{
    juce::Array<Note> out;
    for (const auto& bar : bars)
        for (const auto& n : bar.notes)
            if (! n.rest)
                out.add (n);
    return out;
}

// A bar's chord symbols joined by commas, one entry a bar.
juce::StringArray chordSymbolsOf (const Chart& chart)
{
    juce::StringArray out;
    for (const auto& bar : chart.noteBars)
    {
        juce::StringArray names;
        for (const auto& hit : bar.chords)
            names.add (hit.root + hit.quality);
        out.add (names.joinIntoString (","));
    }
    return out;
}

juce::StringArray pitchNamesOf (const juce::Array<Played>& notes)
{
    juce::StringArray out;
    for (const auto& n : notes)
        out.add (juce::String (n.pitch) + "@" + juce::String (n.start) + "/" + juce::String (n.length));
    return out;
}
} // namespace

TEST (StaffParts, StaffStepsAndAccidentals)
{
    struct Case
    {
        int pitch;
        bool treble;
        bool flats;
        int staffPos;
        const char* accidental;
    };
    const Case cases[] = {
        { 43, false, true, 0, "" },     // G2, the bass staff's bottom line
        { 60, false, true, 10, "" },    // middle C, the first ledger line above
        { 40, false, false, -2, "" },   // E2, below the staff
        { 61, false, false, 10, "#" },  // C#4
        { 61, false, true, 11, "b" },   // Db4
        { 64, true, true, 0, "" },      // E4, the treble staff's bottom line
        { 71, true, true, 4, "" },      // B4, the middle line
        { 70, true, true, 4, "b" },     // Bb4
        { 70, true, false, 3, "#" },    // A#4
        { 76, true, false, 7, "" },     // E5
        { 78, true, false, 8, "#" },    // F#5, the top line
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pitch) + (c.treble ? " treble" : " bass") + (c.flats ? " flats" : " sharps"));
        Chart chart;
        EXPECT_TRUE (writeBassBars ({ sounding (c.pitch, 0, 4) }, 1, {}, 0, chart, c.treble, c.flats, nullptr));
        const auto notes = notesOf (chart.noteBars);
        ASSERT_EQ (notes.size(), 1);
        EXPECT_EQ (notes[0].pitch, c.pitch);
        EXPECT_EQ (notes[0].staffPos, c.staffPos);
        EXPECT_EQ (notes[0].accidental, c.accidental);
        EXPECT_EQ (bassStaffPosition (c.pitch, c.flats) - (c.treble ? 12 : 0), c.staffPos);
    }
}

TEST (StaffParts, NaturalsCancelAnAlterationOnTheSameStepInTheBarOnly)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Played> notes;
        bool flats;
        const char* accidentals;    // of the written notes in order, "-" for none
    };
    const Case cases[] = {
        { "F# then F", { sounding (66, 0, 1), sounding (65, 1, 1) }, false, "# n" },
        { "F, F#, F", { sounding (65, 0, 1), sounding (66, 1, 1), sounding (65, 2, 1) }, false, "- # n" },
        { "the natural holds", { sounding (66, 0, 1), sounding (65, 1, 1), sounding (65, 2, 1) }, false, "# n -" },
        { "every black key is marked", { sounding (66, 0, 1), sounding (66, 1, 1), sounding (65, 2, 1) }, false, "# # n" },
        { "a new bar starts clean", { sounding (66, 0, 1), sounding (65, 4, 1) }, false, "# -" },
        { "another octave is another step", { sounding (66, 0, 1), sounding (77, 1, 1) }, false, "# -" },
        { "Bb then B", { sounding (70, 0, 1), sounding (71, 1, 1) }, true, "b n" },
        { "A# then B", { sounding (70, 0, 1), sounding (71, 1, 1) }, false, "# -" },
        { "A# then A", { sounding (70, 0, 1), sounding (69, 1, 1) }, false, "# n" },
        { "white keys only", { sounding (64, 0, 1), sounding (65, 1, 1), sounding (67, 2, 1), sounding (72, 3, 1) }, false, "- - - -" },
        { "in chords", { sounding (66, 0, 1), sounding (69, 0, 1), sounding (65, 1, 1), sounding (69, 1, 1) }, false, "# - n -" },
        { "a tied natural is marked once", { sounding (66, 0, 1), sounding (65, 1, 2) }, false, "# n -" },
        { "a sharp tied over the bar line holds", { sounding (66, 3, 2), sounding (65, 6, 1) }, false, "# - n" },
        { "a flat tied over the bar line holds", { sounding (70, 3, 2), sounding (71, 6, 1) }, true, "b - n" },
    };

    for (const auto& c : cases)
    {
        Chart chart;
        writeBassBars (juce::Array<Played> (c.notes), 2, {}, 0, chart, true, c.flats, nullptr);
        juce::StringArray accidentals;
        for (const auto& n : notesOf (chart.noteBars))
            accidentals.add (n.accidental.isEmpty() ? "-" : n.accidental);
        EXPECT_EQ (accidentals.joinIntoString (" "), c.accidentals) << c.what;
    }
}

TEST (StaffParts, TheMelodyLineIsTheTopOfEachOnsetMovedOntoTheTrebleStaff)
{
    // A chord and a note a hair later, then a line.
    const auto line = topLine ({ sounding (60, 0, 2), sounding (67, 0, 2), sounding (64, 0, 2), sounding (55, 1.02, 1),
                                 sounding (72, 1, 1), sounding (71, 2, 0.5), sounding (69, 2.04, 1) });
    EXPECT_EQ (pitchNamesOf (line).joinIntoString (" "), "67@0/1 72@1/1 71@2/0.5");

    struct Case
    {
        std::initializer_list<Played> notes;
        int move;
    };
    const Case cases[] = {
        { { sounding (84, 0, 1), sounding (83, 1, 1), sounding (86, 2, 1) }, -12 },   // around C6: down an octave
        { { sounding (67, 0, 1), sounding (69, 1, 1), sounding (65, 2, 1) }, 0 },     // around G4: stays
        { { sounding (48, 0, 1), sounding (50, 1, 1), sounding (52, 2, 1) }, 24 },    // around D3: up two
        { { sounding (86, 0, 1), sounding (60, 1, 1), sounding (84, 2, 1), sounding (62, 3, 1) }, -12 },   // median C6: index n/2 of the sorted
    };
    for (const auto& c : cases)
    {
        const juce::Array<Played> notes (c.notes);
        const auto fitted = fitToStaff (notes);
        ASSERT_EQ (fitted.size(), notes.size());
        for (int i = 0; i < notes.size(); ++i)
            EXPECT_EQ (fitted[i].pitch - notes[i].pitch, c.move) << notes[0].pitch;
    }
    EXPECT_TRUE (fitToStaff ({}).isEmpty());
}

TEST (StaffParts, AChordTiesOnOnlyTheTonesTheNextChordHolds)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Played> notes;
        const char* ties;    // each bar's notes, ">" tied on, "<" tied into; bars split by "|"
    };
    const Case cases[] = {
        { "both tones held over the bar line", { sounding (48, 2, 4), sounding (55, 2, 4) }, "48> 55> | 48< 55<" },
        { "the fifth stops at the bar line", { sounding (48, 2, 4), sounding (55, 2, 2) }, "48> 55 | 48<" },
        { "a grace note played into a held tone", { sounding (54, 0, 0.07), sounding (59, 0.075, 7.9) }, "54 59> | 59<" },
    };

    for (const auto& c : cases)
    {
        Chart chart;
        writeBassBars (juce::Array<Played> (c.notes), 2, {}, 0, chart, false, false, nullptr);
        juce::StringArray bars;
        for (const auto& bar : chart.noteBars)
        {
            juce::StringArray notes;
            for (const auto& n : bar.notes)
                if (! n.rest)
                    notes.add (juce::String (n.pitch) + (n.tieToNext ? ">" : "") + (n.tiedFromPrev ? "<" : ""));
            bars.add (notes.joinIntoString (" "));
        }
        EXPECT_EQ (bars.joinIntoString (" | "), c.ties) << c.what;
    }
}

TEST (StaffParts, BassPartIsWrittenAnOctaveUpWithTiesAndTheKeysChords)
{
    const auto chart = buildChart (bandSong(), bassPart, -1, {});
    EXPECT_EQ (chart.notice, "");
    EXPECT_EQ (chart.header.source, "BASS");
    EXPECT_EQ (chart.header.key, "A minor");
    EXPECT_EQ (chart.shift, 12);

    // A2 held from beat 3 of bar 1 over the bar line: two tied half notes. The F# in A minor is its
    // raised sixth (the #4 of C), not a Gb.
    const auto expected = lines ({ "noteBars",
                                   "  bar 1 4/4 beats 4 section \"SONG\"",
                                   "    note 0 length 2 pitch 45 pos 1 value 2 open",
                                   "    note 2 length 2 pitch 57 pos 8 value 2 open tieToNext",
                                   "  bar 2 4/4 beats 4",
                                   "    note 0 length 2 pitch 57 pos 8 value 2 open tiedFromPrev",
                                   "    note 2 length 2 pitch 53 pos 6 value 2 open",
                                   "  bar 3 4/4 beats 4",
                                   "    note 0 length 2 pitch 48 pos 3 value 2 open",
                                   "    note 2 length 2 pitch 55 pos 7 value 2 open",
                                   "  bar 4 4/4 beats 4",
                                   "    note 0 length 3 pitch 55 pos 7 value 2 dots 1 open",
                                   "    note 3 length 1 pitch 54 pos 6 value 4 acc \"#\"" });
    auto notesOnly = chart;
    for (auto& bar : notesOnly.noteBars)
        bar.chords.clear();
    EXPECT_TRUE (dumpChart (notesOnly).endsWith (expected)) << dumpChart (chart);

    // Over them the keys' chords as the chord chart reads them: bar 2 is F over the bass's held A, then F.
    EXPECT_EQ (chordSymbolsOf (chart).joinIntoString (" "), "Am F/A,F C G");

    // Transposed, the part and its chords move together; written minus shift is the song's pitch.
    Meta meta;
    meta.transpose = 2;
    const auto up = buildChart (bandSong(), bassPart, -1, meta);
    EXPECT_EQ (up.shift, 14);
    EXPECT_EQ (up.header.key, "B minor");
    EXPECT_EQ (chordSymbolsOf (up).joinIntoString (" "), "Bm G/B,G D A");
    const auto written = notesOf (up.noteBars);
    ASSERT_FALSE (written.isEmpty());
    EXPECT_EQ (written[0].pitch - up.shift, 33);
}

TEST (StaffParts, NotesOutsideTheKeyAreSpeltLikeTheChordsOverThem)
{
    // The blue notes b3 and b7 are flats and the raised fourth a sharp in sharp and flat keys alike (G
    // major's Bb, C major's F#); the semitones above the tonic and the fifth keep the key's own signs.
    struct Row
    {
        int tonicPc;
        bool flats;
        int pitch;
        int staffPos;
        const char* accidental;
    };
    const Row rows[] = {
        { 7, false, 70, 4, "b" },    // Bb4 in G major
        { 7, false, 75, 6, "#" },    // D#5, the #5
        { 7, false, 68, 2, "#" },    // G#4, the #1
        { 7, false, 66, 1, "#" },    // F#4, the key's own
        { 7, false, 73, 5, "#" },    // C#5, the #4
        { 0, true, 66, 1, "#" },     // F#4 in C major
        { 0, true, 70, 4, "b" },     // Bb4
        { 2, false, 72, 5, "" },     // C5 in D major, its b7
        { 0, true, 63, 0, "b" },     // Eb4 in C major, its b3 (E4 is the bottom line)
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.pitch) + " in the key of " + juce::String (r.tonicPc));
        Chart chart;
        ASSERT_TRUE (writeBassBars ({ sounding (r.pitch, 0, 4) }, 1, {}, 0, chart, true, r.flats, nullptr, -1, r.tonicPc));
        const auto notes = notesOf (chart.noteBars);
        ASSERT_EQ (notes.size(), 1);
        EXPECT_EQ (notes[0].staffPos, r.staffPos);
        EXPECT_EQ (notes[0].accidental, r.accidental);
    }
}

TEST (StaffParts, WrittenPitchesStayInTheMidiRange)
{
    // Pitches moved past 127 or below 0 by the transposition, the bass octave or the melody's fit come
    // back by whole octaves.
    struct Row
    {
        const char* name;
        Type kind;
        int transpose;
        std::initializer_list<ChartFixtures::N> notes;
        juce::Array<int> written;
    };
    const Row rows[] = {
        { "bass note 124 up 5", bassPart, 5, { { 124, 0, 1 }, { 40, 1, 1 } }, { 127, 57 } },
        { "bass note 120", bassPart, 0, { { 120, 0, 1 }, { 40, 1, 1 } }, { 120, 52 } },
        { "melody far below its middle", melodyPart, 0, { { 20, 0, 1 }, { 20, 1, 1 }, { 20, 2, 1 }, { 127, 3, 1 } },
          { 68, 68, 68, 127 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Song song;
        song.tracks.add (part ("LINE", row.notes));
        Meta meta;
        meta.transpose = row.transpose;
        juce::Array<int> written;
        for (const auto& n : notesOf (buildChart (song, row.kind, 0, meta).noteBars))
            if (! n.rest && ! n.tiedFromPrev)
                written.add (n.pitch);
        EXPECT_EQ (written, row.written);
    }
}

TEST (StaffParts, HandEditsOfBassBarsAreStoredAtSoundingPitch)
{
    Meta meta;
    meta.transpose = -3;
    meta.edits[bassPart][3] = { EditNote { 0.0, 4.0, 40, 100, false } };   // E2 for bar 3

    const auto chart = buildChart (bandSong(), bassPart, -1, meta);
    EXPECT_EQ (chart.shift, 9);

    const auto& bar3 = chart.noteBars.getReference (2);
    ASSERT_EQ (bar3.notes.size(), 1);
    EXPECT_EQ (bar3.notes[0].pitch, 40 - 3 + 12);
    EXPECT_EQ (bar3.notes[0].pitch - chart.shift, 40);   // what the bar rhythm editor stores back
    EXPECT_EQ (bar3.notes[0].value, 1);
}

TEST (StaffParts, HornPartsAreWrittenInTheirOwnKey)
{
    struct Case
    {
        const char* horn;
        const char* writtenFor;
        const char* key;
        int shift;                  // the horn's semitones and the octave that fits the staff
        const char* chords;
    };
    // The band sounds in A minor and the lead lies around E5.
    const Case cases[] = {
        { "", "", "A minor", 0, "Am F/A,F C G" },
        { "bb", "B\xe2\x99\xad INSTRUMENTS", "B minor", 2 - 12, "Bm G/B,G D A" },
        { "eb", "E\xe2\x99\xad INSTRUMENTS", "F# minor", 9 - 12, "F#m D/F#,D A E" },
        { "f", "F INSTRUMENTS", "E minor", 7 - 12, "Em C/E,C G D" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.horn);
        Meta meta;
        meta.horn = c.horn;
        const auto chart = buildChart (bandSong(), melodyPart, -1, meta);

        EXPECT_EQ (chart.notice, "");
        EXPECT_EQ (chart.header.source, "LEAD");
        EXPECT_EQ (chart.header.writtenFor, juce::String::fromUTF8 (c.writtenFor));
        EXPECT_EQ (chart.header.soundingKey, juce::String (*c.horn != 0 ? "A minor" : ""));
        EXPECT_EQ (chart.header.key, c.key);
        EXPECT_EQ (chart.shift, c.shift);
        EXPECT_EQ (chordSymbolsOf (chart).joinIntoString (" "), c.chords);

        // Every written note is the lead's sounding note moved by the shift, on the treble staff.
        const auto written = notesOf (chart.noteBars);
        const auto lead = bandSong().tracks.getReference (3).notes;
        ASSERT_EQ (written.size(), lead.size());
        for (int i = 0; i < lead.size(); ++i)
        {
            EXPECT_EQ (written[i].pitch, lead[i].pitch + c.shift) << i;
            EXPECT_GE (written[i].staffPos, -2);
            EXPECT_LE (written[i].staffPos, 10);
        }
    }
}

TEST (StaffParts, AMelodyOfChordsKeepsItsTopNotes)
{
    auto song = bandSong();
    addChord (song.tracks.getReference (3), { 64, 67 }, 0, 2);   // under the first melody note
    Meta meta;
    const auto chart = buildChart (song, melodyPart, 3, meta);
    const auto& first = chart.noteBars.getReference (0).notes;
    ASSERT_FALSE (first.isEmpty());
    EXPECT_EQ (first[0].pitch, 76);
    EXPECT_NE (first[1].start, first[0].start);
}

TEST (StaffParts, APartWithoutSwingBorrowsTheDrummers)
{
    // Drums swung at 62%, played live; a bass with too few off-beats to show a swing of its own.
    Song song;
    auto drums = part ("DRUMS", {}, true);
    for (int beat = 0; beat < 16; ++beat)
    {
        drums.notes.add (note (42, beat + 0.003, 0.2, 90));
        drums.notes.add (note (42, beat + 0.62, 0.2, 80));
    }
    song.tracks.add (drums);
    song.tracks.add (part ("BASS", { { 45, 0.006, 1.5 }, { 45, 1.62, 0.3 }, { 52, 2.006, 1 }, { 50, 3.006, 1 },
                                     { 53, 4.006, 1.5 }, { 53, 5.62, 0.3 }, { 48, 8.006, 4 }, { 43, 12.006, 4 } }));

    const auto swung = buildChart (song, bassPart, 1, {});
    EXPECT_TRUE (swung.swung);
    EXPECT_EQ (swung.feelText, "Swung 8ths " + middleDot() + " 62%");
    EXPECT_FALSE (swung.triplets);

    song.tracks.remove (0);
    const auto straight = buildChart (song, bassPart, 0, {});
    EXPECT_FALSE (straight.swung);
    EXPECT_EQ (straight.feelText, "");
}

TEST (StaffParts, EveryStaffCarriesTheChordChartsChordsWhicheverPartItWrites)
{
    // The chord part's own staff and the staff of the only pitched part carry the chord chart's chords
    // as every other staff does.
    const auto sameAsChordChart = [] (const Song& song, const Chart& staff)
    {
        const auto chordBars = buildChart (song, chordChart, -1, {}).bars;
        juce::StringArray chart;
        for (const auto& bar : chordBars)
        {
            juce::StringArray names;
            for (const auto& hit : bar.chords)
                names.add (hit.root + hit.quality);
            chart.add (names.joinIntoString (","));
        }
        EXPECT_EQ (chordSymbolsOf (staff).joinIntoString (" "), chart.joinIntoString (" "));
    };

    // The keys, the band's chord part, written as a bass part.
    const auto keys = buildChart (bandSong(), bassPart, 2, {});
    EXPECT_EQ (chordSymbolsOf (keys)[0], "Am");
    sameAsChordChart (bandSong(), keys);

    // A chorale in G whose bass voice, moving in quarters, has the most notes and so is the part the
    // chord chart is read from: G | D/F#, Em | C, Am7 | D7, G over the bass's own staff.
    Song chorale;
    chorale.tracks.add (part ("SOPRANO", { { 71, 0, 2 }, { 69, 2, 2 }, { 67, 4, 2 }, { 67, 6, 2 }, { 72, 8, 2 }, { 72, 10, 2 }, { 71, 12, 4 } }));
    chorale.tracks.add (part ("ALTO", { { 67, 0, 2 }, { 66, 2, 2 }, { 64, 4, 2 }, { 64, 6, 2 }, { 67, 8, 2 }, { 66, 10, 2 }, { 67, 12, 4 } }));
    chorale.tracks.add (part ("TENOR", { { 62, 0, 2 }, { 62, 2, 2 }, { 59, 4, 2 }, { 60, 6, 2 }, { 64, 8, 2 }, { 57, 10, 2 }, { 62, 12, 4 } }));
    chorale.tracks.add (part ("BASS", { { 43, 0, 1 }, { 43, 1, 1 }, { 42, 2, 1 }, { 42, 3, 1 }, { 52, 4, 1 }, { 52, 5, 1 }, { 48, 6, 1 },
                                        { 48, 7, 1 }, { 45, 8, 1 }, { 45, 9, 1 }, { 50, 10, 1 }, { 50, 11, 1 }, { 43, 12, 4 } }));
    ASSERT_EQ (suggestPart (chorale, chordChart), 3);
    const auto bassLine = buildChart (chorale, bassPart, -1, {});
    EXPECT_EQ (bassLine.header.source, "BASS");
    EXPECT_EQ (chordSymbolsOf (bassLine).joinIntoString (" "), "G,D/F# Em,C Am7,D7 G");

    // With the bass the only pitched part, it is the chord part too; sections still mark their bars.
    auto song = bandSong();
    song.tracks.removeRange (2, 2);
    song.markers.add ({ "Verse", 0.0 });
    song.markers.add ({ "Hook", 8.0 });
    const auto bass = buildChart (song, bassPart, -1, {});
    EXPECT_EQ (bass.header.source, "BASS");
    sameAsChordChart (song, bass);
    for (const auto& bar : bass.noteBars)
    {
        EXPECT_EQ (bar.sectionStart, bar.bar == 1 || bar.bar == 3) << bar.bar;
        EXPECT_EQ (bar.sectionName, bar.bar == 1 ? "VERSE" : bar.bar == 3 ? "HOOK" : "");
    }
}

TEST (StaffParts, ChordSymbolsAreTheChordChartsChordsAtTheirBeats)
{
    // Keys: F then C a half bar each, G7 over bar 2, Dm then G a half bar each in bar 3. Under them a
    // bass on the roots and a lead line.
    Song song;
    auto keys = part ("KEYS", {});
    addChord (keys, { 53, 57, 60 }, 0, 2);
    addChord (keys, { 48, 52, 55 }, 2, 2);
    addChord (keys, { 55, 59, 62, 65 }, 4, 4);
    addChord (keys, { 50, 53, 57 }, 8, 2);
    addChord (keys, { 55, 59, 62 }, 10, 2);
    song.tracks.add (keys);
    song.tracks.add (part ("BASS", { { 29, 0, 2 }, { 36, 2, 2 }, { 31, 4, 4 }, { 38, 8, 2 }, { 31, 10, 2 } }));
    song.tracks.add (part ("LEAD", { { 72, 0, 2 }, { 67, 2, 2 }, { 71, 4, 4 }, { 74, 8, 2 }, { 74, 10, 2 } }));

    const auto chordBars = buildChart (song, chordChart, -1, {}).bars;

    for (const auto kind : { bassPart, melodyPart })
    {
        SCOPED_TRACE (typeName (kind));
        const auto chart = buildChart (song, kind, -1, {});
        ASSERT_EQ (chart.noteBars.size(), 3);
        EXPECT_EQ (chordSymbolsOf (chart).joinIntoString (" "), "F,C G7 Dm,G");

        const auto& bar1 = chart.noteBars.getReference (0).chords;
        ASSERT_EQ (bar1.size(), 2);
        EXPECT_EQ (bar1[0].beat, 0.0);
        EXPECT_EQ (bar1[1].beat, 2.0);

        // The same chords the chord chart writes, bar by bar.
        for (int i = 0; i < 3; ++i)
        {
            const auto& own = chart.noteBars.getReference (i).chords;
            const auto& chords = chordBars.getReference (i).chords;
            ASSERT_EQ (own.size(), chords.size()) << i;
            for (int k = 0; k < own.size(); ++k)
                EXPECT_EQ (own[k].root + own[k].quality + "@" + juce::String (own[k].beat),
                           chords[k].root + chords[k].quality + "@" + juce::String (chords[k].beat));
        }
    }
}

TEST (StaffParts, APartEmptiedByHandEditsSaysSo)
{
    Meta meta;
    for (int bar = 1; bar <= 4; ++bar)
    {
        meta.edits[bassPart][bar] = {};
        meta.edits[melodyPart][bar] = {};
    }

    for (auto kind : { bassPart, melodyPart })
    {
        const auto chart = buildChart (bandSong(), kind, -1, meta);
        const auto name = kind == bassPart ? "BASS" : "LEAD";
        EXPECT_EQ (chart.notice, juce::String ("No notes to write on \"") + name + "\".");
        ASSERT_EQ (chart.noteBars.size(), 4);
        for (const auto& bar : chart.noteBars)
        {
            ASSERT_EQ (bar.notes.size(), 1);
            EXPECT_TRUE (bar.notes[0].rest);
            EXPECT_EQ (bar.notes[0].value, 1);
            EXPECT_EQ (bar.notes[0].pitch, -1);
            EXPECT_EQ (bar.notes[0].staffPos, 4);
        }
    }
}

TEST (StaffParts, ExtraShiftIsRecordedForEditsAndLeavesTheTransposedNotes)
{
    // The extra shift is the transposition of a song that was transposed already (the score's parts):
    // the notes stay, the chart records it, and hand edits (sounding pitch) are moved by it.
    Meta down;
    down.transpose = -3;
    const auto plain = buildChart (bandSong(), bassPart, -1, down);
    const auto shifted = buildChart (bandSong(), bassPart, -1, down, 2);

    EXPECT_EQ (plain.shift, -3 + 12);
    EXPECT_EQ (shifted.shift, -3 + 12 + 2);
    EXPECT_EQ (shifted.header.key, plain.header.key);
    EXPECT_EQ (dumpChart (shifted).fromFirstOccurrenceOf ("noteBars", true, false),
               dumpChart (plain).fromFirstOccurrenceOf ("noteBars", true, false));

    Meta edited = down;
    edited.edits[bassPart][1].add ({ 0.0, 4.0, 45, 100, false });
    const auto editedPlain = buildChart (bandSong(), bassPart, -1, edited);
    const auto editedShifted = buildChart (bandSong(), bassPart, -1, edited, 2);
    ASSERT_FALSE (editedPlain.noteBars[0].notes.isEmpty());
    EXPECT_EQ (editedShifted.noteBars[0].notes[0].pitch, editedPlain.noteBars[0].notes[0].pitch + 2);
}
