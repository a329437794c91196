// Draws every page of a fixture chart of each kind, a notice chart and the frame of a melody part for
// B-flat horns at the export's size. With QUORBEL_PAGES_DIR set, the pages are written there as
// PNG pictures (<kind>-page-N.png) for a person to look at.

#include "TestPages.h"

#include <gtest/gtest.h>

#include <set>

using namespace OstrelChart;

namespace
{

// Takes the chart by value and returns the filled copy. It overwrites the header fields named
// here, so a fixture that needs another value sets it after this call. Type, bars, sections and
// chops stay as the builder made them.
Chart songHeader (Chart chart)
{
    chart.header.title = "Harbour Lights";
    chart.header.forWhom = "for the Friday band";
    chart.header.composer = "J. Ortega";
    chart.header.arranger = "M. Lind";
    chart.header.key = "A minor";
    chart.header.bpm = 96.0;
    chart.header.source = "Keys";
    chart.feelText = "Swung 8ths " + middleDot() + " 62%";
    return chart;
}

// The same bars serve both chord kinds, so the hit added below carries a root with its quality and
// a number with its quality.
Chart chordFixture (Type kind)
{
    auto chart = songHeader (TestPages::chordChart (25, kind));
    // Meter changes name bars from 1, while the bar array counts from 0: the change at bar 9
    // belongs to index 8, and bar 10 at index 9 goes back to 4/4.
    chart.meters = juce::Array<MeterChange> { MeterChange { 1, 4, 4 }, MeterChange { 9, 3, 4 }, MeterChange { 10, 4, 4 } };

    auto& waltz = chart.bars.getReference (8);
    waltz.num = 3;
    waltz.beats = 3.0;
    waltz.meterChange = true;
    chart.bars.getReference (9).meterChange = true;

    ChordHit second;
    second.beat = 2.0;
    second.root = "Bb";
    second.quality = "maj7";
    second.number = "b7";
    second.numberQuality = "maj7";
    chart.bars.getReference (5).chords.add (second);
    // getReference adds nothing, so the builder must already have put a chord in this bar and in
    // index 24, the last of the 25.
    chart.bars.getReference (6).chords.getReference (0).push = true;
    chart.bars.getReference (24).chords.getReference (0).hold = true;
    return chart;
}

Chart roadMapFixture()
{
    auto chart = songHeader (TestPages::roadMap (30));
    chart.sections.getReference (0).name = "INTRO";
    chart.sections.getReference (0).cue = "Add markers to your song to name its sections";
    chart.sections.getReference (1).chords = "Am   F   C   G7sus4   Bbmaj7   Dm7   E7   Am";
    return chart;
}

Chart chopFixture()
{
    auto chart = songHeader (TestPages::chopChart (10, { TestPages::chop (1, 2, 48), TestPages::chop (3, 3, 61),
                                                         TestPages::chop (6, 1, 36), TestPages::chop (7, 1, 67),
                                                         TestPages::chop (9, 2, 55) }));
    // Set after songHeader, which would otherwise put "Keys" back.
    chart.header.source = "Pads";
    return chart;
}

} // namespace

TEST (Pictures, EveryKindDrawsAtTheExportSize)
{
    auto notice = songHeader (Chart {});
    notice.type = chordChart;
    notice.notice = "Nothing on \"Drums\" reads as chords.";

    // Gets a header but no bars, noteBars or drumBars, so the expected bar count below is 0 and no
    // box may be reported.
    auto melody = songHeader (Chart {});
    melody.type = melodyPart;
    melody.header.subtitle = typeName (melodyPart) + "  -  B" + flatSign() + " INSTRUMENTS";
    melody.header.writtenFor = "B" + flatSign() + " INSTRUMENTS";
    melody.header.soundingKey = "Bb major";

    const std::pair<const char*, Chart> charts[] = {
        { "chordChart", chordFixture (chordChart) }, { "nashville", chordFixture (nashville) },
        { "roadMap", roadMapFixture() },             { "sampleChop", chopFixture() },
        { "notice", notice },                        { "melodyFrame", melody },
        { "drumChart", TestPages::drumChart() },      { "melodyPart", TestPages::melodyChart() },
        { "bassPart", TestPages::bassChart() },       { "mdScore", TestPages::scoreChart() },
    };

    // An unset variable gives an empty string, which skips the writing but none of the drawing
    // checks.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("QUORBEL_PAGES_DIR", {});

    for (const auto& [name, chart] : charts)
    {
        const int pages = ChartRenderer::pageCount (chart, TestPages::kLetter);
        // A bar drawn in several boxes or on several pages counts once here, while boxes counts
        // each one.
        std::set<int> barsDrawn;
        int boxes = 0;

        for (int i = 0; i < pages; ++i)
        {
            const auto page = TestPages::render (chart, i, 7);
            // Three pixels a point on a 612 by 792 page: 612 x 3 = 1836 and 792 x 3 = 2376. A
            // wrong size ends the whole test.
            ASSERT_EQ (page.image.getWidth(), 1836);
            ASSERT_EQ (page.image.getHeight(), 2376);
            EXPECT_EQ (page.result.pageCount, pages);

            // What every page carries: the title in the header, the page label in the footer, and
            // ink inside every bar it reports.
            EXPECT_GT (page.inkCount ({ 40.0f, 48.0f, 200.0f, 30.0f }), 200) << name << " page " << i + 1;
            EXPECT_GT (page.inkCount ({ 420.0f, 736.0f, 152.0f, 18.0f }), 20) << name << " page " << i + 1;

            for (const auto& box : page.result.barBoxes)
            {
                EXPECT_GT (page.inkCount ({ box.x, box.y, box.w, box.h }), 20) << name << " bar " << box.bar;
                barsDrawn.insert (box.bar);
                ++boxes;
            }

            if (folder.isEmpty())
                continue;

            const auto file = juce::File (folder).getChildFile (juce::String (name) + "-page-" + juce::String (i + 1) + ".png");
            file.getParentDirectory().createDirectory();
            // FileOutputStream starts at the end of an existing file, so a picture from an earlier
            // run has to go first or the new bytes would follow it.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (page.image, out));
        }

        // Every bar of the chart on some page, in one run from bar 1 (a chop chart reports the bars
        // where its chops start).
        const int bars = chart.type == roadMap || ! chart.notice.isEmpty() ? 0
                       : chart.type == mdScore ? chart.header.bars
                       : juce::jmax (chart.bars.size(), chart.noteBars.size(), chart.drumBars.size());

        if (chart.type == sampleChop)
        {
            // A set, so chops that start in the same bar count once, as they do in barsDrawn.
            std::set<int> starts;

            for (const auto& c : chart.chops)
                starts.insert (c.bar);

            EXPECT_EQ (barsDrawn, starts) << name;
        }
        else if (bars > 0)
        {
            // Together the three checks rule out gaps: with 25 bars, 25 different numbers whose
            // smallest is 1 and largest is 25 must be all of 1 to 25.
            EXPECT_EQ ((int) barsDrawn.size(), bars) << name;
            EXPECT_EQ (*barsDrawn.begin(), 1) << name;
            EXPECT_EQ (*barsDrawn.rbegin(), bars) << name;
        }
        else
        {
            // Reached by road maps, notices and the melody frame; the raw count is used, so even
            // one box fails.
            EXPECT_EQ (boxes, 0) << name;
        }
    }
}
