// Chord symbols and section labels over a line keep apart: the fitting of a row, and pages of every
// kind that prints chord symbols with long names crowded into bars, or long section names in bars
// side by side.

#include "TestPages.h"

#include <gtest/gtest.h>

using namespace OstrelChart;
using namespace ChartRenderer;
using TestPages::render;

namespace
{

constexpr float kL = 66.0f;   // the line area's left edge on a letter page

// Ink runs along a band of the page, split where at least minGap points of paper lie between them.
int inkRuns (const TestPages::Rendered& page, juce::Rectangle<float> band, float minGap)
{
    int runs = 0;
    float lastInk = -1.0e9f;
    const float step = 1.0f / page.scale;

    for (float x = band.getX(); x < band.getRight(); x += step)
    {
        if (page.inkCount ({ x, band.getY(), step, band.getHeight() }) == 0)
            continue;

        if (x - lastInk > minGap)
            ++runs;

        lastInk = x;
    }

    return runs;
}

// Two long symbols in bar 1, four in bar 2, one on the last beat of bar 3 against bar 4's first, and a
// symbol written twice a sixteenth apart in bar 4, as a heard chart may give it.
const struct
{
    int bar;
    double beat;
    const char* root;
    const char* quality;
} kCrowd[] = {
    { 1, 0.0, "D", "maj7/C#" }, { 1, 2.0, "Eb", "7sus4/Bb" },
    { 2, 0.0, "F#", "m7b5/C" }, { 2, 1.0, "Bb", "maj9/D" }, { 2, 2.0, "C#", "dim7/G" }, { 2, 3.0, "Ab", "13sus4" },
    { 3, 3.0, "D", "maj7/C#" },
    { 4, 0.0, "Eb", "7sus4" }, { 4, 0.25, "Eb", "7sus4" },
};

ChordHit crowdHit (int i)
{
    auto hit = TestPages::chordAt (kCrowd[i].beat, kCrowd[i].root, kCrowd[i].quality);
    hit.number = kCrowd[i].root;        // numbers as long as the names
    hit.numberQuality = kCrowd[i].quality;
    return hit;
}

juce::Array<ChordHit>& chordsOfBar (Chart& chart, int n)
{
    if (chart.type == mdScore)
        return chart.parts.getReference (0).bars.getReference (n - 1).chords;

    return chart.type == bassPart ? chart.noteBars.getReference (n - 1).chords : chart.bars.getReference (n - 1).chords;
}

Chart crowdedChart (Type kind)
{
    Chart chart = kind == mdScore ? TestPages::scoreChart()
                : kind == bassPart ? TestPages::quarterNoteChart (bassPart, 4)
                                   : TestPages::chordChart (4, kind);
    chart.sections.clear();

    for (auto& bar : chart.bars)
        bar.sectionStart = false;

    for (int n = 1; n <= chart.header.bars; ++n)
        chordsOfBar (chart, n).clear();

    for (int i = 0; i < (int) std::size (kCrowd); ++i)
        chordsOfBar (chart, kCrowd[i].bar).add (crowdHit (i));

    return chart;
}

} // namespace

