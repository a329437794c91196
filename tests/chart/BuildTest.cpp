// The chart writer's frame: header, length, key, transposition, sections, meters, score and notices.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

using namespace BuildTestSongs;

namespace
{
// These texts are compared whole with what the chart carries, so a change of wording in the chart
// writer has to be made here too.
const char* const kNoMidi = "No MIDI to chart. Play something in, or open a MIDI file.";
const char* const kNoMelody = "No melody line found. Choose the part to write under PART TO WRITE.";
const char* const kNoDrums = "This song has no drum part. Choose the part to write under PART TO WRITE.";
const char* const kNoChordPart = "This song has no part to read chords from. Choose the part to write under PART TO WRITE.";
const char* const kNoNotesPart = "This song has no part to read notes from. Choose the part to write under PART TO WRITE.";
// Unlike the texts above, this one appears as the cue of the single section and leaves the chart's
// notice empty.
const char* const kNoMarkers = "No markers in this song - drop some in your DAW and the form appears here.";

// The header and frame lines of the demo song's charts, up to the sections.
juce::String demoFrame (const char* kind, const char* key, const char* numbersFrom, const char* subtitle,
                        const char* source)
{
    // Only the five arguments differ between the demo charts. The lines must keep the order and
    // indentation of the dump, because the tests compare the whole text.
    return juce::String ("chart ") + kind + "\n"
         + "notice \"\"\n"
         + "header\n"
         + "  title \"Demo\"\n"
         + "  forWhom \"\"\n"
         + "  composer \"\"\n"
         + "  arranger \"\"\n"
         + "  producer \"\"\n"
         + "  key \"" + key + "\"\n"
         + "  numbersFrom \"" + numbersFrom + "\"\n"
         + "  writtenFor \"\"\n"
         + "  soundingKey \"\"\n"
         + "  meter 4/4\n"
         + "  bpm 96\n"
         + "  feel \"\"\n"
         + "  bars 4\n"
         + "  subtitle \"" + subtitle + "\"\n"
         + "  source \"" + source + "\"\n"
         + "meters 1:4/4\n"
         + "grid 16 swung no triplets no feelText \"\"\n"
         + "shift 0\n";
}
} // namespace

TEST (BuildDemo, ChordChartReadsOneChordABarInAMinorWithTheLastHeld)
{
    // The key is A minor, but the numbers count from its relative major, C. A minor is therefore 6
    // with a minus, and F, C and G are 4, 1 and 5.
    const auto expected = demoFrame ("chordChart", "A minor", "numbers from C", "CHORD CHART  -  KEYS & GUITAR", "KEYS")
                        + lines ({ "sections",
                                   "  \"SONG\" bar 1 bars 4 chords \"\" cue \"No markers in this song - drop some in your DAW and the form appears here.\"",
                                   "bars",
                                   "  bar 1 4/4 beats 4 section \"SONG\"",
                                   "    chord 0 \"A\" \"m\" number \"6\" \"-\"",
                                   "  bar 2 4/4 beats 4",
                                   "    chord 0 \"F\" \"\" number \"4\" \"\"",
                                   "  bar 3 4/4 beats 4",
                                   "    chord 0 \"C\" \"\" number \"1\" \"\"",
                                   "  bar 4 4/4 beats 4",
                                   "    chord 0 \"G\" \"\" number \"5\" \"\" hold" });
    EXPECT_EQ (dump (demoSong(), chordChart), expected);
}

