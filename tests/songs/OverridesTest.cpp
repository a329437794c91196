#include "ChartDump.h"
#include "ChartOverrides.h"

#include <gtest/gtest.h>

namespace
{

using namespace OstrelChart;

ChordHit chord (double beat, const char* root, const char* quality, bool hold = false)
{
    ChordHit hit;
    hit.beat = beat;
    hit.root = root;
    hit.quality = quality;
    hit.hold = hold;
    return hit;
}

// A chord chart in E-flat: | Eb  Ab | Bb7 (held) | Cm | (empty) |
Chart chartInEFlat()
{
    Chart chart;
    chart.header.numbersFrom = "numbers from Eb";

    for (int n = 1; n <= 4; ++n)
    {
        Bar bar;
        bar.bar = n;
        chart.bars.add (bar);
    }

    chart.bars.getReference (0).chords = { chord (0.0, "Eb", ""), chord (2.0, "Ab", "") };
    chart.bars.getReference (1).chords = { chord (0.0, "Bb", "7", true) };
    chart.bars.getReference (2).chords = { chord (0.0, "C", "m") };
    return chart;
}

juce::ValueTree bar (int n, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree child ("BAR");
    if (n != 0)
        child.setProperty ("n", n, nullptr);
    for (const auto& [name, value] : properties)
        child.setProperty (name, value, nullptr);
    return child;
}

juce::ValueTree overrides (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree ("OVERRIDES");
    for (const auto& child : children)
        tree.appendChild (child, nullptr);
    return tree;
}

Chart applied (Chart chart, const juce::ValueTree& tree)
{
    ChartProject::applyOverrides (tree, chart);
    return chart;
}

} // namespace

TEST (Overrides, ARootReplacesTheBarsChordsWithOneNumberedInTheChartsKey)
{
    const auto chart = applied (chartInEFlat(), overrides ({ bar (1, { { "root", "F" }, { "quality", "m7" } }),
                                                              bar (3, { { "root", "Ab" }, { "hold", true }, { "push", 1 } }) }));

    ASSERT_EQ (chart.bars[0].chords.size(), 1);
    const auto& two = chart.bars[0].chords[0];
    EXPECT_EQ (two.beat, 0.0);
    EXPECT_EQ (two.root, "F");
    EXPECT_EQ (two.quality, "m7");
    EXPECT_EQ (two.number, "2");          // F minor seventh is the two chord of E-flat major
    EXPECT_EQ (two.numberQuality, "-7");
    EXPECT_FALSE (two.hold);
    EXPECT_FALSE (two.push);

    ASSERT_EQ (chart.bars[2].chords.size(), 1);
    EXPECT_EQ (chart.bars[2].chords[0].number, "4");
    EXPECT_TRUE (chart.bars[2].chords[0].hold);
    EXPECT_TRUE (chart.bars[2].chords[0].push);

    // Bars without an override stay as written.
    EXPECT_EQ (dumpChart (chart).fromFirstOccurrenceOf ("  bar 2", true, false).upToFirstOccurrenceOf ("  bar 3", false, false),
               dumpChart (chartInEFlat()).fromFirstOccurrenceOf ("  bar 2", true, false).upToFirstOccurrenceOf ("  bar 3", false, false));
}

TEST (Overrides, TheKeyOfTheNumbersComesFromTheHeadersLastWord)
{
    struct Case
    {
        const char* numbersFrom;
        const char* root;
        const char* quality;
        const char* number;
        const char* numberQuality;
    };

    const Case cases[] = {
        { "", "Bb", "7", "b7", "7" },                      // no key: counted from C
        { "numbers from nowhere", "G", "", "5", "" },      // no note name: C
        { "numbers from F#", "B", "", "4", "" },
        { "numbers from Db", "Gb", "/Bb", "4", "/6" },
        { "Eb", "Bb", "sus4", "5", "sus4" },               // a text without a space is the name itself
        { "numbers from C", "H", "m", "H", "m" },           // a root without a pitch class is its own number
    };

    for (const auto& c : cases)
    {
        auto chart = chartInEFlat();
        chart.header.numbersFrom = c.numbersFrom;
        const auto hit = applied (chart, overrides ({ bar (4, { { "root", c.root }, { "quality", c.quality } }) })).bars[3].chords;
        ASSERT_EQ (hit.size(), 1) << c.numbersFrom;
        EXPECT_EQ (hit[0].number, c.number) << c.numbersFrom << " " << c.root;
        EXPECT_EQ (hit[0].numberQuality, c.numberQuality) << c.numbersFrom << " " << c.root;
    }
}

