// Key and chord reading: the key finder, the half-bar chord reader, the chord notes of a heard song,
// respelling and the song's key.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace BuildTestSongs;

namespace
{
juce::Array<NamedChord> chordList (std::initializer_list<NamedChord> list)
{
    juce::Array<NamedChord> chords;
    for (const auto& c : list)
        chords.add (c);
    return chords;
}

juce::String chordsOf (const Bar& bar)
{
    juce::StringArray hits;
    for (const auto& c : bar.chords)
        hits.add (juce::String (c.beat) + ":" + c.root + c.quality);
    return hits.joinIntoString (" ");
}

// The chords read from one bar of notes given as {pitches, start, length} in a meter.
using Sounding = std::tuple<std::vector<int>, double, double>;
SongPart partOf (const std::vector<Sounding>& notes)
{
    SongPart p;
    for (const auto& [pitches, start, length] : notes)
        for (auto pitch : pitches)
            p.notes.add (note (pitch, start, length));
    return p;
}

juce::String chordsOfOneBar (const std::vector<Sounding>& notes, int num, int den)
{
    const auto p = partOf (notes);
    juce::Array<Bar> bars;
    juce::Array<NamedChord> named;
    readChords (p.notes, 1, Rhythm::BarMap (juce::Array<MeterChange> { MeterChange { 1, num, den } }), bars, named);
    return bars.size() == 1 ? chordsOf (bars[0]) : juce::String ("bars: ") + juce::String (bars.size());
}
} // namespace

TEST (KeysNameKey, FindsTheKeyOfAChordList)
{
    struct Case
    {
        juce::Array<NamedChord> chords;
        const char* name;
        const char* numbersFrom;
        int tonic;
        bool flats;
    };
    const Case cases[] = {
        { chordList ({ { "C", "" }, { "F", "" }, { "G", "" }, { "C", "" } }), "C major", "numbers from C", 0, true },
        { chordList ({ { "A", "m" }, { "F", "" }, { "C", "" }, { "G", "" } }), "A minor", "numbers from C", 0, true },
        { chordList ({ { "E", "m" }, { "C", "" }, { "G", "" }, { "D", "" } }), "E minor", "numbers from G", 7, false },
        { chordList ({ { "F#", "m" }, { "D", "" }, { "A", "" }, { "E", "" } }), "F# minor", "numbers from A", 9, false },
        { chordList ({ { "Gb", "m" }, { "D", "" }, { "A", "" }, { "E", "" } }), "F# minor", "numbers from A", 9, false },
        { chordList ({ { "C", "m" }, { "Ab", "" }, { "Eb", "" }, { "Bb", "" } }), "C minor", "numbers from Eb", 3, true },
        { chordList ({ { "D", "m7" }, { "G", "7" }, { "C", "maj7" } }), "C major", "numbers from C", 0, true },
        { chordList ({ { "C", "m7/Bb" }, { "F", "7" }, { "Bb", "" } }), "Bb major", "numbers from Bb", 10, true },
        { chordList ({}), "C major", "numbers from C", 0, true },
        { chordList ({ { "X", "7" } }), "C major", "numbers from C", 0, true },
    };

    for (const auto& c : cases)
    {
        const auto key = nameKey (c.chords);
        EXPECT_EQ (key.name, c.name);
        EXPECT_EQ (key.numbersFrom, c.numbersFrom) << c.name;
        EXPECT_EQ (key.majorTonicPc, c.tonic) << c.name;
        EXPECT_EQ (key.flats, c.flats) << c.name;
    }
}

TEST (KeysReadChords, ReadsUpToTwoChordsABarWithTheWindowTolerance)
{
    SongPart p;
    addChord (p, { 60, 64, 67 }, 0, 4);          // bar 1: C in both halves
    addChord (p, { 65, 69, 72 }, 6, 2);          // bar 2: silent, then F at the half bar
    addChord (p, { 57, 60, 64 }, 8, 2);          // bar 3: Am, then F; the F's top starts 0.04 before
    p.notes.add (note (65, 9.96, 2.04));         //   the half ends and does not make the Am an Fmaj7
    addChord (p, { 53, 57, 60 }, 10, 2);
    addChord (p, { 57, 60, 64 }, 12, 2);         // bar 4: Am, then C; an A that overhangs the half by
    p.notes.getReference (p.notes.size() - 3).lengthBeats = 2.05;   // 0.05 does not make the C an Am7
    addChord (p, { 60, 64, 67 }, 14, 2);
    p.notes.add (note (60, 16, 1));              // bar 5: a single tone, no chord
    p.notes.add (note (62, 17.97, 0.05));        //   and a blip across the half bar that sounds in
                                                 //   neither half by more than 0.05

    juce::Array<Bar> bars;
    juce::Array<NamedChord> named;
    readChords (p.notes, 6, Rhythm::BarMap(), bars, named);

    ASSERT_EQ (bars.size(), 6);
    EXPECT_EQ (chordsOf (bars[0]), "0:C");
    EXPECT_EQ (chordsOf (bars[1]), "2:F");
    EXPECT_EQ (chordsOf (bars[2]), "0:Am 2:F");
    EXPECT_EQ (chordsOf (bars[3]), "0:Am 2:C");
    EXPECT_EQ (chordsOf (bars[4]), "");
    EXPECT_EQ (chordsOf (bars[5]), "");

    ASSERT_EQ (named.size(), 6);
    const char* names[] = { "C", "F", "Am", "F", "Am", "C" };
    for (int i = 0; i < named.size(); ++i)
        EXPECT_EQ (named[i].root + named[i].quality, names[i]);

    for (const auto& bar : bars)
    {
        EXPECT_EQ (bar.beats, 4.0);
        EXPECT_FALSE (bar.meterChange);
        for (const auto& hit : bar.chords)
            EXPECT_TRUE (hit.number.isEmpty() && ! hit.hold && ! hit.push);
    }
}

