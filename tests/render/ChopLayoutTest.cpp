// The chop chart's systems and pages: each system as high as its own chops need, pages filled with
// whole systems, and no page or system without bars.

#include "ChartChopLayout.h"
#include "TestPages.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>

using namespace OstrelChart;
using namespace ChartRenderer;

namespace
{

constexpr float kSpace = 7.6f;
constexpr float kTop = 155.0f;                                     // where the header block ends
constexpr float kPlain = (3.2f + 2.0f + 4.0f + 6.2f) * kSpace;     // a line of keys on the staff: 117.04

// A white key on the bass staff for each n: G1 up to A2 and round again.
int staffKey (int n)
{
    static const int keys[] = { 43, 45, 47, 48, 50, 52, 53, 55, 57 };
    return keys[n % 9];
}

// A 45-bar chart with `dense` chops on distinct keys in bar 1 and one chop in every other bar from 2
// to lastChopBar.
Chart crowdedFirstBar (int dense, int bars = 45, int lastChopBar = 45)
{
    juce::Array<Chop> chops;

    for (int k = 0; k < dense; ++k)
        chops.add (TestPages::chop (1, 1, staffKey (k)));

    for (int bar = 2; bar <= lastChopBar; ++bar)
        chops.add (TestPages::chop (bar, 1, staffKey (bar)));

    return TestPages::chopChart (bars, chops);
}

// The staff top of each bar that holds a chop, by bar, from the boxes of a drawn page.
std::map<int, float> staffTops (const TestPages::Rendered& page)
{
    std::map<int, float> tops;

    for (const auto& box : page.result.barBoxes)
        tops.emplace (box.bar, box.y + 30.4f);

    return tops;
}

} // namespace

// One bar of six chops makes its own system tall; the other eleven lines keep 117.04 points, so the
// 45 bars need 4 pages (the dense line and two more, then four lines a page), not two lines a page.
TEST (ChopLayout, ACrowdedBarGrowsOnlyItsOwnSystem)
{
    const auto chart = crowdedFirstBar (6);
    const float dense = (3.2f + 12.2f + 5.0f * 3.9f) * kSpace;
    const auto layout = chopLayout (chart, TestPages::kLetter);

    ASSERT_EQ (layout.systems.size(), 12u);
    EXPECT_NEAR (layout.systems[0].height, dense, 1e-3f);

    for (size_t s = 1; s < layout.systems.size(); ++s)
        EXPECT_NEAR (layout.systems[s].height, kPlain, 1e-3f) << s;

    EXPECT_EQ (pageCount (chart, TestPages::kLetter), 4);
    EXPECT_EQ (layout.pageStarts, (std::vector<int> { 0, 3, 7, 11 }));

    // Drawn: under the crowded line the next two stand 117.04 apart; a page of sparse lines has four.
    const auto first = staffTops (TestPages::render (chart, 0, -1, 1.0f));
    EXPECT_NEAR (first.at (5), kTop + dense + (2.0f + 3.2f) * kSpace, 0.01f);
    EXPECT_NEAR (first.at (9) - first.at (5), kPlain, 0.01f);
    EXPECT_EQ (first.count (13), 0u);

    const auto second = staffTops (TestPages::render (chart, 1, -1, 1.0f));
    EXPECT_NEAR (second.at (13), kTop + (2.0f + 3.2f) * kSpace, 0.01f);
    EXPECT_NEAR (second.at (25) - second.at (13), 3.0f * kPlain, 0.01f);

    // Nothing of the crowded bar's room shows on the sparse lines: a line's labels sit 3.2 spaces
    // over its staff, and the paper between its bracket row and the next line's labels stays clear.
    const auto page = TestPages::render (chart, 1, -1, 3.0f);
    const float gapTop = second.at (13) + 30.4f + 5.2f * kSpace;
    EXPECT_EQ (page.inkCount ({ kTop, gapTop, 300.0f, second.at (17) - 3.2f * kSpace - gapTop - 1.0f }), 0);
}