TEST (BuildDemo, NashvilleChartCarriesTheSameDegrees)
{
    // A part index of -1 leaves the choice of part to the chart writer. An index of 0 or more
    // names a track of the song.
    const auto chart = buildChart (demoSong(), nashville, -1, {});
    EXPECT_EQ (chart.header.subtitle, "NASHVILLE NUMBERS CHART  -  RHYTHM SECTION");
    ASSERT_EQ (chart.bars.size(), 4);

    const char* numbers[] = { "6", "4", "1", "5" };
    const char* qualities[] = { "-", "", "", "" };
    for (int i = 0; i < 4; ++i)
    {
        // This stops the test before chords[0] is read from a bar that has none, and the message
        // counts bars from 1 as the chart does.
        ASSERT_EQ (chart.bars[i].chords.size(), 1) << "bar " << i + 1;
        EXPECT_EQ (chart.bars[i].chords[0].number, numbers[i]);
        EXPECT_EQ (chart.bars[i].chords[0].numberQuality, qualities[i]);
    }
}

TEST (BuildDemo, RoadMapListsTheChordsOfItsSection)
{
    // A road map puts the chords on the section line and leaves the numbers empty. It names no
    // source part, and its last chord carries no hold.
    const auto expected = demoFrame ("roadMap", "A minor", "numbers from C", "ROAD MAP  -  ALL PLAYERS", "")
                        + lines ({ "sections",
                                   "  \"SONG\" bar 1 bars 4 chords \"Am   F   C   G\" cue \"No markers in this song - drop some in your DAW and the form appears here.\"",
                                   "bars",
                                   "  bar 1 4/4 beats 4",
                                   "    chord 0 \"A\" \"m\" number \"\" \"\"",
                                   "  bar 2 4/4 beats 4",
                                   "    chord 0 \"F\" \"\" number \"\" \"\"",
                                   "  bar 3 4/4 beats 4",
                                   "    chord 0 \"C\" \"\" number \"\" \"\"",
                                   "  bar 4 4/4 beats 4",
                                   "    chord 0 \"G\" \"\" number \"\" \"\"" });
    EXPECT_EQ (dump (demoSong(), roadMap), expected);
}

TEST (BuildHeader, TakesTheChartSettings)
{
    Meta meta;
    meta.title = "Set Opener";
    meta.forWhom = "The Band";
    meta.composer = "A. Writer";
    meta.arranger = "B. Arranger";
    meta.producer = "C. Producer";
    meta.feel = "Laid back";
    meta.bpm = 101.5;

    // The drum chart is asked for with no part given, so the source checked below also shows that
    // the writer found the drum track by itself.
    const auto h = buildChart (demoSong(), drumChart, -1, meta).header;
    EXPECT_EQ (h.title, "Set Opener");
    EXPECT_EQ (h.forWhom, "The Band");
    EXPECT_EQ (h.composer, "A. Writer");
    EXPECT_EQ (h.arranger, "B. Arranger");
    EXPECT_EQ (h.producer, "C. Producer");
    EXPECT_EQ (h.feel, "Laid back");
    EXPECT_EQ (h.bpm, 101.5);
    EXPECT_EQ (h.subtitle, "DRUM CHART  -  DRUMS");
    EXPECT_EQ (h.source, "DRUMS");

    // An empty title and a tempo not above 0 fall back to the song; an empty producer stays empty.
    meta.title = {};
    meta.producer = {};
    // A negative tempo stands for the values that cannot be used; the song's own 96 has to come
    // back in its place.
    meta.bpm = -3.0;
    const auto fallback = buildChart (demoSong(), drumChart, -1, meta).header;
    EXPECT_EQ (fallback.title, "Demo");
    EXPECT_EQ (fallback.producer, "");
    EXPECT_EQ (fallback.bpm, 96.0);
}

