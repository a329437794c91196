/*
 * Pins the chart data model: how each chart kind maps to its key and two names, what freshly built
 * structs hold, and that a copied chart shares nothing with its source. Keys are checked in both
 * directions, since typeFromKey has to give back the kind that typeKey was asked about. Defaults
 * are compared as exact values, so changing a tested one in the model fails here.
 */
#include "ChartBuild.h"

#include <gtest/gtest.h>

using namespace OstrelChart;

TEST (ChartModel, KindTablesAndKeys)
{
    struct Row { Type type; const char* key; const char* name; const char* shortName; };
    const Row rows[] = {
        { roadMap, "roadMap", "ROAD MAP", "ROAD MAP" },
        { chordChart, "chordChart", "CHORD CHART", "CHORDS" },
        { nashville, "nashville", "NASHVILLE NUMBERS CHART", "NUMBERS" },
        { drumChart, "drumChart", "DRUM CHART", "DRUMS" },
        { bassPart, "bassPart", "BASS PART", "BASS" },
        { melodyPart, "melodyPart", "MELODY / HORN PART", "MELODY" },
        { sampleChop, "sampleChop", "SAMPLE CHOP CHART", "CHOPS" },
        { mdScore, "mdScore", "MD CHART", "MD" },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (typeKey (row.type), row.key);
        EXPECT_EQ (typeName (row.type), row.name);
        EXPECT_EQ (typeShortName (row.type), row.shortName);

        // For the roadMap row this start value already equals the answer, so there only the
        // returned true shows that the key was recognised.
        Type parsed = roadMap;
        EXPECT_TRUE (typeFromKey (row.key, parsed));
        EXPECT_EQ (parsed, row.type);
    }

    // A value outside the table gets a neutral name, but its key is that of a real kind, so
    // parsing that key again yields chordChart.
    const auto outside = static_cast<Type> (9);
    EXPECT_EQ (typeName (outside), "CHART");
    EXPECT_EQ (typeShortName (outside), "CHART");
    EXPECT_EQ (typeKey (outside), "chordChart");

    Type kept = bassPart;
    // Keys match exactly: other case, a trailing space, empty text and a number all fail, and a
    // failed parse leaves the caller's value as it was.
    for (auto bad : { "chordchart", "ChordChart", "chordChart ", "", "7" })
    {
        EXPECT_FALSE (typeFromKey (bad, kept)) << bad;
        EXPECT_EQ (kept, bassPart);
    }
}

TEST (ChartModel, DefaultsMeanSongValues)
{
    const Song song;
    EXPECT_EQ (song.title, "Untitled");
    EXPECT_EQ (song.bpm, 120.0);
    EXPECT_EQ (song.timeSigNum, 4);
    EXPECT_EQ (song.timeSigDen, 4);
    EXPECT_TRUE (song.tracks.isEmpty());
    EXPECT_FALSE (song.heard);
    EXPECT_EQ (SongPart().kit, -1);

    const Meta meta;
    EXPECT_TRUE (meta.title.isEmpty());
    EXPECT_EQ (meta.bpm, 0.0);
    EXPECT_EQ (meta.transpose, 0);
    EXPECT_TRUE (meta.horn.isEmpty());
    EXPECT_TRUE (meta.grid.empty());
    EXPECT_TRUE (meta.meters.empty());

    // One shared empty map for every kind without edits.
    EXPECT_TRUE (meta.editsFor (drumChart).empty());
    EXPECT_EQ (&meta.editsFor (drumChart), &meta.editsFor (bassPart));

    Meta edited;
    // Edits are stored by kind, then by bar number, so the size checked below counts edited bars,
    // not notes.
    edited.edits[bassPart][3].add ({ 0.5, 1.0, 40, 90, false });
    ASSERT_EQ (edited.editsFor (bassPart).size(), 1u);
    EXPECT_EQ (edited.editsFor (bassPart).at (3)[0].pitch, 40);
    EXPECT_TRUE (edited.editsFor (melodyPart).empty());

    const Chart chart;
    EXPECT_EQ (chart.type, chordChart);
    EXPECT_EQ (chart.grid, 16);
    EXPECT_TRUE (chart.notice.isEmpty());
    EXPECT_EQ (chart.header.title, "Untitled");
    EXPECT_EQ (chart.header.key, "C major");
    EXPECT_EQ (chart.header.producer, "Halvane Multimedia");
    EXPECT_EQ (chart.header.num, 4);
    EXPECT_EQ (chart.header.den, 4);
    EXPECT_EQ (chart.header.bpm, 120.0);

    const Chop chop;
    EXPECT_EQ (chop.pitch, 48);
    EXPECT_EQ (chop.staffPos, 3);
}

TEST (ChartModel, CopiesAreDeep)
{
    Chart original;
    Bar bar;
    bar.chords.add ({ 0.0, "A", "m", "6", "-", false, false });
    original.bars.add (bar);

    Part drums;
    drums.type = drumChart;
    drums.drumBars.add (DrumBar());
    original.parts.add (drums);

    Chart copy = original;
    // getReference is needed to reach the stored element, because operator[] on a juce::Array
    // returns a copy and the write would be lost.
    copy.bars.getReference (0).chords.getReference (0).root = "F";
    copy.parts.getReference (0).drumBars.clear();

    EXPECT_EQ (original.bars[0].chords[0].root, "A");
    EXPECT_EQ (original.parts[0].drumBars.size(), 1);
    EXPECT_TRUE (original.parts[0].bars.isEmpty());
    EXPECT_TRUE (original.parts[0].noteBars.isEmpty());
}