TEST (Overrides, ClearedHoldAndPush)
{
    // "cleared" empties the bar whatever its value, before any root.
    EXPECT_TRUE (applied (chartInEFlat(), overrides ({ bar (1, { { "cleared", false }, { "root", "G" } }) })).bars[0].chords.isEmpty());

    // Without a root, hold and push mark the first chord only when present.
    const auto marked = applied (chartInEFlat(), overrides ({ bar (1, { { "push", true } }), bar (2, { { "hold", false } }),
                                                               bar (4, { { "hold", true } }) }));
    ASSERT_EQ (marked.bars[0].chords.size(), 2);
    EXPECT_TRUE (marked.bars[0].chords[0].push);
    EXPECT_FALSE (marked.bars[0].chords[0].hold);
    EXPECT_FALSE (marked.bars[0].chords[1].push);
    EXPECT_EQ (marked.bars[0].chords[1].root, "Ab");
    EXPECT_FALSE (marked.bars[1].chords[0].hold);   // the written hold taken back
    EXPECT_EQ (marked.bars[1].chords[0].root, "Bb");
    EXPECT_TRUE (marked.bars[3].chords.isEmpty());  // a bar without chords shows no mark

    // An empty root, a note or "n" alone leave the bar as written.
    const auto kept = applied (chartInEFlat(), overrides ({ bar (2, { { "root", "" }, { "note", "louder" } }), bar (3, {}) }));
    EXPECT_EQ (dumpChart (kept), dumpChart (chartInEFlat()));
}

TEST (Overrides, ChildrenApplyInOrderToTheBarsTheyName)
{
    juce::ValueTree notABar ("NOTE");
    notABar.setProperty ("n", 1, nullptr);
    notABar.setProperty ("cleared", true, nullptr);

    const auto chart = applied (chartInEFlat(), overrides ({ bar (3, { { "root", "D" } }), bar (3, { { "root", "G" }, { "quality", "7" } }),
                                                              bar (0, { { "cleared", true } }), notABar, bar (9, { { "cleared", true } }),
                                                              bar (3, { { "push", true } }) }));

    ASSERT_EQ (chart.bars[2].chords.size(), 1);
    EXPECT_EQ (chart.bars[2].chords[0].root, "G");    // the later child wins
    EXPECT_EQ (chart.bars[2].chords[0].quality, "7");
    EXPECT_EQ (chart.bars[2].chords[0].number, "3");
    EXPECT_TRUE (chart.bars[2].chords[0].push);       // and a later mark lands on its chord

    // A child without "n", of another type, or for a bar the chart does not have changes nothing.
    EXPECT_EQ (chart.bars[0].chords.size(), 2);
    EXPECT_EQ (chart.bars.size(), 4);

    // An invalid tree and a chart without chord bars pass through unchanged.
    EXPECT_EQ (dumpChart (applied (chartInEFlat(), juce::ValueTree())), dumpChart (chartInEFlat()));

    Chart bass;
    bass.type = bassPart;
    bass.noteBars.add (NoteBar {});
    EXPECT_EQ (dumpChart (applied (bass, overrides ({ bar (1, { { "root", "G" } }) }))), dumpChart (bass));
}

TEST (Overrides, AProjectsChartIsWrittenFromItsChosenPartWithItsOverrides)
{
    ChartProject::Project project;
    project.song.title = "Two Pads";

    // Two chordal parts a bar each: C major triads, and F major triads.
    for (const auto& [name, root] : { std::pair { "Low", 48 }, std::pair { "High", 53 } })
    {
        SongPart part { name, 0, false, {}, 0 };
        for (int b = 0; b < 4; ++b)
            for (const int step : { 0, 4, 7 })
                part.notes.add ({ root + step, 90, 4.0 * b, 4.0 });
        project.song.tracks.add (part);
    }

    project.focus[chordChart] = 1;
    project.overrides.appendChild (bar (2, { { "root", "Bb" } }), nullptr);

    const auto chart = ChartProject::chartOf (project, chordChart);
    EXPECT_EQ (chart.header.source, "High");
    ASSERT_EQ (chart.bars.size(), 4);
    EXPECT_EQ (chart.bars[0].chords[0].root, "F");
    EXPECT_EQ (chart.bars[1].chords[0].root, "Bb");
    EXPECT_EQ (chart.bars[1].chords[0].number, "4");   // the chart reads F major: B-flat is its four

    project.focus.clear();
    const auto automatic = ChartProject::chartOf (project, chordChart);
    EXPECT_EQ (automatic.header.source, buildChart (project.song, chordChart, -1, project.meta).header.source);
    EXPECT_EQ (automatic.bars[1].chords[0].root, "Bb");
}