TEST (BuildTransposition, MovesAndRespellsTheChordsForTheNewKey)
{
    struct Case
    {
        int transpose;
        const char* key;
        const char* numbersFrom;
        // One root for each of the four bars, spelt as the new key wants it: the same pitch is Gb
        // in Bb minor and F# in G# minor.
        const char* roots[4];
    };
    // +1 lands in Bb minor (flats); +14 is clamped to +11 and lands in G# minor, where the chords read in
    // flat names are respelt with sharps; -14 is clamped to -11, the same as +1.
    const Case cases[] = {
        { 1, "Bb minor", "numbers from Db", { "Bb", "Gb", "Db", "Ab" } },
        { 14, "G# minor", "numbers from B", { "G#", "E", "B", "F#" } },
        { -14, "Bb minor", "numbers from Db", { "Bb", "Gb", "Db", "Ab" } },
        { 0, "A minor", "numbers from C", { "A", "F", "C", "G" } },
    };

    // The numbers are checked against the same list in each case, since moving the key moves the
    // chords with it: Bb minor counted from Db is still 6.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.transpose);
        Meta meta;
        meta.transpose = c.transpose;
        const auto chart = buildChart (demoSong(), chordChart, -1, meta);

        EXPECT_EQ (chart.header.key, c.key);
        EXPECT_EQ (chart.header.numbersFrom, c.numbersFrom);
        ASSERT_EQ (chart.bars.size(), 4);
        const char* numbers[] = { "6", "4", "1", "5" };
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_EQ (chart.bars[i].chords.size(), 1);
            EXPECT_EQ (chart.bars[i].chords[0].root, c.roots[i]);
            EXPECT_EQ (chart.bars[i].chords[0].number, numbers[i]);
        }
        EXPECT_EQ (chart.bars[0].chords[0].quality, "m");

        // The road map is built from the same settings, so its section line must show the respelt
        // names too, three spaces apart: at +1 it reads Bbm, Gb, Db, Ab.
        const auto map = buildChart (demoSong(), roadMap, -1, meta);
        EXPECT_EQ (map.sections[0].chords,
                   juce::String (c.roots[0]) + "m   " + c.roots[1] + "   " + c.roots[2] + "   " + c.roots[3]);
    }
}

TEST (BuildLength, CountsBarsToTheLastNoteWithTheTolerance)
{
    struct Case
    {
        double end;
        int bars;
    };
    // Four bars of 4/4 end at beat 16. An end 0.02 beats later still gives 4 bars, while 0.1 later
    // gives 5; likewise 4.06 already opens a second bar. The shortest chart has one bar.
    const Case cases[] = { { 16.02, 4 }, { 16.1, 5 }, { 0.0, 1 }, { 4.0, 1 }, { 4.06, 2 } };

    for (const auto& c : cases)
    {
        Song song;
        // An end of 0 adds no track at all, so that case measures a song with nothing in it.
        if (c.end > 0.0)
            song.tracks.add (part ("LINE", { { 60, 0.0, c.end } }));
        EXPECT_EQ (buildChart (song, roadMap, -1, {}).header.bars, c.bars) << c.end;
    }

    // A marker counts as part of the song.
    Song marked;
    // Beat 20 is where the fifth bar ends, so a marker there gives five bars and does not open a
    // sixth.
    marked.markers.add ({ "END", 20.0 });
    EXPECT_EQ (buildChart (marked, roadMap, -1, {}).header.bars, 5);
}

TEST (BuildLength, AnAbsurdSongIsBoundedByTheBarLimit)
{
    auto song = demoSong();
    // A note at beat 1,000,000,000 would ask for 250 million bars of 4/4, and the marker for a
    // thousand times more. Without the limit the chart would try to build them.
    song.tracks.getReference (0).notes.add (note (60, 1.0e9, 1.0));
    song.markers.add ({ "far", 1.0e12 });

    for (auto kind : { roadMap, chordChart, sampleChop, mdScore })
    {
        const auto chart = buildChart (song, kind, -1, {});
        EXPECT_EQ (chart.header.bars, kMaxBars);
        EXPECT_LE (chart.bars.size(), kMaxBars);
        for (const auto& s : chart.sections)
            EXPECT_LE (s.bars, kMaxBars);
    }
    // The chord chart writes a bar for each bar of the song, so here the limit is reached exactly
    // and not just respected.
    EXPECT_EQ (buildChart (song, chordChart, -1, {}).bars.size(), kMaxBars);
}

