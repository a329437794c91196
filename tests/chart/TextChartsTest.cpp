// The road map, the chord and Nashville charts and the sample chop chart.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

using namespace BuildTestSongs;

// Pins the section summary a road map gives. Section names come out in upper case, and a chord
// already listed in a section is not listed again: the verse plays C, F, C, G over four bars and
// reads "C   F   G".
TEST (TextRoadMap, ListsEachSectionsChordsOnceInOrder)
{
    auto song = demoSong();
    // juce::Array's operator[] returns a copy, so the edits below reach the song only through
    // getReference.
    auto& keys = song.tracks.getReference (0);
    keys.notes.clear();
    const std::initializer_list<int> c { 60, 64, 67 }, f { 65, 69, 72 }, g { 67, 71, 74 };
    addChord (keys, c, 0, 8);                    // INTRO: C, C
    addChord (keys, c, 8, 4);                    // VERSE: C, F, C, G
    addChord (keys, f, 12, 4);
    addChord (keys, c, 16, 4);
    addChord (keys, g, 20, 2);                   //   G for half a bar, then silence
    song.markers.add ({ "Verse", 8.0 });
    // Beat 24 is where bar 7 begins in 4/4. OUT still counts as a section of one bar, although the
    // bar list checked at the end stops after bar 6.
    song.markers.add ({ "Out", 24.0 });          // a silent last bar

    const auto chart = buildChart (song, roadMap, 0, {});
    EXPECT_EQ (chart.notice, "");
    EXPECT_EQ (chart.header.source, "KEYS");
    EXPECT_TRUE (dumpChart (chart).contains (lines ({ "sections",
                                                      "  \"INTRO\" bar 1 bars 2 chords \"C\" cue \"\"",
                                                      "  \"VERSE\" bar 3 bars 4 chords \"C   F   G\" cue \"\"",
                                                      "  \"OUT\" bar 7 bars 1 chords \"\" cue \"\"" })))
        << dumpChart (chart);

    // Each bar keeps the chord it lists, for the chord overrides to replace.
    juce::StringArray perBar;
    // The dash keeps a place for a bar without chords, so that a missing chord cannot pass as a
    // shorter song.
    for (const auto& bar : chart.bars)
        perBar.add (bar.chords.isEmpty() ? "-" : bar.chords[0].root + bar.chords[0].quality);
    EXPECT_EQ (perBar.joinIntoString (" "), "C C C F C G");   // the song ends where OUT begins
}

// With drums as its only part the song offers no chords. That is no error: the notice stays empty,
// and the section keeps its name and its four bars.
TEST (TextRoadMap, WithoutAChordPartTheSectionsStayEmpty)
{
    Song song;
    song.tracks.add (drums (4));
    song.markers.add ({ "Groove", 0.0 });

    const auto chart = buildChart (song, roadMap, -1, {});
    EXPECT_EQ (chart.notice, "");
    ASSERT_EQ (chart.sections.size(), 1);
    EXPECT_EQ (chart.sections[0].name, "GROOVE");
    EXPECT_EQ (chart.sections[0].bars, 4);
    EXPECT_EQ (chart.sections[0].chords, "");
}

TEST (TextRoadMap, SpellsWithTheSongsKey)
{
    // A major: the F# minor that the reader names Gb m is written with sharps.
    Song song;
    song.tracks.add (drums (4));
    // The drums are part 0 and these chords part 1. The index -1 passed below names no part, and
    // the chart still reads its chords from here.
    song.tracks.add (chords ("KEYS", { { 57, 61, 64 }, { 54, 57, 61 }, { 62, 66, 69 }, { 64, 68, 71 } }));

    const auto chart = buildChart (song, roadMap, -1, {});
    EXPECT_EQ (chart.header.key, "A major");
    EXPECT_EQ (chart.sections[0].chords, "A   F#m   D   E");
}

TEST (TextChordChart, NumbersAndSpellsEveryChordInTheChartsOwnKey)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::initializer_list<int>> chords;   // one a bar
        const char* key;
        // The four fields are joined by single spaces, and an empty one still leaves its space. A
        // plain C is therefore "C", two spaces, "1" and a trailing space.
        const char* expected[4];                                     // root quality number numberQuality
    };
    // The last C major chord is A C F, an F over its third. A lies nine semitones above C, the
    // sixth degree, so the slash bass /A becomes /6.
    const Case cases[] = {
        { "C major", { { 60, 64, 67 }, { 57, 60, 64 }, { 55, 59, 62, 65 }, { 57, 60, 65 } }, "C major",
          { "C  1 ", "A m 6 -", "G 7 5 7", "F /A 4 /6" } },
        { "A major", { { 57, 61, 64 }, { 61, 64, 68 }, { 62, 66, 69 }, { 64, 68, 71 } }, "A major",
          { "A  1 ", "C# m 3 -", "D  4 ", "E  5 " } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Song song;
        song.tracks.add (drums (4));
        song.tracks.add (chords ("KEYS", c.chords));

        const auto chart = buildChart (song, nashville, 1, {});
        EXPECT_EQ (chart.header.key, c.key);
        ASSERT_EQ (chart.bars.size(), 4);
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_EQ (chart.bars[i].chords.size(), 1);
            const auto& hit = chart.bars[i].chords[0];
            EXPECT_EQ (hit.root + " " + hit.quality + " " + hit.number + " " + hit.numberQuality, c.expected[i]);
            // The last bar sounds, so its chord is the one marked as held; the three before it
            // must not be.
            EXPECT_EQ (hit.hold, i == 3);
            EXPECT_FALSE (hit.push);
        }
    }
}