// However the song ends, every page shows systems and every system bars: a song ending on a line's
// last bar, one ending a bar into a line, a chop after the song's counted end (a note too short to
// count for its length) that still gets its bar, and trailing bars without chops, which end the chart
// with the line where the last phrase ends. Bar 1's seven
// chops take two systems (six stand side by side), 265.24 and 117.04 points high; one line a page
// would make the 45 bars 12 pages.
TEST (ChopLayout, NoPageOrSystemWithoutBars)
{
    auto late = crowdedFirstBar (7, 44, 44);
    late.chops.add (TestPages::chop (45, 1, 48));
    auto phraseTo33 = crowdedFirstBar (7, 45, 30);
    phraseTo33.chops.getReference (phraseTo33.chops.size() - 1).bars = 4;

    const struct
    {
        const char* what;
        Chart chart;
        int bars, pages, systems;
    } cases[] = {
        { "45 bars", crowdedFirstBar (7), 45, 4, 13 },
        { "40 bars, the last at a page's end", crowdedFirstBar (7, 40, 40), 40, 3, 11 },
        { "44 bars, the last at a line's end", crowdedFirstBar (7, 44, 44), 44, 4, 12 },
        { "48 bars", crowdedFirstBar (7, 48, 48), 48, 4, 13 },
        { "49 bars", crowdedFirstBar (7, 49, 49), 49, 4, 14 },
        { "45 bars, chops to bar 30", crowdedFirstBar (7, 45, 30), 32, 3, 9 },
        { "45 bars, a phrase from bar 30 to 33", phraseTo33, 36, 3, 10 },
        { "a chop in bar 45 of 44", late, 45, 4, 13 },
        { "no chops", TestPages::chopChart (45, {}), 45, 3, 12 },
    };

    for (const auto& c : cases)
    {
        const auto layout = chopLayout (c.chart, TestPages::kLetter);
        const int pages = pageCount (c.chart, TestPages::kLetter);
        EXPECT_EQ (pages, c.pages) << c.what;
        ASSERT_EQ ((int) layout.pageStarts.size(), pages) << c.what;
        EXPECT_EQ ((int) layout.systems.size(), c.systems) << c.what;
        EXPECT_EQ (chopBarCount (c.chart), c.bars) << c.what;

        int boxes = 0;

        for (int p = 0; p < pages; ++p)
        {
            const auto shown = chopSystemsOnPage (layout, p);
            EXPECT_FALSE (shown.isEmpty()) << c.what << ", page " << p + 1;

            // Each system on the page opens with its bar number beside the staff.
            const auto page = TestPages::render (c.chart, p, -1, 1.0f);
            float top = kTop;

            for (int s = shown.getStart(); s < shown.getEnd(); ++s)
            {
                const auto& system = layout.systems[(size_t) s];
                EXPECT_LT (system.line * 4, c.bars) << c.what;
                const float staffTop = top + (2.0f + system.labelSpaces + 1.9f * (float) (system.rows - 1)) * kSpace;
                EXPECT_GT (page.inkCount ({ 40.0f, staffTop, 24.0f, 30.4f }), 5) << c.what << ", system " << s;
                top += system.height;
            }

            EXPECT_LE (top, kTop + usableHeight (TestPages::kLetter) + 1e-3f) << c.what << ", page " << p + 1;
            boxes += page.result.barBoxes.size();
        }

        EXPECT_EQ (boxes, c.chart.chops.size()) << c.what;   // every chop drawn once
        EXPECT_TRUE (chopSystemsOnPage (layout, pages).isEmpty()) << c.what;
    }
}

// A bar holding more chops than stand apart across it, or than one page can stack, goes on in further
// systems of the same bars: no system outgrows the page, and each chop is drawn once.
TEST (ChopLayout, ABarTooCrowdedSplitsIntoSystemsThatFit)
{
    const auto crowded = [] (std::initializer_list<int> keys) {
        juce::Array<Chop> chops;

        for (int k = 0; k < 24; ++k)
            chops.add (TestPages::chop (2, 1, keys.begin()[(size_t) k % keys.size()]));

        chops.add (TestPages::chop (5, 1, 48));
        return TestPages::chopChart (8, chops);
    };

    const auto white = crowded ({ 43, 45, 47, 48, 50, 52, 53, 55, 57 });   // positions 0 to 8
    const auto black = crowded ({ 44, 46, 49, 51, 54, 56 });               // positions 0 to 7, sharps

    // Across a letter page's bar of 118 points, 1 + 0.84 x 118 / (2.4 x 7.6) = 6 notes; with sharps on
    // the staff 2.8 spaces apart, the first 2.15 spaces in, 1 + (0.92 x 118 - 2.15 x 7.6) / (2.8 x 7.6) = 5; on a page 500 points high, 262 points hold (3.2 + 12.2 + (r - 1) x 3.9)
    // x 7.6 for r up to 5.
    const struct
    {
        const char* what;
        Chart chart;
        juce::Rectangle<float> page;
        std::vector<int> rows;
        int pages;
    } cases[] = { { "letter", white, TestPages::kLetter, { 6, 6, 6, 6, 1 }, 3 },
                  { "letter, sharps", black, TestPages::kLetter, { 5, 5, 5, 5, 4, 1 }, 3 },
                  { "500 high", white, { 0.0f, 0.0f, 612.0f, 500.0f }, { 5, 5, 5, 5, 4, 1 }, 6 } };

    for (const auto& c : cases)
    {
        const auto layout = chopLayout (c.chart, c.page);
        const float usable = usableHeight (c.page);
        std::vector<int> rows;

        for (const auto& system : layout.systems)
        {
            rows.push_back (system.rows);
            EXPECT_LE (system.height, usable) << c.what;
            EXPECT_EQ (system.line, rows.size() < c.rows.size() ? 0 : 1) << c.what;
        }

        EXPECT_EQ (rows, c.rows) << c.what;
        ASSERT_EQ (pageCount (c.chart, c.page), c.pages) << c.what;

        int boxes = 0;

        for (int p = 0; p < c.pages; ++p)
        {
            juce::Image image (juce::Image::ARGB, 612, (int) c.page.getHeight(), true);
            juce::Graphics g (image);
            boxes += draw (g, c.chart, c.page, p, -1).barBoxes.size();

            // Nothing drawn between the room for systems and the footer's rule.
            const float bottom = kTop + usable;
            EXPECT_TRUE (TestPages::inkBounds (image, 1.0f, { 40.0f, bottom, 532.0f, c.page.getHeight() - 59.0f - bottom }).isEmpty())
                << c.what << ", page " << p + 1;
        }

        EXPECT_EQ (boxes, 25) << c.what;
    }
}