TEST (BuildSections, MarkersBecomeSectionsWithAnIntroBeforeALateFirstMarker)
{
    Song song;
    song.tracks.add (part ("LINE", { { 60, 0.0, 32.0 } }));   // 8 bars of 4/4
    // Beat 4 starts bar 2, which leaves bar 1 without a section; the chart fills it with an intro.
    song.markers.add ({ "Verse", 4.0 });
    // A marker without a name is called after its place among the markers, so the second one
    // becomes MARK 2. Beat 20 puts it at bar 6.
    song.markers.add ({ "", 20.0 });
    song.markers.add ({ "Chorus", 27.98 });                     // a hair before bar 8: bar 8

    const auto chart = buildChart (song, roadMap, -1, {});
    // Each section runs up to the next one and the last runs to the end of the song: VERSE holds
    // bars 2 to 5, MARK 2 bars 6 and 7, and CHORUS bar 8 alone.
    const auto expected = lines ({ "sections",
                                   "  \"INTRO\" bar 1 bars 1 chords \"\" cue \"\"",
                                   "  \"VERSE\" bar 2 bars 4 chords \"\" cue \"\"",
                                   "  \"MARK 2\" bar 6 bars 2 chords \"\" cue \"\"",
                                   "  \"CHORUS\" bar 8 bars 1 chords \"\" cue \"\"" });
    EXPECT_TRUE (dumpChart (chart).contains (expected)) << dumpChart (chart);

    // A first marker on bar 1 needs no intro; the sections mark the chord bars where they start.
    song.markers.getReference (0).beat = 0.0;
    song.tracks.add (amFCG());
    // The chords were added as the second track, so index 1 picks them directly and the single
    // line in track 0 plays no part in the choice.
    const auto chords = buildChart (song, chordChart, 1, {});
    ASSERT_EQ (chords.sections.size(), 3);
    EXPECT_EQ (chords.sections[0].name, "VERSE");
    // With the verse moved to bar 1 it now covers bars 1 to 5, one more than before, as it takes
    // over the bar of the intro.
    EXPECT_EQ (chords.sections[0].bars, 5);
    ASSERT_EQ (chords.bars.size(), 8);
    for (const auto& bar : chords.bars)
    {
        const bool starts = bar.bar == 1 || bar.bar == 6 || bar.bar == 8;
        EXPECT_EQ (bar.sectionStart, starts) << bar.bar;
        // Bars inside a section must carry an empty name, so that the name is written once, where
        // the section begins.
        EXPECT_EQ (bar.sectionName, bar.bar == 1 ? "VERSE" : bar.bar == 6 ? "MARK 2" : bar.bar == 8 ? "CHORUS" : "");
    }
}

TEST (BuildSections, WithoutMarkersTheSongIsOneSection)
{
    // The cue is part of the frame, so it has to be the same whichever kind is asked for.
    for (auto kind : { roadMap, chordChart, drumChart, bassPart, sampleChop, mdScore })
    {
        const auto chart = buildChart (demoSong(), kind, -1, {});
        ASSERT_EQ (chart.sections.size(), 1);
        EXPECT_EQ (chart.sections[0].name, "SONG");
        EXPECT_EQ (chart.sections[0].bar, 1);
        EXPECT_EQ (chart.sections[0].bars, 4);
        EXPECT_EQ (chart.sections[0].cue, kNoMarkers);
    }
}