TEST (TextChordChart, TheChartsOwnPartSetsItsKey)
{
    // The song's chord part plays C major; the chosen part is a guitar playing Em C G D.
    auto song = demoSong();
    song.tracks.set (0, chords ("KEYS", { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 60, 64, 67 } }));
    song.tracks.add (chords ("GUITAR", { { 64, 67, 71 }, { 60, 64, 67 }, { 67, 71, 74 }, { 62, 66, 69 } }));

    // With no part chosen the key comes from the keyboard part. The chart below names part 2, the
    // guitar, and the same song then reads E minor.
    EXPECT_EQ (buildChart (song, roadMap, -1, {}).header.key, "C major");
    const auto chart = buildChart (song, chordChart, 2, {});
    EXPECT_EQ (chart.header.key, "E minor");
    // A minor key takes its numbers from the relative major. E lies nine semitones above G, so the
    // opening E minor chord is numbered 6, not 1.
    EXPECT_EQ (chart.header.numbersFrom, "numbers from G");
    EXPECT_EQ (chart.bars[0].chords[0].number, "6");
}

TEST (TextChordChart, HoldsTheLastChordOnlyWhenTheLastBarSounds)
{
    auto song = demoSong();
    // Beat 17 falls inside bar 5, which runs from beat 16 to 20. The marker alone stretches the
    // chart to five bars, and the whole bar counts as the section's start.
    song.markers.add ({ "Tail", 17.0 });         // one silent bar after the chords
    const auto chart = buildChart (song, chordChart, -1, {});

    ASSERT_EQ (chart.bars.size(), 5);
    EXPECT_TRUE (chart.bars[4].chords.isEmpty());
    EXPECT_TRUE (chart.bars[4].sectionStart);
    // The hold is dropped and not moved back to bar 4, the last bar with a chord.
    for (const auto& bar : chart.bars)
        for (const auto& hit : bar.chords)
            EXPECT_FALSE (hit.hold) << bar.bar;
}

TEST (TextChordChart, TransposesWhileTheChopChartKeepsTheKeysAsPlayed)
{
    Song song;
    song.tracks.add (drums (1));
    song.tracks.add (amFCG());
    // Each note is pitch, start and length in beats. The lengths probe the bar count: five beats
    // in 4/4 count as one bar, 4.6 beats in the 3/4 of bar 4 count as two, and a length of zero
    // still gets one bar.
    song.tracks.add (part ("PAD", { { 61, 0, 6 }, { 48, 8, 5 }, { 43, 12, 4.6 }, { 70, 16, 0 } }));

    Meta meta;
    meta.transpose = 3;
    meta.meters[4] = "3/4";                      // bar 4 from beat 12, bar 5 from beat 15

    // Three semitones up, a chord on A reads C. The chop chart below gets the same meta and must
    // still show pitch 61 as 61, because its pitches are the keys to press.
    EXPECT_EQ (buildChart (song, chordChart, 1, meta).bars[0].chords[0].root, "C");

    const auto chops = buildChart (song, sampleChop, 2, meta);
    EXPECT_EQ (chops.notice, "");
    EXPECT_EQ (chops.header.source, "PAD");
    EXPECT_EQ (chops.header.bars, 5);
    // The expected text opens with the "chops" heading, so endsWith checks the whole list, with no
    // chop before or after. Here pos counts letter steps up from G1: C2 is 3 (A, B, C), C#3 is 10
    // and A#3 is 15. A sharp does not move pos; it shows in acc.
    EXPECT_TRUE (dumpChart (chops).endsWith (lines ({
        "chops",
        "  chop bar 1 bars 2 pitch 61 pos 10 acc \"#\" name \"C#3\" label \"C#3 TRIGGER\" source \"PAD\"",
        "  chop bar 3 bars 1 pitch 48 pos 3 acc \"\" name \"C2\" label \"C2 TRIGGER\" source \"PAD\"",
        "  chop bar 4 bars 2 pitch 43 pos 0 acc \"\" name \"G1\" label \"G1 TRIGGER\" source \"PAD\"",
        "  chop bar 5 bars 1 pitch 70 pos 15 acc \"#\" name \"A#3\" label \"A#3 TRIGGER\" source \"PAD\"" })))
        << dumpChart (chops);
}