// Sharps in a crowded bar keep clear of the note and ledger lines before them and of their own ledger
// lines: in the rows of each sharp, a column of paper stands between it and the note before, and
// between it and its own ledger lines.
TEST (ChopLayout, SharpsOfACrowdedBarKeepClearOfTheNoteBefore)
{
    juce::Array<Chop> chops;

    for (const int pitch : { 24, 25, 27, 28, 30, 32 })   // C0 to G#0: far under the staff, with ledger lines
        chops.add (TestPages::chop (1, 1, pitch));

    const auto chart = TestPages::chopChart (4, chops);
    const auto layout = chopLayout (chart, TestPages::kLetter);
    ASSERT_EQ (layout.systems.size(), 2u);   // five stand apart in the bar; the sixth goes on below

    const auto page = TestPages::render (chart, 0, -1, 3.0f);
    const auto& boxes = page.result.barBoxes;
    ASSERT_EQ (boxes.size(), 6);

    // A column of paper, a third of a point wide, from x0 to x1 over the rows top to bottom.
    const auto paperColumn = [&page] (float x0, float x1, float top, float bottom) {
        for (float x = x0; x <= x1; x += 1.0f / 3.0f)
            if (page.inkCount ({ x, top, 1.0f / 3.0f, bottom - top }) == 0)
                return true;

        return false;
    };

    int sharps = 0;

    for (int i = 1; i < boxes.size(); ++i)
    {
        if (chops[i].accidental.isEmpty() || boxes[i].y != boxes[i - 1].y)
            continue;

        const float nx = boxes[i].x + layout.placeOfChop[(size_t) i];
        const float before = boxes[i - 1].x + layout.placeOfChop[(size_t) i - 1];
        const float y = boxes[i].y + 30.4f + 30.4f - (float) chops[i].staffPos * 3.8f;
        const float top = y - 0.92f * kSpace - 0.5f, bottom = y + 0.92f * kSpace + 0.5f;

        EXPECT_TRUE (paperColumn (before + 0.5f * kSpace, nx - 1.2f * kSpace, top, bottom)) << i;   // from the note before
        EXPECT_TRUE (paperColumn (nx - 1.3f * kSpace, nx - 0.9f * kSpace, top, bottom)) << i;          // from its own ledger lines
        ++sharps;
    }

    EXPECT_EQ (sharps, 3);
}

// A line whose bars need two systems anyway is split into systems of at most half a page when that
// leaves less of a page used: twelve chops a bar, each share reaching E3 (label room 5.2 spaces),
// make systems of 6 rows 280.4 points high, one a page; systems of 5, 5 and 2 rows (250.8, 250.8
// and 161.88) fill two lines' bars into 3 pages instead of 4. Where the first six stay on the staff
// (265.2 and 280.4 points, 545.6 together) the line keeps its two systems on one page.
TEST (ChopLayout, ALineSplitAnywayTakesHalfPageSystemsWhereTheyPackBetter)
{
    const auto twoCrowdedLines = [] (std::initializer_list<int> keys) {
        juce::Array<Chop> chops;

        for (const int bar : { 1, 5 })
            for (size_t k = 0; k < 12; ++k)
                chops.add (TestPages::chop (bar, 1, keys.begin()[k % keys.size()]));

        return TestPages::chopChart (8, chops);
    };

    const struct
    {
        const char* what;
        Chart chart;
        std::vector<int> rows;
        int pages;
    } cases[] = {
        { "E3 in every share", twoCrowdedLines ({ 60, 64, 55 }), { 5, 5, 2, 5, 5, 2 }, 3 },
        { "E3 in the second share only", twoCrowdedLines ({ 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 64 }), { 6, 6, 6, 6 }, 2 },
    };

    for (const auto& c : cases)
    {
        const auto layout = chopLayout (c.chart, TestPages::kLetter);
        std::vector<int> rows;

        for (const auto& system : layout.systems)
            rows.push_back (system.rows);

        EXPECT_EQ (rows, c.rows) << c.what;
        EXPECT_EQ (pageCount (c.chart, TestPages::kLetter), c.pages) << c.what;
    }
}