TEST (BuildMeters, SongAndTypedMeterChangesGiveBarStartsAndSignatures)
{
    // 4/4, a song change to 3/4 at beat 12 (bar 4), 6/8 typed for bar 6 (beat 18); an unusable typed
    // meter is ignored. The chords lie above the drum-kit range.
    Song song;
    song.title = "Meters";
    // A song's meter change is placed by beat, while the typed ones below are keyed by bar. Three
    // bars of 4/4 fill beats 0 to 12, so this one starts bar 4.
    song.meters.add ({ 12.0, 3, 4 });
    auto keys = part ("KEYS", {});
    addChord (keys, { 60, 64, 67 }, 0, 4);      // bar 1 C
    addChord (keys, { 65, 69, 72 }, 4, 4);      // bar 2 F
    addChord (keys, { 67, 71, 74 }, 8, 4);      // bar 3 G
    addChord (keys, { 60, 64, 67 }, 12, 2);     // bar 4 C | F on beat 3 of 3/4
    addChord (keys, { 65, 69, 72 }, 14, 1);
    addChord (keys, { 67, 71, 74 }, 15, 3);     // bar 5 G
    addChord (keys, { 60, 64, 67 }, 18, 3);     // bar 6 C
    // Beats are quarter notes, so a bar of 6/8 lasts 3 of them. Bar 7 starts at beat 21 and its
    // second chord, at 22.5, falls halfway through.
    addChord (keys, { 65, 69, 72 }, 21, 1.5);   // bar 7 F | G
    addChord (keys, { 67, 71, 74 }, 22.5, 1.5);
    song.tracks.add (keys);

    Meta meta;
    // Bars 4 and 5 are 3/4 and run from beat 12 to 18, which is where bar 6 starts.
    meta.meters[6] = "6/8";
    meta.meters[3] = "3/3";

    // Chord positions count from the start of their own bar: the F at beat 14 in bar 4 is written
    // at 2. The meters line holds only the three usable meters, so nothing is listed for bar 3.
    const auto expected = lines ({ "chart chordChart",
                                   "notice \"\"",
                                   "header",
                                   "  title \"Meters\"",
                                   "  forWhom \"\"",
                                   "  composer \"\"",
                                   "  arranger \"\"",
                                   "  producer \"\"",
                                   "  key \"C major\"",
                                   "  numbersFrom \"numbers from C\"",
                                   "  writtenFor \"\"",
                                   "  soundingKey \"\"",
                                   "  meter 4/4",
                                   "  bpm 120",
                                   "  feel \"\"",
                                   "  bars 7",
                                   "  subtitle \"CHORD CHART  -  KEYS & GUITAR\"",
                                   "  source \"KEYS\"",
                                   "meters 1:4/4 4:3/4 6:6/8",
                                   "grid 16 swung no triplets no feelText \"\"",
                                   "shift 0",
                                   "sections",
                                   "  \"SONG\" bar 1 bars 7 chords \"\" cue \"No markers in this song - drop some in your DAW and the form appears here.\"",
                                   "bars",
                                   "  bar 1 4/4 beats 4 section \"SONG\"",
                                   "    chord 0 \"C\" \"\" number \"1\" \"\"",
                                   "  bar 2 4/4 beats 4",
                                   "    chord 0 \"F\" \"\" number \"4\" \"\"",
                                   "  bar 3 4/4 beats 4",
                                   "    chord 0 \"G\" \"\" number \"5\" \"\"",
                                   "  bar 4 3/4 beats 3 meterChange",
                                   "    chord 0 \"C\" \"\" number \"1\" \"\"",
                                   "    chord 2 \"F\" \"\" number \"4\" \"\"",
                                   "  bar 5 3/4 beats 3",
                                   "    chord 0 \"G\" \"\" number \"5\" \"\"",
                                   "  bar 6 6/8 beats 3 meterChange",
                                   "    chord 0 \"C\" \"\" number \"1\" \"\"",
                                   "  bar 7 6/8 beats 3",
                                   "    chord 0 \"F\" \"\" number \"4\" \"\" hold",
                                   "    chord 1.5 \"G\" \"\" number \"5\" \"\"" });
    EXPECT_EQ (dumpChart (buildChart (song, chordChart, -1, meta)), expected);
}