TEST (ChordRows, SymbolsStandAtTheirAnchorsShrinkMoveOrGoBackToFit)
{
    const struct
    {
        const char* what;
        std::vector<SymbolWant> row;
        float limit;
        std::vector<SymbolFit> expected;
    } cases[] = {
        { "room for both", { { 0, 40 }, { 60, 30 } }, 200, { { 0, 1, 40 }, { 60, 1, 30 } } },
        { "a little long: shrinks to end a gap before the next", { { 0, 50 }, { 50, 30 } }, 200,
          { { 0, 0.9f, 45 }, { 50, 1, 30 } } },
        { "far too long: smallest size, the next moves right", { { 0, 100 }, { 50, 30 } }, 200,
          { { 0, 0.7f, 70 }, { 75, 1, 30 } } },
        { "one beat twice: the second follows the first", { { 10, 20 }, { 10, 20 } }, 200,
          { { 10, 0.7f, 14 }, { 29, 1, 20 } } },
        { "the last shrinks to the limit", { { 0, 20 }, { 100, 40 } }, 128, { { 0, 1, 20 }, { 100, 0.7f, 28 } } },
        { "past the limit: back from it, as far as needed", { { 0, 20 }, { 100, 60 } }, 130,
          { { 0, 1, 20 }, { 88, 0.7f, 42 } } },
        { "no room at all: all shrink alike from the start", { { 0, 100 }, { 10, 100 } }, 75,
          { { 0, 0.35f, 35 }, { 40, 0.35f, 35 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fits = fitSymbols (c.row, 5.0f, 0.0f, c.limit);
        ASSERT_EQ (fits.size(), c.expected.size());

        for (size_t i = 0; i < fits.size(); ++i)
        {
            EXPECT_NEAR (fits[i].x, c.expected[i].x, 1.0e-3f) << i;
            EXPECT_NEAR (fits[i].scale, c.expected[i].scale, 1.0e-3f) << i;
            EXPECT_NEAR (fits[i].width, c.expected[i].width, 1.0e-3f) << i;
        }

        for (size_t i = 1; i < fits.size(); ++i)
            EXPECT_GE (fits[i].x - (fits[i - 1].x + fits[i - 1].width), 5.0f - 1.0e-3f) << i;
    }

    EXPECT_TRUE (fitSymbols ({}, 5.0f, 0.0f, 100.0f).empty());
}

// On the chord chart, the Nashville chart, the bass part and the score's keys staff, every symbol of a
// crowded line stands apart from the others: along the row of symbols, their ink falls into as many
// runs as there are symbols, with at least 3 points of paper between two runs.
TEST (ChordRows, CrowdedBarsOfLongSymbolsNeverTouch)
{
    for (const auto kind : { chordChart, nashville, bassPart, mdScore })
    {
        SCOPED_TRACE (typeKey (kind));
        const auto page = render (crowdedChart (kind));
        const auto& boxes = page.result.barBoxes;
        ASSERT_GE (boxes.size(), 4);
        int lines = 0;

        for (int first = 0; first < 4;)
        {
            // The bars of this line, and the band their symbols stand in above the staff of the chords.
            int end = first + 1;
            while (end < 4 && boxes[end].y == boxes[first].y)
                ++end;

            const auto& box = boxes[first];
            const float staffTop = kind == mdScore ? box.y - 15.0f + 36.0f + 3.8f * kScoreStaffSpace
                                 : kind == bassPart ? box.y + 25.84f
                                                    : box.y + 15.2f;
            const float left = kind == mdScore ? box.x + 22.0f : box.x;
            int symbols = 0;

            for (const auto& c : kCrowd)
                symbols += c.bar > first && c.bar <= end ? 1 : 0;

            EXPECT_EQ (inkRuns (page, { left, staffTop - 24.0f, 572.0f - left, 22.0f }, 3.0f), symbols) << "bar " << first + 1;
            first = end;
            ++lines;
        }

        EXPECT_LE (lines, 2);
    }
}

// The score's section names keep 3 points from the chord symbols over a first staff of chords, sharps
// and flats included.
TEST (ChordRows, ScoreSectionNamesStayClearOfTheChordsUnderThem)
{
    auto chart = crowdedChart (mdScore);
    auto unnamed = chart;
    chart.sections.add ({ "INTRO", 1, 2, {}, {} });
    chart.sections.add ({ "VERSE", 3, 2, {}, {} });

    int marks = 0;
    EXPECT_EQ (TestPages::marksTouchingInk (render (chart), render (unnamed), 3.0f, &marks), 0);
    EXPECT_GT (marks, 300);
}

// Long section names in bars side by side are cut so that each label keeps clear of the next and of
// the line's end, on the chord, Nashville, drum and bass pages.
TEST (ChordRows, SectionLabelsOfNeighbouringBarsKeepApart)
{
    const juce::String names[] = { "PRE-CHORUS BUILD-UP INTO THE DROP", "CHORUS ONE WITH EVERYONE IN", "",
                                   "BREAKDOWN WITH PUSHES ON EVERY BEAT" };

    for (const auto kind : { chordChart, nashville, drumChart, bassPart })
    {
        SCOPED_TRACE (typeKey (kind));
        Chart chart = kind == bassPart ? TestPages::quarterNoteChart (bassPart, 4) : TestPages::chordChart (4, kind);

        if (kind == drumChart)
        {
            chart = TestPages::drumChart();
            chart.drumBars.removeRange (4, chart.drumBars.size());
        }

        for (int i = 0; i < 4; ++i)
        {
            const auto set = [&] (auto& bar) { bar.sectionStart = names[i].isNotEmpty(); bar.sectionName = names[i]; };

            if (kind == bassPart)
                set (chart.noteBars.getReference (i));
            else if (kind == drumChart)
                set (chart.drumBars.getReference (i));
            else
                set (chart.bars.getReference (i));
        }

        const auto page = render (chart);
        const auto& box = page.result.barBoxes[0];
        ASSERT_FLOAT_EQ (page.result.barBoxes[3].y, box.y) << "all four bars on one line";
        const float staffTop = kind == drumChart ? box.y + 49.4f : kind == bassPart ? box.y + 25.84f : box.y + 15.2f;
        const float raise = kind == drumChart ? 6.2f : 3.7f;
        const float labelTop = staffTop - (raise + 1.24f) * kStaffSpace;
        const juce::Rectangle<float> band { kL - 1.0f, labelTop - 1.0f, 572.0f - kL + 40.0f, 15.5f };

        EXPECT_EQ (inkRuns (page, band, 3.0f), 3);
        EXPECT_LE (TestPages::inkBounds (page.image, page.scale, band).getRight(), 572.5f);
    }
}