TEST (KeysReadChords, ASecondHalfWithNothingNewKeepsTheFirstHalfsChord)
{
    // One bar each: {pitches, start, length} of its notes, the meter and the chords a player would read.
    struct Row
    {
        const char* name;
        std::vector<Sounding> notes;
        int num;
        const char* chords;
    };
    const Row rows[] = {
        { "oom-pah-pah F in 3/4", { { { 41 }, 0, 1 }, { { 57, 60, 65 }, 1, 1 }, { { 57, 60, 65 }, 2, 1 } }, 3, "0:F" },
        { "oom-pah-pah C with the fifth below in 3/4", { { { 36 }, 0, 1 }, { { 52, 55, 60 }, 1, 1 }, { { 43 }, 2, 0.5 },
                                                         { { 52, 55, 60 }, 2.5, 0.5 } }, 3, "0:C" },
        { "a lower note on beat 3 is an inversion", { { { 60, 64, 67 }, 0, 2 }, { { 52, 60, 64, 67 }, 2, 1 } }, 3, "0:C 2:C/E" },
        { "new pitch classes from beat 2 are a new chord", { { { 41, 57, 60, 65 }, 0, 1 }, { { 58, 62, 65 }, 1, 2 } },
          3, "0:F 1:Bb" },
        { "4/4: the bass drops out for the second half", { { { 48, 64, 67, 72 }, 0, 2 }, { { 64, 67, 72 }, 2, 2 } }, 4, "0:C" },
        { "4/4: an alternating bass, root then the fifth below", { { { 48, 64, 67, 72 }, 0, 2 }, { { 43, 64, 67, 72 }, 2, 2 } },
          4, "0:C" },
        { "4/4: the fifth below with a passing tone", { { { 48, 64, 67, 72 }, 0, 2 }, { { 43, 64, 67, 72 }, 2, 2 }, { { 62 }, 3.5, 0.5 } },
          4, "0:C" },
        { "4/4: the fifth, then the root below: the bar is in root position", { { { 43, 64, 67, 72 }, 0, 2 }, { { 36, 64, 67, 72 }, 2, 2 } },
          4, "0:C" },
        { "4/4: a power chord whose third comes in", { { { 48, 55 }, 0, 2 }, { { 48, 52, 55 }, 2, 2 } }, 4, "0:C" },
        { "4/4: G, then G7 over the alternating bass's fifth", { { { 43, 59, 62, 67 }, 0, 2 }, { { 38, 59, 62, 65, 67 }, 2, 2 } },
          4, "0:G 2:G7" },
        { "4/4: a bass walking down to the third is an inversion", { { { 48, 64, 67, 72 }, 0, 2 }, { { 40, 64, 67, 72 }, 2, 2 } },
          4, "0:C 2:C/E" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (chordsOfOneBar (row.notes, row.num, 4), row.chords) << row.name;
}

TEST (KeysReadChords, NamesRootsWithFlatsAndSlashBasses)
{
    SongPart p;
    addChord (p, { 63, 67, 70 }, 0, 4);          // Eb G Bb
    addChord (p, { 55, 60, 64 }, 4, 4);          // C/G

    juce::Array<Bar> bars;
    juce::Array<NamedChord> named;
    readChords (p.notes, 2, Rhythm::BarMap(), bars, named);
    EXPECT_EQ (chordsOf (bars[0]), "0:Eb");
    EXPECT_EQ (chordsOf (bars[1]), "0:C/G");
}

TEST (KeysChordNotes, AHeardSongTakesTheFirstPartNamedBassAsTheBass)
{
    Song song;
    song.heard = true;
    song.tracks.add (part ("KEYS", { { 60, 0, 4 }, { 64, 0, 4 } }));
    song.tracks.add (part ("SYNTH BASS", { { 40, 0, 4 } }));
    auto drumsNamedBass = part ("BASS DRUM", { { 36, 0, 1 } });
    drumsNamedBass.isDrums = true;
    song.tracks.add (drumsNamedBass);
    song.tracks.add (part ("BASSES", { { 41, 0, 4 } }));
    song.tracks.add (part ("bass", { { 42, 0, 4 } }));
    song.tracks.add (part ("BASS GUITAR", { { 45, 0, 4 } }));
    song.tracks.add (part ("BASS 2", { { 47, 0, 4 } }));

    const auto notes = chordNotes (song, 0);
    ASSERT_EQ (notes.notes.size(), 2);
    EXPECT_EQ (notes.notes[0].pitch, 60);
    EXPECT_EQ (notes.notes[1].pitch, 64);
    ASSERT_EQ (notes.bass.size(), 1);
    EXPECT_EQ (notes.bass[0].pitch, 45);

    // With the bass under it the keys' C and E read as A minor.
    juce::Array<Bar> bars;
    juce::Array<NamedChord> named;
    readChords (notes, 1, Rhythm::BarMap(), bars, named);
    EXPECT_EQ (chordsOf (bars[0]), "0:Am");

    // The bass part itself takes the next part named BASS; a played song takes the part the bass part is
    // written from (the lowest pitched part, here SYNTH BASS); indexes outside the song give nothing.
    ASSERT_EQ (chordNotes (song, 5).bass.size(), 1);
    EXPECT_EQ (chordNotes (song, 5).bass[0].pitch, 47);
    song.heard = false;
    ASSERT_EQ (chordNotes (song, 0).bass.size(), 1);
    EXPECT_EQ (chordNotes (song, 0).bass[0].pitch, 40);
    EXPECT_TRUE (chordNotes (song, 1).bass.isEmpty());
    EXPECT_TRUE (chordNotes (song, 7).notes.isEmpty());
    EXPECT_TRUE (chordNotes (song, -1).notes.isEmpty());
}

TEST (KeysChordNotes, TheBassPlayersNoteIsTheChordsBass)
{
    // Pads or keys over a bass track, one bar of 4/4 each: the chord chart reads the chord a player
    // would name, with the bass player's note as its bass and passing notes left out.
    using Chord = std::tuple<std::vector<int>, double, double>;    // pitches, start, length
    struct Row
    {
        const char* name;
        std::vector<Chord> keys;
        std::vector<std::pair<int, double>> bass;                   // pitch and start, each up to the next
        const char* chords;
    };
    const Row rows[] = {
        { "A minor pad in first inversion over A", { { { 60, 64, 69 }, 0, 4 } }, { { 45, 0 } }, "0:Am" },
        { "Am7 voiced C-E-G-A over A", { { { 60, 64, 67, 69 }, 0, 4 } }, { { 45, 0 } }, "0:Am7" },
        { "C over E in the bass", { { { 60, 64, 67 }, 0, 4 } }, { { 40, 0 } }, "0:C/E" },
        { "G7 over B", { { { 62, 65, 67, 71 }, 0, 4 } }, { { 47, 0 } }, "0:G7/B" },
        { "G, then D over F# in the second half", { { { 55, 59, 62 }, 0, 2 }, { { 57, 62, 66 }, 2, 2 } }, { { 43, 0 }, { 42, 2 } },
          "0:G 2:D/F#" },
        { "F over its root with a passing E on beat 4", { { { 57, 60, 65 }, 0, 4 } }, { { 41, 0 }, { 40, 3 } }, "0:F" },
        { "C with root and fifth in the bass", { { { 60, 64, 67 }, 0, 4 } }, { { 36, 0 }, { 43, 2 } }, "0:C" },
        { "bass enters on beat 2 under a D pad", { { { 62, 66, 69 }, 0, 4 } }, { { 38, 1 } }, "0:D" },
        { "bass pushes the C an eighth early", { { { 60, 64, 67 }, 0, 4 } }, { { 36, -0.5 } }, "0:C" },
        { "A held from the bar before under F, then F", { { { 57, 60, 65 }, 0, 4 } }, { { 45, -2 }, { 41, 2 } }, "0:F/A 2:F" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Song song;
        auto keys = part ("PAD", {});
        for (const auto& [pitches, start, length] : row.keys)
            for (auto pitch : pitches)
                keys.notes.add (note (pitch, start, length));
        auto bass = part ("BASS", {});
        for (size_t i = 0; i < row.bass.size(); ++i)
        {
            const double end = i + 1 < row.bass.size() ? row.bass[i + 1].second : 4.0;
            bass.notes.add (note (row.bass[i].first, row.bass[i].second, end - row.bass[i].second));
        }
        song.tracks.add (bass);
        song.tracks.add (keys);
        song.tracks.add (drums (1));

        const auto chart = buildChart (song, chordChart, -1, {});
        ASSERT_EQ (chart.bars.size(), 1);
        EXPECT_EQ (chordsOf (chart.bars[0]), row.chords);
    }
}

TEST (KeysChordNotes, ALegatoBassUnderAStrummedGuitarIsTheChordsBass)
{
    // A guitar strums C and A minor with the open low E under them, as accompaniment generators voice
    // them, then F and G from their roots. The bass player lets every note ring a little into the next and doubles some:
    // still one line, so the chords are named over its roots, not over the guitar's E.
    Song song;
    auto guitar = part ("GUITAR", {});
    const std::vector<std::vector<int>> shapes = { { 40, 48, 55, 60, 64 }, { 40, 45, 52, 57, 60 },
                                                   { 41, 48, 53, 57, 60 }, { 43, 47, 50, 55, 59 } };
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
            for (int pitch : shapes[(size_t) bar])
                guitar.notes.add (note (pitch, bar * 4 + beat, 0.9));
    auto bass = part ("BASS", {});
    const int roots[] = { 36, 33, 29, 31 };
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; beat += 2)
        {
            bass.notes.add (note (roots[bar], bar * 4 + beat, bar == 3 && beat == 2 ? 2.0 : 2.4));
            if (beat == 0)
                bass.notes.add (note (roots[bar], bar * 4 + 0.01, 0.5));
        }
    song.tracks.add (bass);
    song.tracks.add (guitar);
    song.tracks.add (drums (4));

    const auto chart = buildChart (song, chordChart, -1, {});
    ASSERT_EQ (chart.bars.size(), 4);
    const char* expected[] = { "0:C", "0:Am", "0:F", "0:G" };
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_EQ (chordsOf (chart.bars[bar]), expected[bar]) << "bar " << bar + 1;

    // Chords struck in the lowest part are no bass line: a left hand of triads leaves the guitar alone.
    EXPECT_TRUE (playsALine (bass));
    auto leftHand = part ("LEFT HAND", {});
    for (int bar = 0; bar < 4; ++bar)
        for (int pitch : { roots[bar], roots[bar] + 7 })
            leftHand.notes.add (note (pitch, bar * 4, 4));
    EXPECT_FALSE (playsALine (leftHand));
}

TEST (KeysSpellChord, RespellsRootAndBassWithSharps)
{
    struct Case
    {
        const char* root;
        const char* quality;
        bool flats;
        const char* spelledRoot;
        const char* spelledQuality;
    };
    const Case cases[] = {
        { "Bb", "7/Eb", false, "A#", "7/D#" },
        { "Bb", "7/Eb", true, "Bb", "7/Eb" },
        { "Db", "m", false, "C#", "m" },
        { "C", "/E", false, "C", "/E" },
        { "X", "m7/Ab/Gb", false, "X", "m7/Ab/F#" },
        { "Ab", "m7/Q", false, "G#", "m7/Q" },
    };

    for (const auto& c : cases)
    {
        juce::String root (c.root), quality (c.quality);
        spellChord (root, quality, c.flats);
        EXPECT_EQ (root, c.spelledRoot);
        EXPECT_EQ (quality, c.spelledQuality);
    }
}

TEST (KeysSpellChord, MinorKeysSharpTheirLeadingToneAndChordTonesInTheBassFollowTheRoot)
{
    KeyInfo aMinor { 0, true, "A minor", "numbers from C" };
    KeyInfo dMinor { 5, true, "D minor", "numbers from F" };
    KeyInfo gMinor { 10, true, "G minor", "numbers from Bb" };
    KeyInfo cMajor { 0, true, "C major", "numbers from C" };
    KeyInfo eMinor { 7, false, "E minor", "numbers from G" };
    EXPECT_EQ (leadingToneOf (aMinor), 8);
    EXPECT_EQ (leadingToneOf (dMinor), 1);
    EXPECT_EQ (leadingToneOf (gMinor), 6);
    EXPECT_EQ (leadingToneOf (cMajor), -1);
    EXPECT_EQ (leadingToneOf (KeyInfo()), -1);

    struct Row
    {
        const KeyInfo* key;
        const char* root;
        const char* quality;
        const char* spelled;
    };
    const Row rows[] = {
        { &aMinor, "E", "/Ab", "E/G#" },
        { &aMinor, "Ab", "dim", "G#dim" },
        { &aMinor, "E", "7/Ab", "E7/G#" },
        { &aMinor, "Bb", "", "Bb" },                 // everything else keeps the key's flats
        { &dMinor, "A", "7/Db", "A7/C#" },
        { &dMinor, "Db", "dim7", "C#dim7" },
        { &dMinor, "Bb", "/D", "Bb/D" },
        { &gMinor, "D", "/Gb", "D/F#" },
        { &gMinor, "Eb", "maj7", "Ebmaj7" },
        { &cMajor, "D", "/Gb", "D/F#" },             // a chord tone in the bass, in a major key too
        { &cMajor, "Ab", "/C", "Ab/C" },
        { &cMajor, "Eb", "7/Db", "Eb7/Db" },
        { &cMajor, "C", "/Db", "C/Db" },             // not a chord tone: the key's spelling
        { &eMinor, "B", "7/Eb", "B7/D#" },
        { &eMinor, "Db", "/F", "C#/E#" },            // C# major's third is E#
    };

    for (const auto& row : rows)
    {
        juce::String root (row.root), quality (row.quality);
        spellChord (root, quality, row.key->flats, leadingToneOf (*row.key));
        EXPECT_EQ (root + quality, row.spelled) << row.key->name << ": " << row.root << row.quality;
    }
}

TEST (KeysSpellChord, ARootOutsideTheKeyIsNamedAsItsNashvilleDegreeReads)
{
    // Borrowed chords are flat degrees (bIII, bVI, bVII, bII) whatever the key's own signs, and the
    // raised fourth is sharp: rock's G-Bb-C, a D major song's Bb, C major's F#m7b5.
    const KeyInfo cMajor { 0, true, "C major", "numbers from C" };
    const KeyInfo gMajor { 7, false, "G major", "numbers from G" };
    const KeyInfo dMajor { 2, false, "D major", "numbers from D" };
    const KeyInfo aMajor { 9, false, "A major", "numbers from A" };
    const KeyInfo eMajor { 4, false, "E major", "numbers from E" };
    const KeyInfo aMinor { 0, true, "A minor", "numbers from C" };

    struct Row
    {
        const KeyInfo* key;
        const char* root;
        const char* quality;
        const char* spelled;
        const char* number;
    };
    const Row rows[] = {
        { &cMajor, "Gb", "m7b5", "F#m7b5", "#4" },
        { &cMajor, "Gb", "dim7", "F#dim7", "#4" },
        { &cMajor, "Bb", "", "Bb", "b7" },
        { &cMajor, "Db", "", "Db", "b2" },
        { &gMajor, "Bb", "", "Bb", "b3" },
        { &gMajor, "Eb", "maj7", "Ebmaj7", "b6" },
        { &gMajor, "Bb", "/D", "Bb/D", "b3" },
        { &gMajor, "Db", "7", "C#7", "#4" },
        { &gMajor, "Gb", "m", "F#m", "7" },          // the key's own notes keep the key's sharps
        { &dMajor, "Bb", "", "Bb", "b6" },
        { &aMajor, "Db", "m", "C#m", "3" },
        { &aMajor, "Bb", "", "Bb", "b2" },
        { &eMajor, "Bb", "7", "A#7", "#4" },
        { &aMinor, "Ab", "dim7", "G#dim7", "#5" },   // a minor key's leading tone stays sharp
        { &gMajor, "Ab", "dim", "G#dim", "#1" },     // passing diminished chords lead up a semitone
        { &cMajor, "Db", "dim7", "C#dim7", "#1" },
        { &cMajor, "Eb", "dim7", "D#dim7", "#2" },
        { &gMajor, "Ab", "", "Ab", "b2" },
    };

    for (const auto& row : rows)
    {
        juce::String root (row.root), quality (row.quality), number, numberQuality;
        spellChordIn (root, quality, *row.key);
        nashvilleFor (root, quality, row.key->majorTonicPc, number, numberQuality);
        EXPECT_EQ (root + quality, row.spelled) << row.key->name << ": " << row.root << row.quality;
        EXPECT_EQ (number, row.number) << row.key->name << ": " << row.root << row.quality;
    }
}

TEST (KeysSpellChord, EverySignatureSpellsRootsAndBassesAsItsMusicReadsAndNumbersThemSo)
{
    // Chords come from the reader in flat names. A chord takes the names its tones read best with in
    // the key: D#m (D# F# A#) in B minor, not Ebm (Eb Gb Bb); F#m in F major; a bass outside the chord
    // off the chord's letters (Gm/F#, not Gm/Gb). The number follows the written name: D# in D is #1.
    struct Row
    {
        int tonic;
        bool flats;
        const char* name;
        const char* root;
        const char* quality;
        const char* spelled;
        const char* number;     // number and number quality
    };
    const Row rows[] = {
        { 0, true, "C major", "Ab", "", "Ab", "b6" },
        { 0, true, "C major", "Db", "/F", "Db/F", "b2/4" },
        { 0, true, "C major", "C", "/Bb", "C/Bb", "1/b7" },
        { 7, false, "G major", "Bb", "", "Bb", "b3" },
        { 7, false, "G major", "Eb", "m", "D#m", "#5-" },
        { 7, false, "G major", "Gb", "m7/E", "F#m7/E", "7-7/6" },
        { 7, false, "E minor", "Eb", "dim7", "D#dim7", "#5dim7" },
        { 2, false, "D major", "Eb", "m", "D#m", "#1-" },
        { 2, false, "D major", "Bb", "", "Bb", "b6" },
        { 2, false, "D major", "Gb", "/Bb", "F#/A#", "3/#5" },
        { 2, false, "B minor", "Eb", "m", "D#m", "#1-" },
        { 2, false, "B minor", "G", "/Gb", "G/F#", "4/3" },
        { 2, false, "B minor", "D", "/Db", "D/C#", "1/7" },
        { 9, false, "A major", "Eb", "m7b5", "D#m7b5", "#4-7b5" },
        { 9, false, "A major", "E", "/Eb", "E/D#", "5/#4" },
        { 4, false, "E major", "Db", "m", "C#m", "6-" },
        { 4, false, "C# minor", "Ab", "7", "G#7", "37" },
        { 11, false, "B major", "Eb", "m", "D#m", "3-" },
        { 11, false, "B major", "Gb", "7/Bb", "F#7/A#", "57/7" },
        { 11, false, "G# minor", "Eb", "7", "D#7", "37" },
        { 6, false, "F# major", "Bb", "m", "A#m", "3-" },
        { 6, false, "D# minor", "Bb", "7", "A#7", "37" },
        { 1, false, "C# major", "Eb", "m", "D#m", "2-" },
        { 5, true, "F major", "Gb", "m", "F#m", "#1-" },
        { 5, true, "F major", "Eb", "", "Eb", "b7" },
        { 5, true, "D minor", "D", "m/Db", "Dm/C#", "6-/#5" },
        { 10, true, "Bb major", "G", "m/Gb", "Gm/F#", "6-/#5" },
        { 3, true, "Eb major", "Ab", "m", "Abm", "4-" },
        { 3, true, "Eb major", "Gb", "", "Gb", "b3" },
        { 8, true, "Ab major", "Db", "", "Db", "4" },
        { 1, true, "Db major", "Ab", "7/Gb", "Ab7/Gb", "57/4" },
        { 1, true, "Bb minor", "F", "7", "F7", "37" },
        { 6, true, "Gb major", "Eb", "m", "Ebm", "6-" },
        { 6, true, "Eb minor", "Bb", "7", "Bb7", "37" },
        // E#, B#, Cb and Fb where the key's letters spell the chord: the secondary dominants and
        // leading-tone chords of the sharp keys, the subdominants and borrowed chords of the flat ones.
        { 9, false, "A major", "Db", "7/F", "C#7/E#", "37/#5" },
        { 9, false, "A major", "F", "dim7", "E#dim7", "#5dim7" },
        { 9, false, "A major", "F", "dim/Ab", "E#dim/G#", "#5dim/7" },
        { 9, false, "F# minor", "F", "dim7", "E#dim7", "#5dim7" },
        { 9, false, "A major", "F", "", "F", "b6" },
        { 4, false, "E major", "Ab", "7/C", "G#7/B#", "37/#5" },
        { 4, false, "C# minor", "C", "dim7", "B#dim7", "#5dim7" },
        { 4, false, "E major", "C", "", "C", "b6" },
        { 11, false, "B major", "Ab", "7/C", "G#7/B#", "67/#1" },
        { 6, false, "F# major", "F", "m7b5", "E#m7b5", "7-7b5" },
        { 6, false, "F# major", "Db", "7/F", "C#7/E#", "57/7" },
        { 1, false, "C# major", "C", "m7b5", "B#m7b5", "7-7b5" },
        { 1, false, "C# major", "F", "m", "E#m", "3-" },
        { 1, false, "C# major", "F", "7/A", "F7/A", "37/b6" },    // not E#7 over G double sharp
        { 6, true, "Gb major", "B", "", "Cb", "4" },
        { 6, true, "Gb major", "B", "maj7", "Cbmaj7", "4maj7" },
        { 6, true, "Gb major", "Ab", "m/B", "Abm/Cb", "2-/4" },
        { 6, true, "Eb minor", "E", "", "Fb", "b7" },
        { 1, true, "Bb minor", "B", "", "Cb", "b7" },
        { 1, true, "Db major", "Db", "m/E", "Dbm/Fb", "1-/b3" },
        { 8, true, "Ab major", "Db", "m/E", "Dbm/Fb", "4-/b6" },
    };

    for (const auto& row : rows)
    {
        const KeyInfo key { row.tonic, row.flats, row.name, {} };
        juce::String root (row.root), quality (row.quality), number, numberQuality;
        spellChordIn (root, quality, key);
        nashvilleFor (root, quality, key.majorTonicPc, number, numberQuality);
        EXPECT_EQ (root + quality, row.spelled) << row.name << ": " << row.root << row.quality;
        EXPECT_EQ (number + numberQuality, row.number) << row.name << ": " << row.root << row.quality;
    }
}

TEST (KeysSpellChord, AChoralesChordsOnTheRaisedFifthTakeTheKeysLetters)
{
    // Four voices in A major leaning on F# minor: A | C#7/E#, F#m | E#dim7, F#m | E#dim/G#, F#m/A |
    // Bm, E7 | A. The leading tone of F# minor is E#, never F; its number is #5.
    Song song;
    song.keySharps = 3;
    // A whole bar, eight half bars, a whole bar.
    const auto halves = [] (const char* name, std::initializer_list<int> pitches)
    {
        SongPart p;
        p.name = name;
        int i = 0;
        for (const int pitch : pitches)
        {
            p.notes.add (note (pitch, i == 0 ? 0.0 : 2.0 + 2.0 * i, i == 0 || i == 9 ? 4.0 : 2.0));
            ++i;
        }
        return p;
    };
    song.tracks.add (halves ("SOPRANO", { 73, 71, 69, 68, 69, 71, 69, 71, 71, 73 }));
    song.tracks.add (halves ("ALTO", { 69, 68, 66, 62, 61, 65, 66, 66, 68, 69 }));
    song.tracks.add (halves ("TENOR", { 64, 61, 61, 59, 57, 59, 61, 62, 62, 64 }));
    song.tracks.add (halves ("BASS", { 45, 53, 54, 53, 54, 56, 57, 47, 52, 45 }));

    const auto chart = buildChart (song, nashville, -1, {});
    EXPECT_EQ (chart.header.key, "A major");
    juce::StringArray names, numbers;
    for (const auto& bar : chart.bars)
    {
        juce::StringArray barNames, barNumbers;
        for (const auto& c : bar.chords)
        {
            barNames.add (c.root + c.quality);
            barNumbers.add (c.number + c.numberQuality);
        }
        names.add (barNames.joinIntoString (" "));
        numbers.add (barNumbers.joinIntoString (" "));
    }
    EXPECT_EQ (names.joinIntoString (" | "), "A | C#7/E# F#m | E#dim7 F#m | E#dim/G# F#m/A | Bm E7 | A");
    EXPECT_EQ (numbers.joinIntoString (" | "), "1 | 37/#5 6- | #5dim7 6- | #5dim/7 6-/1 | 2- 57 | 1");
}

TEST (KeysSpellChord, AChordThatReadsAlikeEitherWayTakesTheNamesOfTheChordsAroundIt)
{
    // In C minor both C#m (C# E G#) and Dbm (Db Fb Ab) need three signs: among A major chords it is
    // C#m, among A-flat and E-flat chords Dbm.
    const KeyInfo cMinor { 3, true, "C minor", "numbers from Eb" };
    struct Row
    {
        juce::Array<NamedChord> read;
        const char* spelt;
    };
    const Row rows[] = {
        { chordList ({ { "A", "" }, { "Db", "m" }, { "A", "" }, { "B", "sus2" }, { "A", "" }, { "Gb", "m" } }),
          "A C#m A Bsus2 A F#m" },
        { chordList ({ { "Ab", "" }, { "Db", "m" }, { "Eb", "" } }), "Ab Dbm Eb" },
        { chordList ({ { "Db", "m" } }), "Dbm" },
    };

    for (const auto& row : rows)
    {
        auto chords = row.read;
        spellChordsIn (chords, cMinor);
        juce::StringArray names;
        for (const auto& c : chords)
            names.add (c.root + c.quality);
        EXPECT_EQ (names.joinIntoString (" "), row.spelt);
    }
}

TEST (KeysSpellChord, AMinorSongWritesGSharpOnTheChartsAndStaves)
{
    // Am | E/G# | Am | Dm | E | Am, keys over a bass line that walks A, G#, A, D, E, A.
    Song song;
    auto keys = chords ("KEYS", { { 57, 60, 64 }, { 59, 64, 68 }, { 57, 60, 64 }, { 57, 62, 65 }, { 56, 59, 64 }, { 57, 60, 64 } });
    song.tracks.add (part ("BASS", { { 45, 0, 4 }, { 44, 4, 4 }, { 45, 8, 4 }, { 38, 12, 4 }, { 40, 16, 4 }, { 45, 20, 4 } }));
    song.tracks.add (keys);
    song.tracks.add (drums (6));

    const auto chart = buildChart (song, chordChart, -1, {});
    EXPECT_EQ (chart.header.key, "A minor");
    juce::StringArray names;
    for (const auto& bar : chart.bars)
        for (const auto& c : bar.chords)
            names.add (c.root + c.quality);
    EXPECT_EQ (names.joinIntoString (" "), "Am E/G# Am Dm E Am");

    // On the bass staff the G# sits on G's step with a sharp; in the keys' E chord too.
    const auto bass = buildChart (song, bassPart, -1, {});
    const auto& gSharp = bass.noteBars[1].notes[0];
    EXPECT_EQ (gSharp.pitch, 56);
    EXPECT_EQ (gSharp.staffPos, bassStaffPosition (55, false));
    EXPECT_EQ (gSharp.accidental, "#");
    ASSERT_EQ (bass.noteBars[4].chords.size(), 1);
    EXPECT_EQ (bass.noteBars[4].chords[0].root + bass.noteBars[4].chords[0].quality, "E");
}

TEST (KeysSongKey, ShowsTheKeyOfTheTransposedChordPart)
{
    juce::String name ("unchanged"), from ("unchanged");
    ASSERT_TRUE (songKey (demoSong(), {}, name, from));
    EXPECT_EQ (name, "A minor");
    EXPECT_EQ (from, "numbers from C");

    Meta up;
    up.transpose = 2;
    ASSERT_TRUE (songKey (demoSong(), up, name, from));
    EXPECT_EQ (name, "B minor");
    EXPECT_EQ (from, "numbers from D");

    up.transpose = 30;   // clamped to 11
    ASSERT_TRUE (songKey (demoSong(), up, name, from));
    EXPECT_EQ (name, "G# minor");
}

TEST (KeysSongKey, NoChordPartOrNoChordLeavesTheTextsAlone)
{
    Song drumsOnly;
    drumsOnly.tracks.add (drums (2));
    Song singleLine;
    singleLine.tracks.add (part ("LINE", { { 72, 0, 2 }, { 74, 2, 2 } }));

    for (const auto& song : { Song(), drumsOnly, singleLine })
    {
        juce::String name ("unchanged"), from ("unchanged");
        EXPECT_FALSE (songKey (song, {}, name, from));
        EXPECT_EQ (name, "unchanged");
        EXPECT_EQ (from, "unchanged");

        KeyInfo key;
        key.majorTonicPc = 5;
        key.name = "kept";
        EXPECT_FALSE (songKeyOf (song, barsOf (song, {}), key));
        EXPECT_EQ (key.majorTonicPc, 5);
        EXPECT_EQ (key.name, "kept");
    }
}

namespace
{
// Chords in song order and the key they name.
struct KeyRow
{
    std::initializer_list<NamedChord> chords;
    const char* name;
    const char* numbersFrom;
};

void expectKeys (std::initializer_list<KeyRow> rows)
{
    for (const auto& row : rows)
    {
        const auto key = nameKey (chordList (row.chords));
        EXPECT_EQ (key.name, row.name);
        EXPECT_EQ (key.numbersFrom, row.numbersFrom);
    }
}
} // namespace

TEST (KeysNameKey, TheFirstAndLastChordsLeanTowardsTheirKey)
{
    // G C G scores the same for C and G major and E minor C E minor for C and G major: the half points
    // for the first and last chord (the major key's tonic or its relative minor) decide.
    expectKeys ({
        { { { "G", "" }, { "C", "" }, { "G", "" } }, "G major", "numbers from G" },
        { { { "C", "" }, { "G", "" }, { "C", "" } }, "C major", "numbers from C" },
        { { { "E", "m" }, { "C", "" }, { "E", "m" } }, "E minor", "numbers from G" },
        { { { "A", "m" }, { "F", "" }, { "A", "m" } }, "A minor", "numbers from C" },
    });
}

TEST (KeysNameKey, ASongThatDwellsOnItsTonicReadsInItsKeyThroughBorrowedChordsAndColours)
{
    // Nearly every chord a song in F uses also sits in B flat, and its flat-seven chord (E flat) sits in B
    // flat alone; the chord it keeps coming home to says F. A C-G song that keeps to C stays in C, and one
    // that keeps to G is in G.
    expectKeys ({
        { { { "F", "" }, { "F", "add9" }, { "F", "6" }, { "F", "" }, { "Bb", "maj7" }, { "F", "" }, { "G", "m7" }, { "F", "" },
            { "F", "" }, { "F", "" }, { "D", "m7" }, { "F", "6" }, { "Eb", "maj7" }, { "F", "" }, { "G", "m7" }, { "Bb", "" },
            { "F", "" }, { "C", "7" }, { "Eb", "sus2" }, { "F", "add9" } },
          "F major", "numbers from F" },
        { { { "F", "6" }, { "F", "m7" } }, "F major", "numbers from F" },
        { { { "C", "" }, { "G", "" }, { "C", "" }, { "G", "/B" }, { "C", "" }, { "F", "" }, { "C", "" } }, "C major", "numbers from C" },
        { { { "G", "" }, { "C", "" }, { "G", "" }, { "D", "" }, { "G", "" }, { "C", "" }, { "G", "" } }, "G major", "numbers from G" },
    });
}

TEST (KeysReadChords, ChordsOnEveryBeatAreReadOneAtATimeAndTheSecondChordStandsOnABeat)
{
    // One bar of block chords (each with its bass at the bottom), as {pitches, start, length}, in a
    // meter, and the chart a player writes (in flat names, as the reader names them before the key
    // respells them): the chord that sounds longest in each part of the bar (the
    // first on a tie), never one chord made of two; the second chord on a beat or beat group.
    struct Row
    {
        const char* name;
        std::vector<Sounding> notes;
        int num, den;
        const char* chords;
    };
    const std::vector<int> G { 43, 59, 62, 67 }, CoverE { 40, 60, 64, 67 }, DoverFs { 42, 57, 62, 66 },
        C { 48, 60, 64, 67 }, F { 41, 60, 65, 69 }, G7 { 43, 59, 62, 65 }, Am7 { 45, 60, 64, 67 },
        D7 { 50, 60, 66, 69 }, Am { 45, 60, 64, 69 }, Dm { 50, 62, 65, 69 }, E { 40, 59, 64, 68 };
    const Row rows[] = {
        { "4/4: G, C/E, D/F#, G", { { G, 0, 1 }, { CoverE, 1, 1 }, { DoverFs, 2, 1 }, { G, 3, 1 } }, 4, 4, "0:G 2:D/Gb" },
        { "4/4: Am7 then D7, G", { { Am7, 0, 1 }, { D7, 1, 1 }, { G, 2, 2 } }, 4, 4, "0:Am7 2:G" },
        { "4/4: C for a beat and a half, G7 pushed", { { C, 0, 1.5 }, { G7, 1.5, 0.5 }, { F, 2, 2 } }, 4, 4, "0:C 2:F" },
        { "4/4: a held Cmaj9 keeps its ninth", { { { 48, 62, 64, 67, 71 }, 0, 4 } }, 4, 4, "0:Cmaj9" },
        { "4/4: a passing D over a held C is no ninth", { { C, 0, 4 }, { { 74 }, 1.5, 0.5 } }, 4, 4, "0:C" },
        { "3/4: G, C/E, D/F#", { { G, 0, 1 }, { CoverE, 1, 1 }, { DoverFs, 2, 1 } }, 3, 4, "0:G 2:D/Gb" },
        { "3/4: C, then F on beats 2 and 3", { { C, 0, 1 }, { F, 1, 2 } }, 3, 4, "0:C 1:F" },
        { "3/4: C on two beats, G7 on beat 3", { { C, 0, 2 }, { G7, 2, 1 } }, 3, 4, "0:C 2:G7" },
        { "3/4: a change on the and of 1 is written on a beat", { { C, 0, 1.5 }, { F, 1.5, 1.5 } }, 3, 4, "0:C 2:F" },
        { "6/8: C, then G7 on the second dotted quarter", { { C, 0, 1.5 }, { G7, 1.5, 1.5 } }, 6, 8, "0:C 1.5:G7" },
        { "6/8: Am, then Dm for an eighth and E for two", { { Am, 0, 1.5 }, { Dm, 1.5, 0.5 }, { E, 2, 1 } }, 6, 8, "0:Am 1.5:E" },
        { "6/8: a chord on every eighth", { { C, 0, 0.5 }, { F, 0.5, 0.5 }, { C, 1, 0.5 }, { G, 1.5, 0.5 }, { G7, 2, 0.5 }, { C, 2.5, 0.5 } },
          6, 8, "0:C 1.5:G" },
        { "5/4: C for three beats, G for two", { { C, 0, 3 }, { G, 3, 2 } }, 5, 4, "0:C 3:G" },
        { "5/8: C, then F on the second group", { { C, 0, 1.5 }, { F, 1.5, 1 } }, 5, 8, "0:C 1.5:F" },
        { "7/8: C, then G on the second group", { { C, 0, 1.5 }, { G, 1.5, 2 } }, 7, 8, "0:C 1.5:G" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (chordsOfOneBar (row.notes, row.num, row.den), row.chords) << row.name;
}

namespace
{
// A part of one line: {pitch, start, length} notes.
SongPart voice (const char* name, std::initializer_list<ChartFixtures::N> notes)
{
    return part (name, notes);
}

juce::StringArray chartChords (const Song& song)
{
    const auto chart = buildChart (song, chordChart, -1, {});
    juce::StringArray out;
    for (const auto& bar : chart.bars)
        out.add (chordsOf (bar));
    return out;
}
} // namespace

TEST (KeysEnsemble, PartsThatEachPlayALineAreReadTogether)
{
    struct Row
    {
        const char* name;
        Song song;
        juce::StringArray chords;
    };
    std::vector<Row> rows;

    // A chorale in G: G | D/F#, Em | C, Am7 | D7, G, with passing eighths in the soprano and alto.
    {
        Song s;
        s.tracks.add (voice ("SOPRANO", { { 71, 0, 1 }, { 72, 1, 0.5 }, { 71, 1.5, 0.5 }, { 69, 2, 2 }, { 67, 4, 2 }, { 67, 6, 2 },
                                          { 72, 8, 2 }, { 72, 10, 2 }, { 71, 12, 4 } }));
        s.tracks.add (voice ("ALTO", { { 67, 0, 2 }, { 66, 2, 2 }, { 64, 4, 1 }, { 66, 5, 0.5 }, { 67, 5.5, 0.5 }, { 64, 6, 2 },
                                       { 67, 8, 2 }, { 66, 10, 2 }, { 67, 12, 4 } }));
        s.tracks.add (voice ("TENOR", { { 62, 0, 2 }, { 62, 2, 2 }, { 59, 4, 2 }, { 60, 6, 2 }, { 64, 8, 2 }, { 57, 10, 2 }, { 62, 12, 4 } }));
        s.tracks.add (voice ("BASS", { { 43, 0, 2 }, { 42, 2, 2 }, { 52, 4, 2 }, { 48, 6, 2 }, { 45, 8, 2 }, { 50, 10, 2 }, { 43, 12, 4 } }));
        rows.push_back ({ "four-voice chorale", s, { "0:G 2:D/F#", "0:Em 2:C", "0:Am7 2:D7", "0:G" } });
    }

    // A string quartet in C: C over a cello walking C-G, F | G7, all four on C in octaves, C.
    {
        Song s;
        s.tracks.add (voice ("VIOLIN 1", { { 76, 0, 2 }, { 79, 2, 2 }, { 77, 4, 2 }, { 77, 6, 2 }, { 72, 8, 2 }, { 72, 10, 2 },
                                           { 76, 12, 2 }, { 72, 14, 2 } }));
        s.tracks.add (voice ("VIOLIN 2", { { 67, 0, 2 }, { 64, 2, 2 }, { 69, 4, 2 }, { 71, 6, 2 }, { 60, 8, 2 }, { 60, 10, 2 },
                                           { 67, 12, 2 }, { 67, 14, 2 } }));
        s.tracks.add (voice ("VIOLA", { { 60, 0, 2 }, { 60, 2, 2 }, { 60, 4, 2 }, { 62, 6, 2 }, { 48, 8, 2 }, { 48, 10, 2 },
                                        { 60, 12, 2 }, { 64, 14, 2 } }));
        s.tracks.add (voice ("CELLO", { { 48, 0, 1 }, { 43, 1, 1 }, { 48, 2, 1 }, { 43, 3, 1 }, { 41, 4, 2 }, { 43, 6, 2 },
                                        { 36, 8, 2 }, { 36, 10, 2 }, { 48, 12, 2 }, { 48, 14, 2 } }));
        rows.push_back ({ "string quartet", s, { "0:C", "0:F 2:G7", "0:C", "0:C" } });
    }

    // Piano hands on two tracks: a melody in the right hand over broken chords in the left.
    {
        Song s;
        auto right = voice ("PIANO RH", { { 76, 0, 2 }, { 79, 2, 2 }, { 74, 4, 2 }, { 72, 6, 2 } });
        auto left = voice ("PIANO LH", {});
        const int shapes[][4] = { { 48, 55, 52, 55 }, { 48, 55, 52, 55 }, { 43, 53, 47, 53 }, { 48, 55, 52, 55 } };
        for (int half = 0; half < 4; ++half)
            for (int i = 0; i < 4; ++i)
                left.notes.add (note (shapes[half][i], half * 2 + i * 0.5, 0.5));
        s.tracks.add (right);
        s.tracks.add (left);
        rows.push_back ({ "piano hands on two tracks", s, { "0:C", "0:G7 2:C" } });
    }

    // A melody over a bass line.
    {
        Song s;
        s.tracks.add (voice ("MELODY", { { 76, 0, 1 }, { 79, 1, 1 }, { 84, 2, 1 }, { 79, 3, 1 }, { 81, 4, 1 }, { 84, 5, 1 },
                                         { 77, 6, 1 }, { 81, 7, 1 }, { 71, 8, 1 }, { 74, 9, 1 }, { 77, 10, 1 }, { 74, 11, 1 },
                                         { 72, 12, 4 } }));
        s.tracks.add (voice ("BASS", { { 36, 0, 4 }, { 41, 4, 4 }, { 43, 8, 4 }, { 36, 12, 4 } }));
        rows.push_back ({ "melody and bass", s, { "0:C", "0:F", "0:G7", "0:C" } });
    }

    for (const auto& row : rows)
        EXPECT_EQ (chartChords (row.song).joinIntoString (" | "), row.chords.joinIntoString (" | ")) << row.name;

    // Where one part plays the chords, it is still read alone: a melody's passing notes stay out.
    Song leadSheet;
    leadSheet.tracks.add (voice ("MELODY", { { 74, 0, 1 }, { 77, 1, 1 }, { 81, 2, 2 } }));
    leadSheet.tracks.add (chords ("PIANO", { { 48, 52, 55 } }));
    EXPECT_EQ (chartChords (leadSheet).joinIntoString (" | "), "0:C");
}

TEST (KeysEnsemble, ChordsBrokenUnderATuneAreTheChordPart)
{
    // Keys break each bar's chord into single notes (a figure a bar, repeated) under a tune full of
    // passing and neighbour notes; the chord chart reads the keys (and the bass), never the tune with
    // them, and the tune stays the melody.
    struct Row
    {
        const char* name;
        int num, den;
        double step;                              // beats from one note of the figure to the next
        std::vector<std::vector<int>> figures;    // the keys' figure of each bar
        std::vector<ChartFixtures::N> tune;
        bool bass;                                // a bass part plays each bar's lowest figure note an octave down
        const char* chords;
        double ring = 0.0;                        // how far each note of the figure rings into the next
    };
    const Row rows[] = {
        { "6/8, Em arpeggios throughout", 6, 8, 0.5,
          { { 40, 43, 47, 52, 47, 43 }, { 40, 43, 47, 52, 47, 43 }, { 40, 43, 47, 52, 47, 43 }, { 40, 43, 47, 52, 47, 43 } },
          { { 71, 0, 1 }, { 69, 1, 0.5 }, { 67, 1.5, 1 }, { 66, 2.5, 0.5 }, { 64, 3, 1.5 }, { 66, 4.5, 0.5 }, { 67, 5, 0.5 },
            { 69, 5.5, 0.5 }, { 71, 6, 1 }, { 72, 7, 0.5 }, { 71, 7.5, 1 }, { 69, 8.5, 0.5 }, { 67, 9, 1.5 }, { 66, 10.5, 1 },
            { 64, 11.5, 0.5 } },
          false, "0:Em | 0:Em | 0:Em | 0:Em" },
        { "6/8, Em | C | Am | B7 arpeggios", 6, 8, 0.5,
          { { 40, 43, 47, 52, 47, 43 }, { 36, 43, 48, 52, 48, 43 }, { 33, 40, 45, 48, 45, 40 }, { 35, 42, 45, 51, 45, 42 } },
          { { 71, 0, 1 }, { 69, 1, 0.5 }, { 67, 1.5, 1 }, { 66, 2.5, 0.5 }, { 67, 3, 1 }, { 71, 4, 0.5 }, { 74, 4.5, 1.5 },
            { 72, 6, 1 }, { 71, 7, 0.5 }, { 67, 7.5, 1.5 }, { 66, 9, 1 }, { 64, 10, 0.5 }, { 72, 10.5, 1.5 } },
          false, "0:Em | 0:C | 0:Am | 0:B7" },
        { "4/4, an Alberti bass in sixteenths: C | Am | F | G7", 4, 4, 0.25,
          { { 48, 55, 52, 55 }, { 45, 52, 48, 52 }, { 41, 48, 45, 48 }, { 43, 53, 47, 50 } },
          { { 76, 0, 1 }, { 74, 1, 1 }, { 72, 2, 1 }, { 71, 3, 1 }, { 72, 4, 1 }, { 74, 5, 1 }, { 76, 6, 2 }, { 77, 8, 1 },
            { 79, 9, 1 }, { 76, 10, 1 }, { 74, 11, 1 }, { 72, 12, 1 }, { 69, 13, 1 }, { 71, 14, 2 } },
          false, "0:C | 0:Am | 0:F | 0:G7" },
        { "4/4, fingerpicked eighths over a bass: C | Am | F | G7", 4, 4, 0.5,
          { { 48, 55, 64, 60, 67, 60, 64, 55 }, { 45, 52, 64, 60, 69, 60, 64, 52 }, { 41, 48, 65, 60, 69, 60, 65, 48 },
            { 43, 50, 65, 59, 67, 59, 65, 50 } },
          { { 79, 0, 1.5 }, { 77, 1.5, 0.5 }, { 76, 2, 1 }, { 74, 3, 1 }, { 72, 4, 2 }, { 71, 6, 1 }, { 69, 7, 1 }, { 72, 8, 1.5 },
            { 74, 9.5, 0.5 }, { 76, 10, 2 }, { 74, 12, 1 }, { 72, 13, 1 }, { 71, 14, 2 } },
          true, "0:C | 0:Am | 0:F | 0:G7" },
        { "4/4, a quarter-note arpeggio of two tones a half bar: C | Am | F | G7", 4, 4, 1.0,
          { { 48, 52, 55, 52 }, { 45, 48, 52, 48 }, { 53, 57, 60, 57 }, { 53, 43, 47, 50 } },
          { { 72, 0, 1.5 }, { 74, 1.5, 0.5 }, { 76, 2, 2 }, { 72, 4, 2 }, { 71, 6, 2 }, { 69, 8, 3 }, { 67, 11, 1 },
            { 65, 12, 2 }, { 67, 14, 2 } },
          false, "0:C | 0:Am | 0:F | 0:G7", 0.3 },
        { "4/4, legato eighths whose last note rings into the next bar: C | Am | F | G", 4, 4, 0.5,
          { { 48, 52, 55, 60, 52, 55, 60, 55 }, { 45, 48, 52, 57, 48, 52, 57, 52 }, { 41, 45, 48, 53, 45, 48, 53, 48 },
            { 43, 47, 50, 55, 47, 50, 55, 50 } },
          { { 72, 0, 2 }, { 74, 2, 2 }, { 76, 4, 2 }, { 77, 6, 2 }, { 77, 8, 2 }, { 79, 10, 2 }, { 79, 12, 4 } },
          false, "0:C | 0:Am | 0:F | 0:G", 0.15 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const double barBeats = row.num * 4.0 / row.den;
        Song song;
        song.timeSigNum = row.num;
        song.timeSigDen = row.den;
        song.tracks.add (part ("TUNE", {}));
        for (const auto& n : row.tune)
            song.tracks.getReference (0).notes.add (note (n.pitch, n.start, n.length));

        auto keys = part ("KEYS", {});
        auto bass = part ("BASS", {});
        for (size_t bar = 0; bar < row.figures.size(); ++bar)
        {
            const auto& figure = row.figures[bar];
            for (double at = 0.0; at < barBeats - 1.0e-9; at += row.step)
            {
                // The song's last note rings no further than its end.
                const bool last = bar + 1 == row.figures.size() && at + row.step > barBeats - 1.0e-9;
                keys.notes.add (note (figure[(size_t) std::lround (at / row.step) % figure.size()], bar * barBeats + at,
                                      row.step + (last ? 0.0 : row.ring)));
            }
            bass.notes.add (note (figure.front() - 12, bar * barBeats, barBeats));
        }
        song.tracks.add (keys);
        if (row.bass)
            song.tracks.add (bass);

        EXPECT_EQ (suggestPart (song, chordChart), 1);
        EXPECT_EQ (suggestPart (song, melodyPart), 0);
        EXPECT_EQ (chartChords (song).joinIntoString (" | "), row.chords);
    }
}

TEST (KeysNameKey, MinorKeysAreReadFromTheMusicAndTheKeySignature)
{
    struct Row
    {
        const char* name;
        juce::Array<NamedChord> chords;
        int sharps;
        bool minor;
        const char* key;
        const char* numbersFrom;
    };
    const Row rows[] = {
        // No key signature: the tonic chord at the ends, the raised leading tone, the V-i cadence.
        { "A minor from a pickup on E", chordList ({ { "E", "" }, { "A", "m" }, { "D", "m" }, { "E", "7" }, { "A", "m" } }),
          kNoKey, false, "A minor", "numbers from C" },
        { "C minor from G7", chordList ({ { "G", "7" }, { "C", "m" }, { "F", "m" }, { "G", "7" }, { "C", "m" } }),
          kNoKey, false, "C minor", "numbers from Eb" },
        { "D minor ending on a major tonic", chordList ({ { "D", "m" }, { "G", "m" }, { "A", "7" }, { "D", "m" }, { "Bb", "" },
                                                          { "G", "m/Bb" }, { "A", "7" }, { "D", "" } }),
          kNoKey, false, "D minor", "numbers from F" },
        { "E minor over its tonic bass", chordList ({ { "C", "/E" }, { "A", "m" }, { "B", "7" }, { "E", "m" } }),
          kNoKey, false, "E minor", "numbers from G" },
        { "C major with its relative minor inside", chordList ({ { "C", "" }, { "A", "m" }, { "F", "" }, { "G", "7" }, { "C", "" } }),
          kNoKey, false, "C major", "numbers from C" },
        { "a pop song in C that opens on A minor and ends on C", chordList ({ { "A", "m" }, { "F", "" }, { "G", "" }, { "C", "" } }),
          kNoKey, false, "C major", "numbers from C" },

        // A key signature: its major or its relative minor, as the music says.
        { "one sharp, E minor", chordList ({ { "E", "m" }, { "A", "m" }, { "B", "7" }, { "E", "m" } }), 1, false, "E minor", "numbers from G" },
        { "three flats, E-flat major", chordList ({ { "Eb", "" }, { "Ab", "" }, { "Bb", "7" }, { "Eb", "" } }), -3, false,
          "Eb major", "numbers from Eb" },
        { "six sharps keep their sharps", chordList ({ { "Gb", "" }, { "B", "" }, { "Db", "7" }, { "Gb", "" } }), 6, false,
          "F# major", "numbers from F#" },
        { "the signature's minor decides where the music does not", chordList ({ { "C", "" }, { "A", "m" }, { "C", "" }, { "A", "m" } }),
          0, true, "A minor", "numbers from C" },
        { "without a signature the same chords are C major", chordList ({ { "C", "" }, { "A", "m" }, { "C", "" }, { "A", "m" } }),
          kNoKey, false, "C major", "numbers from C" },
        { "chords that plainly leave the signature's key", chordList ({ { "E", "" }, { "A", "" }, { "B", "7" }, { "E", "" },
                                                                       { "C#", "m" }, { "F#", "m" }, { "B", "7" }, { "E", "" } }),
          0, false, "E major", "numbers from E" },
        { "a piece that moves from F major to D major keeps the signature of the half it ends in",
          chordList ({ { "F", "" }, { "Bb", "" }, { "C", "7" }, { "F", "" }, { "D", "m" }, { "G", "m" }, { "C", "7" }, { "F", "" },
                       { "D", "" }, { "G", "" }, { "A", "7" }, { "D", "" }, { "B", "m" }, { "G", "" }, { "A", "7" }, { "D", "" } }),
          2, false, "D major", "numbers from D" },
        { "no half of the music is in the signature's key", chordList ({ { "A", "" }, { "D", "" }, { "E", "7" }, { "A", "" },
                                                                         { "F#", "m" }, { "D", "" }, { "E", "7" }, { "A", "" } }),
          0, false, "A major", "numbers from A" },
    };

    for (const auto& row : rows)
    {
        const auto key = nameKey (row.chords, row.sharps, row.minor);
        EXPECT_EQ (key.name, row.key) << row.name;
        EXPECT_EQ (key.numbersFrom, row.numbersFrom) << row.name;
    }
}

TEST (KeysSongKey, AMinorPieceReadsMinorWithOrWithoutItsKeySignatureAndNumbersFollow)
{
    // A minor: i | V7/G#-less pickup ... written as a four-voice chorale, one chord a half bar:
    // E | Am, Dm | E7, Am | F, Dm | E, Am.
    Song song;
    song.tracks.add (part ("SOPRANO", { { 71, 0, 4 }, { 72, 4, 2 }, { 74, 6, 2 }, { 71, 8, 2 }, { 71, 10, 2 }, { 72, 12, 2 },
                                        { 72, 14, 2 }, { 74, 16, 2 }, { 71, 18, 2 }, { 69, 20, 4 } }));
    song.tracks.add (part ("ALTO", { { 68, 0, 4 }, { 69, 4, 2 }, { 65, 6, 2 }, { 68, 8, 2 }, { 64, 10, 2 }, { 65, 12, 2 },
                                     { 65, 14, 2 }, { 68, 16, 2 }, { 64, 18, 2 }, { 64, 20, 4 } }));
    song.tracks.add (part ("TENOR", { { 64, 0, 4 }, { 64, 4, 2 }, { 62, 6, 2 }, { 62, 8, 2 }, { 60, 10, 2 }, { 60, 12, 2 },
                                      { 62, 14, 2 }, { 64, 16, 2 }, { 60, 18, 2 }, { 60, 20, 4 } }));
    song.tracks.add (part ("BASS", { { 52, 0, 4 }, { 45, 4, 2 }, { 50, 6, 2 }, { 52, 8, 2 }, { 45, 10, 2 }, { 41, 12, 2 },
                                     { 50, 14, 2 }, { 52, 16, 2 }, { 45, 18, 2 }, { 45, 20, 4 } }));

    for (const int sharps : { kNoKey, 0 })
    {
        song.keySharps = sharps;
        const auto chart = buildChart (song, nashville, -1, {});
        EXPECT_EQ (chart.header.key, "A minor") << sharps;
        EXPECT_EQ (chart.header.numbersFrom, "numbers from C") << sharps;
        ASSERT_GE (chart.bars.size(), 2);
        EXPECT_EQ (chordsOf (chart.bars[1]), "0:Am 2:Dm");
        EXPECT_EQ (chart.bars[1].chords[0].number + chart.bars[1].chords[0].numberQuality, "6-");

        juce::String name, numbers;
        ASSERT_TRUE (songKey (song, {}, name, numbers));
        EXPECT_EQ (name, "A minor");
    }

    // Moved up a tone, the signature moves with it.
    Meta up;
    up.transpose = 2;
    juce::String name, numbers;
    ASSERT_TRUE (songKey (song, up, name, numbers));
    EXPECT_EQ (name, "B minor");
    EXPECT_EQ (numbers, "numbers from D");

    // A major piece whose signature agrees: two sharps, D | G A7 | D.
    Song major;
    major.keySharps = 2;
    major.tracks.add (chords ("PIANO", { { 50, 54, 57 }, { 55, 59, 62 }, { 57, 61, 64, 67 }, { 50, 54, 57 } }));
    const auto chart = buildChart (major, chordChart, -1, {});
    EXPECT_EQ (chart.header.key, "D major");
    EXPECT_EQ (chart.header.numbersFrom, "numbers from D");
}

TEST (KeysReadChords, AWholeBarOfChordsOneAfterTheOtherIsNamedByTheLongest)
{
    // The chord over a whole bar (bass and melody staves, the road map): G, C/E, D/F#, G is G, not an
    // extended chord made of all three; a held Cmaj7 under a passing D stays Cmaj7.
    struct Row
    {
        const char* name;
        std::vector<Sounding> notes;
        const char* chord;
    };
    const Row rows[] = {
        { "G, C/E, D/F#, G", { { { 43, 59, 62, 67 }, 0, 1 }, { { 40, 60, 64, 67 }, 1, 1 }, { { 42, 57, 62, 66 }, 2, 1 },
                               { { 43, 59, 62, 67 }, 3, 1 } }, "G" },
        { "Cmaj7 with a passing D", { { { 48, 64, 67, 71 }, 0, 4 }, { { 74 }, 1, 0.5 } }, "Cmaj7" },
        { "Am for three beats, G7 for one", { { { 45, 60, 64, 69 }, 0, 3 }, { { 43, 59, 62, 65 }, 3, 1 } }, "Am" },
    };

    for (const auto& row : rows)
    {
        const auto chords = wholeBarChords (partOf (row.notes).notes, 1, Rhythm::BarMap(), KeyInfo { 0, true, "C major", "numbers from C" });
        ASSERT_EQ (chords.size(), 1);
        EXPECT_EQ (chords[0].root + chords[0].quality, row.chord) << row.name;
    }
}