TEST (BuildMeters, AFileThatChangesMeterInsideItsFirstBarStartsWithAPickup)
{
    // Written 4/4 at beat 0 and 6/8 from beat 1, as accompaniment generators write a one-beat lead-in:
    // bar 1 is that single beat, every 6/8 bar starts where the file's does, the song reads in 6/8.
    Song song;
    // The song's own signature stays 4/4 until beat 1, which is too soon to complete a bar.
    song.meters.add ({ 1.0, 6, 8 });
    auto keys = part ("KEYS", {});
    addChord (keys, { 67, 71, 74 }, 0, 1);      // pickup: G
    addChord (keys, { 60, 64, 67 }, 1, 3);      // C
    addChord (keys, { 65, 69, 72 }, 4, 3);      // F
    addChord (keys, { 67, 71, 74 }, 7, 3);      // G
    addChord (keys, { 60, 64, 67 }, 10, 3);     // C
    song.tracks.add (keys);

    const auto chart = buildChart (song, chordChart, -1, {});
    EXPECT_EQ (chart.header.num, 6);
    EXPECT_EQ (chart.header.den, 8);
    // One beat of pickup and four bars of 3 beats make 13 beats, the end of the last chord.
    EXPECT_EQ (chart.header.bars, 5);
    ASSERT_EQ (chart.bars.size(), 5);
    // The opening 6/8 is the header's: bar 2 writes no second time signature.
    EXPECT_FALSE (chart.bars[1].meterChange);
    const char* roots[] = { "G", "C", "F", "G", "C" };
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_EQ (chart.bars[i].chords.size(), 1) << "bar " << i + 1;
        EXPECT_EQ (chart.bars[i].chords[0].root, roots[i]) << "bar " << i + 1;
        // If bar 1 were filled up to a whole bar, each later chord would slip against the bar
        // lines. The lengths are checked together with the roots for that reason.
        EXPECT_DOUBLE_EQ (chart.bars[i].beats, i == 0 ? 1.0 : 3.0) << "bar " << i + 1;
    }
}

TEST (BuildMeters, UnusableSongMeterReadsAsFourFour)
{
    auto song = demoSong();
    // A denominator of 3 is no note value, so the whole signature is dropped, the 7 included. The
    // 16 beats of the song then still make 4 bars.
    song.timeSigNum = 7;
    song.timeSigDen = 3;
    const auto chart = buildChart (song, roadMap, -1, {});
    EXPECT_EQ (chart.header.num, 4);
    EXPECT_EQ (chart.header.den, 4);
    ASSERT_EQ (chart.meters.size(), 1);
    EXPECT_EQ (chart.header.bars, 4);
}