TEST (Overrides, EveryChartThatPrintsChordSymbolsShowsThem)
{
    // Keys: F then C a half bar each, then Am, Dm and G a bar each; a bass on the roots and a lead line.
    ChartProject::Project project;
    SongPart keys { "KEYS", 0, false, {}, 0 };
    SongPart bass { "BASS", 1, false, {}, 0 };
    SongPart lead { "LEAD", 2, false, {}, 0 };
    const struct { double start, length; int root, third; } shapes[] = {
        { 0.0, 2.0, 53, 4 }, { 2.0, 2.0, 48, 4 }, { 4.0, 4.0, 57, 3 }, { 8.0, 4.0, 50, 3 }, { 12.0, 4.0, 55, 4 },
    };
    for (const auto& s : shapes)
    {
        for (const int step : { 0, s.third, 7 })
            keys.notes.add ({ s.root + step, 90, s.start, s.length });
        bass.notes.add ({ s.root - 24, 100, s.start, s.length });
        lead.notes.add ({ s.root + 19, 100, s.start, s.length });
    }
    project.song.tracks = { keys, bass, lead };

    project.overrides = overrides ({ bar (2, { { "root", "G" }, { "quality", "7" } }), bar (3, { { "push", true } }),
                                     bar (4, { { "cleared", true } }) });

    for (const auto kind : { chordChart, nashville, bassPart, melodyPart, mdScore })
    {
        SCOPED_TRACE (typeName (kind));
        const auto chart = ChartProject::chartOf (project, kind);
        ASSERT_EQ (chart.notice, "");

        // The chords of each bar wherever this kind prints them.
        juce::Array<juce::Array<ChordHit>> printed;
        if (kind == bassPart || kind == melodyPart)
            for (const auto& b : chart.noteBars)
                printed.add (b.chords);
        for (const auto& b : kind == mdScore ? chart.parts.getReference (0).bars : chart.bars)
            printed.add (b.chords);

        ASSERT_EQ (printed.size(), 4);
        ASSERT_EQ (printed[0].size(), 2);                  // the two-chord bar as it was read
        EXPECT_EQ (printed[0][0].root, "F");
        EXPECT_EQ (printed[0][1].root, "C");
        EXPECT_EQ (printed[0][1].beat, 2.0);
        ASSERT_EQ (printed[1].size(), 1);                  // the palette's chord
        EXPECT_EQ (printed[1][0].root + printed[1][0].quality, "G7");
        EXPECT_EQ (printed[1][0].beat, 0.0);
        ASSERT_EQ (printed[2].size(), 1);                  // pushed
        EXPECT_EQ (printed[2][0].root + printed[2][0].quality, "Dm");
        EXPECT_TRUE (printed[2][0].push);
        EXPECT_TRUE (printed[3].isEmpty());               // cleared
    }

    // The road map's form lists the same chords: F, the palette's G7 and Dm; the cleared bar adds none.
    EXPECT_EQ (buildChart (project.song, roadMap, -1, project.meta).sections[0].chords, "F   Am   Dm   G");
    const auto form = ChartProject::chartOf (project, roadMap);
    ASSERT_EQ (form.sections.size(), 1);
    EXPECT_EQ (form.sections[0].chords, "F   G7   Dm");

    // A melody part for B-flat horns reads the chord a tone up, as its notes are written; the chord
    // chart keeps the chord as given.
    project.meta.horn = "bb";
    project.overrides = overrides ({ bar (2, { { "root", "G" }, { "quality", "7/B" } }) });
    const auto horn = ChartProject::chartOf (project, melodyPart).noteBars[1].chords;
    ASSERT_EQ (horn.size(), 1);
    EXPECT_EQ (horn[0].root + horn[0].quality, "A7/C#");
    const auto concert = ChartProject::chartOf (project, chordChart).bars[1].chords;
    ASSERT_EQ (concert.size(), 1);
    EXPECT_EQ (concert[0].root + concert[0].quality, "G7/B");
}