TEST (BuildNotices, EachCauseGivesItsText)
{
    Song empty;
    auto withEmptyPart = demoSong();
    withEmptyPart.tracks.add (part ("EMPTY", {}));
    // The demo song has two tracks, so a part added to it gets index 2. In the plain demo song
    // that same index is out of range.
    auto lead = demoSong();
    // One note a half bar: no half holds two tones.
    lead.tracks.add (part ("LEAD", { { 72, 0, 2 }, { 74, 2, 2 }, { 76, 4, 2 }, { 79, 6, 2 } }));
    // The lead here has the same notes as the one above, but the other track is chords and not
    // drums. The drum chart then has no kit to find, while the chord chart still works.
    Song noKit;
    noKit.tracks = { amFCG(), part ("LEAD", { { 72, 0, 2 }, { 74, 2, 2 }, { 76, 4, 2 }, { 79, 6, 2 } }) };
    Song drumsOnly;
    drumsOnly.tracks.add (groove (4));

    struct Case
    {
        const char* what;
        Song song;
        Type kind;
        int part;
        // An empty text means that the kind must be written without a notice. The road map gives
        // none even for an empty song or a bad index, because it needs no part.
        juce::String notice;
    };
    // Index -1 asks for the automatic choice, and the reason it fails depends on the kind. A song
    // with only drums has no chords for a chord chart and no notes for a bass part, but it is
    // enough for a drum chart or a score.
    const Case cases[] = {
        { "no parts", empty, chordChart, -1, kNoMidi },
        { "no parts", empty, nashville, -1, kNoMidi },
        { "no parts", empty, drumChart, -1, kNoMidi },
        { "no parts", empty, bassPart, -1, kNoMidi },
        { "no parts", empty, sampleChop, -1, kNoMidi },
        { "no parts", empty, melodyPart, -1, kNoMelody },
        { "no parts", empty, mdScore, -1, kNoMidi },
        { "no parts", empty, roadMap, -1, "" },
        { "index out of range", demoSong(), chordChart, 2, kNoMidi },
        { "index out of range", demoSong(), drumChart, 7, kNoMidi },
        { "index out of range", demoSong(), melodyPart, 2, kNoMelody },
        { "index out of range", demoSong(), roadMap, 9, "" },
        { "only a piano for the melody", demoSong(), melodyPart, -1, kNoMelody },
        { "keys and a lead, no kit", noKit, drumChart, -1, kNoDrums },
        { "keys and a lead, no kit", noKit, chordChart, -1, "" },
        { "drums only", drumsOnly, chordChart, -1, kNoChordPart },
        { "drums only", drumsOnly, nashville, -1, kNoChordPart },
        { "drums only", drumsOnly, bassPart, -1, kNoNotesPart },
        { "drums only", drumsOnly, melodyPart, -1, kNoNotesPart },
        { "drums only", drumsOnly, sampleChop, -1, kNoNotesPart },
        { "drums only", drumsOnly, drumChart, -1, "" },
        { "drums only", drumsOnly, mdScore, -1, "" },
        { "part without notes", withEmptyPart, chordChart, 2, "\"EMPTY\" has no MIDI notes on it." },
        { "part without notes", withEmptyPart, drumChart, 2, "\"EMPTY\" has no MIDI notes on it." },
        { "part without notes", withEmptyPart, sampleChop, 2, "\"EMPTY\" has no MIDI notes on it." },
        { "part without notes", withEmptyPart, melodyPart, 2, "\"EMPTY\" has no MIDI notes on it." },
        { "a single line", lead, chordChart, 2, "Nothing on \"LEAD\" reads as chords." },
        { "a single line", lead, nashville, 2, "Nothing on \"LEAD\" reads as chords." },
    };

    for (const auto& c : cases)
    {
        const auto chart = buildChart (c.song, c.kind, c.part, {});
        // Many rows share the same description, so the message adds the kind to show which one
        // failed.
        EXPECT_EQ (chart.notice, c.notice) << c.what << ", " << typeKey (c.kind);

        // The frame is always written.
        EXPECT_GE (chart.header.bars, 1);
        EXPECT_FALSE (chart.sections.isEmpty());
        // The list must not be empty before meters[0] is read on the next line.
        ASSERT_FALSE (chart.meters.isEmpty());
        EXPECT_EQ (chart.meters[0].bar, 1);
    }
}

TEST (BuildScore, BracesTheKeysBassAndDrums)
{
    const auto chart = buildChart (demoSong(), mdScore, -1, {});
    EXPECT_EQ (chart.notice, "");
    // The count is of staves in the score, not of tracks in the song: the demo song has two
    // tracks, but the keys are written twice.
    EXPECT_EQ (chart.header.source, "3 parts");
    ASSERT_EQ (chart.parts.size(), 3);

    // The keys part is also the lowest part, so it carries the bass staff too.
    EXPECT_EQ (chart.parts[0].name, "KEYS");
    EXPECT_EQ (chart.parts[0].type, chordChart);
    EXPECT_EQ (chart.parts[1].name, "KEYS");
    EXPECT_EQ (chart.parts[1].type, bassPart);
    EXPECT_EQ (chart.parts[2].name, "DRUMS");
    EXPECT_EQ (chart.parts[2].type, drumChart);

    // The keys staff holds the bars of the chord chart.
    Chart staff, chords;
    // Only the bars are copied into two otherwise blank charts. Their headers would differ by
    // kind, so dumping the whole charts could never match.
    staff.bars = chart.parts[0].bars;
    chords.bars = buildChart (demoSong(), chordChart, -1, {}).bars;
    EXPECT_EQ (dumpChart (staff), dumpChart (chords));
}

TEST (BuildScore, DrumsOnlyHoldOnePartNamedAfterTheDrumPart)
{
    Song named;
    named.tracks.add (drums (2, "Kit Room"));
    const auto chart = buildChart (named, mdScore, -1, {});
    ASSERT_EQ (chart.parts.size(), 1);
    // The track's name is written in capitals. The unnamed drum track below falls back to DRUMS.
    EXPECT_EQ (chart.parts[0].name, "KIT ROOM");
    EXPECT_EQ (chart.parts[0].type, drumChart);
    EXPECT_EQ (chart.header.source, "1 part");
    EXPECT_EQ (chart.notice, "");

    Song unnamed;
    unnamed.tracks.add (drums (2, ""));
    EXPECT_EQ (buildChart (unnamed, mdScore, -1, {}).parts[0].name, "DRUMS");

    // With no tracks the score has no parts, and the source counts 0 with the plural, as it does
    // for 3.
    const auto none = buildChart (Song(), mdScore, -1, {});
    EXPECT_EQ (none.header.source, "0 parts");
    EXPECT_TRUE (none.parts.isEmpty());
}

TEST (BuildMelody, AHornPartShowsTheHornAndTheConcertKey)
{
    auto song = demoSong();
    // The demo song by itself has no line that the melody chart accepts, so a lead is added for
    // the automatic choice to find.
    song.tracks.add (part ("LEAD", { { 72, 0, 2 }, { 76, 2, 2 }, { 79, 4, 4 } }));

    Meta meta;
    meta.transpose = 14;   // clamped to +11: the band sounds in G# minor
    // The horn's interval is added after the clamp: 11 semitones above A is G#, and 2 more give
    // Bb. Clamping the sum instead would leave the written key at G#.
    meta.horn = "bb";      // written 2 more up: Bb minor

    const auto chart = buildChart (song, melodyPart, -1, meta);
    EXPECT_EQ (chart.notice, "");
    EXPECT_EQ (chart.header.source, "LEAD");
    EXPECT_EQ (chart.header.key, "Bb minor");
    // The bytes have to go through fromUTF8, since a juce::String made from a plain char pointer
    // expects ASCII.
    EXPECT_EQ (chart.header.writtenFor, juce::String::fromUTF8 ("B\xe2\x99\xad INSTRUMENTS"));
    EXPECT_EQ (chart.header.soundingKey, "G# minor");
    EXPECT_EQ (chart.header.subtitle, juce::String::fromUTF8 ("MELODY / HORN PART  -  B\xe2\x99\xad INSTRUMENTS"));

    // Concert pitch names no horn; the horn never moves the other kinds.
    meta.horn = {};
    // With no horn the written key and the sounding key are the same, so the chart leaves the
    // sounding key empty and does not print it twice.
    const auto concert = buildChart (song, melodyPart, -1, meta);
    EXPECT_EQ (concert.header.key, "G# minor");
    EXPECT_EQ (concert.header.writtenFor, "");
    EXPECT_EQ (concert.header.soundingKey, "");
    EXPECT_EQ (concert.header.subtitle, "MELODY / HORN PART  -  HORNS, VOICE & LEAD");

    // A chord chart built with a horn set must stay in the concert key that the transposition
    // gives.
    meta.horn = "eb";
    EXPECT_EQ (buildChart (song, chordChart, -1, meta).header.key, "G# minor");
}
