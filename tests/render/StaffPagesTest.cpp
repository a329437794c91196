// The staff chart pages: systems, clefs, time signatures, bar boxes and tints of the drum chart, the
// bass and melody parts and the music director's score, and the drum bar's voices.

#include "TestPages.h"

#include <gtest/gtest.h>

#include <set>

using namespace OstrelChart;
using namespace ChartRenderer;
using TestPages::render;

namespace
{

constexpr float kL = 66.0f;     // the line area's left edge on a letter page
constexpr float kR = 572.0f;
constexpr float kTop = 155.0f;  // where the header block ends

// Draws a drum bar on a staff of space 10 (top line at 60) from x 40 over 300 points.
juce::Image drumBar (const DrumBar& bar)
{
    return TestPages::sketch (400, 160, 4.0f, [&] (juce::Graphics& g)
    {
        drawDrumBar ({ g, 20.0f, 60.0f, 360.0f, 10.0f }, bar, 40.0f, 300.0f, 4.0, 3.2f);
    });
}

float yOf (float pos) { return 60.0f + 40.0f - pos * 5.0f; }

} // namespace

TEST (DrumBars, HandsStemsUpFeetStemsDown)
{
    DrumBar bar;
    bar.hits.add (TestPages::hit (0.0, 4, 5));
    const auto hands = TestPages::inkBounds (drumBar (bar), 4.0f, { 0, 0, 400, 160 });
    EXPECT_NEAR (hands.getY(), yOf (5) - 32.0f, 1.5f);
    EXPECT_LT (hands.getBottom(), yOf (5) + 5.0f);

    bar.hits.clear();
    bar.hits.add (TestPages::hit (0.0, 4, 1, false, true));
    const auto feet = TestPages::inkBounds (drumBar (bar), 4.0f, { 0, 0, 400, 160 });
    EXPECT_NEAR (feet.getBottom(), yOf (1) + 32.0f, 1.5f);
    EXPECT_GT (feet.getY(), yOf (1) - 5.0f);
}

TEST (DrumBars, SimileAndWholeBarRestDrawOnlyTheirSign)
{
    auto bar = TestPages::grooveBar (2);
    bar.simile = true;
    const auto repeat = TestPages::inkBounds (drumBar (bar), 4.0f, { 0, 0, 400, 160 });
    EXPECT_NEAR (repeat.getCentreX(), 190.0f, 1.0f);
    EXPECT_NEAR (repeat.getCentreY(), yOf (4), 1.0f);
    EXPECT_LT (repeat.getWidth(), 22.0f);

    DrumBar rest;
    auto whole = TestPages::hit (0.0, 1, 4);
    whole.rest = true;
    whole.wholeBar = true;
    rest.hits.add (whole);
    const auto hanging = TestPages::inkBounds (drumBar (rest), 4.0f, { 0, 0, 400, 160 });
    EXPECT_NEAR (hanging.getY(), yOf (6), 0.5f);
    EXPECT_NEAR (hanging.getCentreX(), 190.0f, 1.0f);

    EXPECT_TRUE (TestPages::inkBounds (drumBar (DrumBar {}), 4.0f, { 0, 0, 400, 160 }).isEmpty());
}

TEST (DrumBars, HitsWithoutValuesAreEighthsBeamedByHalfBars)
{
    DrumBar bar;

    for (int beat = 0; beat < 4; ++beat)
        bar.hits.add (TestPages::hit (beat, 0, 5));

    bar.hits.add (TestPages::hit (0.0, 0, 1, false, true));
    const auto image = drumBar (bar);
    const auto beamsAt = [&] (float x0, float x1)
    {
        return ! TestPages::inkBounds (image, 4.0f, { x0, yOf (5) - 33.0f, x1 - x0, 4.0f }).isEmpty();
    };

    // Hands: beams over beats 1-2 and 3-4 but not across the middle; the foot hit is a quarter.
    const auto ink = TestPages::inkBounds (image, 4.0f, { 0, 0, 400, 160 });
    EXPECT_NEAR (ink.getY(), yOf (5) - 32.0f, 1.5f);
    EXPECT_NEAR (ink.getBottom(), yOf (1) + 32.0f, 1.5f);

    float xs[4] {};
    const auto slots = slotXs (slotLayout (itemsOf (bar.hits), 4.0, 10.0f), 40.0f, 300.0f);

    for (int i = 0; i < 4; ++i)
        xs[i] = slots.at (slotKey (i)) + 5.8f;

    EXPECT_TRUE (beamsAt (xs[0] + 2.0f, xs[1] - 2.0f));
    EXPECT_FALSE (beamsAt (xs[1] + 2.0f, xs[2] - 2.0f));
    EXPECT_TRUE (beamsAt (xs[2] + 2.0f, xs[3] - 2.0f));
}

TEST (StaffPages, BassPartOfSevenBarsIsFivePlusTwoWithClefAndMeterFirst)
{
    auto chart = TestPages::quarterNoteChart (bassPart, 7);
    const auto page = render (chart, 0, 3, 2.0f);
    const auto& boxes = page.result.barBoxes;
    ASSERT_EQ (boxes.size(), 7);
    EXPECT_EQ (page.result.pageCount, 1);

    // Lines of 100 points: the staff of the first at 187, of the second at 287.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (boxes[i].bar, i + 1);
        EXPECT_FLOAT_EQ (boxes[i].y, (i < 5 ? 187.0f : 287.0f) - 25.84f);
        EXPECT_FLOAT_EQ (boxes[i].h, 72.96f);
    }

    // Each line's first box covers the clef; the first line's also the time signature.
    EXPECT_FLOAT_EQ (boxes[0].x, kL);
    EXPECT_FLOAT_EQ (boxes[5].x, kL);
    EXPECT_NEAR (boxes[0].w - boxes[1].w, 56.0f, 0.01f);
    EXPECT_NEAR (boxes[5].w - boxes[6].w, 34.0f, 0.01f);
    EXPECT_NEAR (boxes[4].x + boxes[4].w, kR, 0.01f);   // still ends at the right edge
    EXPECT_NEAR (boxes[6].x + boxes[6].w, kR, 0.01f);

    // The clef on both lines, the time signature's upper number only on the first.
    EXPECT_GT (page.inkCount ({ kL + 8.0f, 187.0f + 2.0f, 8.0f, 10.0f }), 20);
    EXPECT_GT (page.inkCount ({ kL + 8.0f, 287.0f + 2.0f, 8.0f, 10.0f }), 20);
    const juce::Rectangle<float> numerator (kL + 38.0f, 187.0f + 1.5f, 8.0f, 5.0f);
    EXPECT_GT (page.inkCount (numerator), 20);
    EXPECT_EQ (page.inkCount (numerator.translated (0.0f, 100.0f)), 0);

    // The selected bar is tinted, under its notes.
    const auto tint = page.at (boxes[2].x + 2.0f, boxes[2].y + 4.0f);
    EXPECT_FALSE (TestPages::close (tint, ink::paper, 3));
    EXPECT_TRUE (TestPages::close (page.at (boxes[3].x + 2.0f, boxes[3].y + 4.0f), ink::paper));
}

TEST (StaffPages, MelodyPartHasATrebleClefAndHornFootnote)
{
    const auto chart = TestPages::melodyChart();
    const auto page = render (chart, 0, -1, 2.0f);
    EXPECT_EQ (page.result.barBoxes.size(), 6);

    // The treble clef rises above the staff and curls below it; a bass clef would not. The staff sits
    // lower by the room its raised chord symbols take.
    const float top = 187.0f + chordSymbolsLift (chart) * kStaffSpace;
    EXPECT_GT (chordSymbolsLift (chart), 0.0f);
    EXPECT_GT (page.inkCount ({ kL + 10.0f, top - 14.0f, 10.0f, 12.0f }), 10);
    EXPECT_GT (page.inkCount ({ kL + 8.0f, top + 31.0f, 10.0f, 12.0f }), 10);
    EXPECT_EQ (footnoteFor (chart), "WRITTEN FOR B" + flatSign() + " INSTRUMENTS  -  SOUNDS IN E" + flatSign() + " MAJOR");
}

// A bar whose notes climb far above the staff gets room for them even without chord symbols over it:
// the staff moves down and the notes stay clear of the header block (a piano part on the bass staff).
TEST (StaffPages, NotesHighAboveTheStaffGetRoomWithoutChordSymbols)
{
    EXPECT_EQ (chordSymbolsLift (TestPages::quarterNoteChart (bassPart, 8)), 0.0f);

    auto chart = TestPages::quarterNoteChart (bassPart, 8);
    for (auto& n : chart.noteBars.getReference (1).notes)
        n.staffPos = 20;                                  // six spaces above the top line
    const float lift = chordSymbolsLift (chart) * kStaffSpace;
    EXPECT_GT (lift, 0.0f);

    const auto page = render (chart, 0, -1, 2.0f);
    const auto& box = page.result.barBoxes.getReference (1);
    const auto notes = TestPages::inkBounds (page.image, 2.0f, { box.x + 2.0f, 140.0f, box.w - 4.0f, 187.0f + lift - 140.0f });
    ASSERT_FALSE (notes.isEmpty());
    EXPECT_GE (notes.getY(), kTop);
}

// In the score, a bass staff whose notes climb far above it moves down so that they stay off the keys
// staff over it, and the systems grow by as much.
TEST (StaffPages, AScoresHighBassNotesStayOffTheStaffAbove)
{
    const auto plain = TestPages::scoreChart();
    auto high = plain;
    for (auto& part : high.parts)
        if (part.type == bassPart)
            for (auto& n : part.noteBars.getReference (0).notes)
                n.staffPos = 30;                          // eleven spaces above the bass staff's top line
    EXPECT_GT (systemHeight (high), systemHeight (plain) + 7.0f * 5.0f);

    const auto before = render (plain, 0, -1, 2.0f), after = render (high, 0, -1, 2.0f);
    const auto& box = before.result.barBoxes.getReference (0);
    const float keysTop = kTop + 36.0f + 26.6f;
    const juce::Rectangle<float> keysStaff { box.x, keysTop - 1.0f, box.w, 30.0f };
    EXPECT_EQ (after.inkCount (keysStaff), before.inkCount (keysStaff));
}

TEST (StaffPages, DrumChartBoxesCoverTheClefAndTintTheSelectedBar)
{
    const auto chart = TestPages::drumChart();
    const auto page = render (chart, 0, 2, 2.0f);
    const auto& boxes = page.result.barBoxes;
    ASSERT_EQ (boxes.size(), chart.drumBars.size());

    const float staffTop = kTop + 54.72f;
    EXPECT_FLOAT_EQ (boxes[0].x, kL);
    EXPECT_FLOAT_EQ (boxes[0].y, staffTop - 49.4f);
    EXPECT_FLOAT_EQ (boxes[0].h, 102.6f);
    EXPECT_NEAR (boxes[1].x, boxes[0].x + boxes[0].w, 0.01f);

    // The percussion clef's two bars, and the tint of bar 2 only.
    EXPECT_TRUE (page.inked (kL + 7.2f, staffTop + 15.0f));
    EXPECT_TRUE (page.inked (kL + 12.2f, staffTop + 15.0f));
    EXPECT_FALSE (page.inked (kL + 9.5f, staffTop + 15.0f + 0.5f * 7.6f));
    EXPECT_FALSE (TestPages::close (page.at (boxes[1].x + 3.0f, boxes[1].y + 3.0f), ink::paper, 3));
    EXPECT_TRUE (TestPages::close (page.at (boxes[2].x + 3.0f, boxes[2].y + 3.0f), ink::paper));
}

TEST (StaffPages, ScoreHasOneBoxPerBarABracketAndPartNamesAndNoTint)
{
    auto chart = TestPages::scoreChart();
    const auto page = render (chart, 0, 2, 2.0f);
    const auto& boxes = page.result.barBoxes;
    const auto systems = systemsFor (chart, TestPages::kLetter);
    ASSERT_FALSE (systems.isEmpty());

    int onPage = 0;

    for (int i = 0; i < juce::jmin (systems.size(), linesPerPage (chart, TestPages::kLetter)); ++i)
        onPage += systems[i].count;

    ASSERT_EQ (boxes.size(), onPage);   // one per bar, not one per part

    for (int i = 0; i < boxes.size(); ++i)
    {
        EXPECT_EQ (boxes[i].bar, i + 1);
        EXPECT_FLOAT_EQ (boxes[i].h, systemHeight (chart));
    }

    EXPECT_FLOAT_EQ (boxes[0].x, kL + 52.0f);
    EXPECT_FLOAT_EQ (boxes[0].y, kTop + 15.0f);
    EXPECT_TRUE (TestPages::close (page.at (boxes[1].x + 3.0f, boxes[1].y + 3.0f), ink::paper));

    // Keys, bass and drums staves: tops 36 + 7 x 3.8, + 7 x (5.2 + 4.4), + 7 x (6.2 + 6.2) points down.
    const float keysTop = kTop + 36.0f + 26.6f;
    const float bassTop = keysTop + 67.2f;
    const float drumsTop = bassTop + 86.8f;
    const float bottom = drumsTop + 28.0f;

    for (float y = keysTop + 1.0f; y < bottom - 1.0f; y += 7.0f)
        EXPECT_TRUE (page.inked (kL + 46.3f, y)) << y;   // the bracket, through every staff and the gaps

    EXPECT_TRUE (page.inked (kL + 51.0f, keysTop + 1.0f));   // its serifs
    EXPECT_TRUE (page.inked (kL + 51.0f, bottom - 1.0f));

    for (const float top : { keysTop, bassTop, drumsTop })
        EXPECT_GT (page.inkCount ({ kL - 4.0f, top + 4.2f, 46.0f, 21.0f }), 30) << top;   // the part names
}

TEST (ChopPages, ChopsSharingABarKeepTheirLabelsAndBracketsApart)
{
    auto chart = TestPages::chopChart (4, { TestPages::chop (1, 1, 48), TestPages::chop (1, 2, 55), TestPages::chop (3, 1, 60) });
    const auto single = TestPages::chopChart (4, { TestPages::chop (1, 1, 48), TestPages::chop (3, 1, 60) });

    // The system keeps a label row and a bracket row for the second chop of bar 1.
    EXPECT_FLOAT_EQ (systemHeight (chart) - systemHeight (single), 3.9f * 7.6f);

    const auto page = render (chart, 0, -1, 2.0f);
    const float rb = 0.25f * (506.0f - 34.0f);
    const float h = 3.2f + 0.5f * 2.0f;   // the highest chop sits on position 10
    const float staffTop = kTop + (2.0f + h + 1.9f) * 7.6f;
    const float labelTop = staffTop - h * 7.6f;
    const float x = kL + 34.0f;

    // Two label rows over bar 1, one over bar 3, all below the line's top.
    EXPECT_GT (page.inkCount ({ x + 2.0f, labelTop + 2.0f, 40.0f, 10.0f }), 20);
    EXPECT_GT (page.inkCount ({ x + 2.0f, labelTop - 14.44f + 2.0f, 40.0f, 10.0f }), 20);
    EXPECT_GT (page.inkCount ({ x + 2.0f * rb + 2.0f, labelTop + 2.0f, 40.0f, 10.0f }), 20);
    EXPECT_EQ (page.inkCount ({ x + 2.0f * rb + 2.0f, labelTop - 14.44f + 2.0f, 40.0f, 10.0f }), 0);
    EXPECT_GE (labelTop - 14.44f, kTop);

    // Two bracket rows under bar 1: the second chop's bracket runs on into bar 2.
    const float bracket = staffTop + 30.4f + 3.1f * 7.6f;
    const auto line = [&] (float x0, float y) { return page.inkCount ({ x0, y - 1.0f, 10.0f, 2.0f }); };
    EXPECT_GT (line (x + rb / 2.0f, bracket), 0);
    EXPECT_EQ (line (x + 1.5f * rb, bracket), 0);
    EXPECT_GT (line (x + 1.5f * rb, bracket + 2.0f * 7.6f), 0);
}

// Chord symbols over a part stay clear of the notes under them (high heads with accidentals and
// ledger lines, ties, stems going up with their beam), never lower than their usual height, and the
// systems grow to hold them.
TEST (StaffPages, ChordSymbolsStayClearOfTheNotesUnderThem)
{
    const auto tied = [] (double start, int pos, bool toNext) {
        auto n = TestPages::note (start, 4, pos);
        (toNext ? n.tieToNext : n.tiedFromPrev) = true;
        return n;
    };

    for (const auto kind : { melodyPart, bassPart })
    {
        auto chart = TestPages::quarterNoteChart (kind, 4);
        auto& bars = chart.noteBars;
        bars.getReference (0).notes = { TestPages::note (0.0, 4, 12, "b"), TestPages::note (1.0, 4, 11, "#"),
                                        TestPages::note (2.0, 4, 13), TestPages::note (3.0, 4, 10, "n") };
        bars.getReference (1).notes = { TestPages::beamed (0.0, 8, 2, 0), TestPages::beamed (0.5, 8, 3, 0),
                                        TestPages::beamed (1.0, 8, 5, 0), TestPages::beamed (1.5, 8, 1, 0),
                                        TestPages::note (2.0, 4, 3), TestPages::note (3.0, 4, 2) };
        bars.getReference (2).notes = { tied (0.0, 10, true), tied (1.0, 10, false), tied (2.0, 9, true), tied (3.0, 9, false) };
        const std::pair<const char*, const char*> symbols[] = { { "B", "b" }, { "E", "m" }, { "D", "7" }, { "C", "" } };

        auto blank = chart;

        for (int i = 0; i < 4; ++i)
        {
            const auto root = juce::String (symbols[i].first) + (juce::String (symbols[i].second) == "b" ? flatSign() : juce::String());
            bars.getReference (i).chords.add (TestPages::chordAt (0.0, root, juce::String (symbols[i].second) == "b" ? juce::String() : symbols[i].second));
            blank.noteBars.getReference (i).chords.add (TestPages::chordAt (0.0, " "));   // the same room, no ink
        }

        int marks = 0;
        EXPECT_EQ (TestPages::marksTouchingInk (render (chart), render (blank), 1.0f, &marks), 0) << typeKey (kind);
        EXPECT_GT (marks, 300) << typeKey (kind);

        // Over plain notes in the staff the symbol keeps its height: a bar of middle-line quarters.
        const auto plain = render (TestPages::quarterNoteChart (kind, 4));
        auto onePlain = TestPages::quarterNoteChart (kind, 4);
        onePlain.noteBars.getReference (3).chords.add (TestPages::chordAt (0.0, "C"));
        const auto withC = render (onePlain);
        EXPECT_EQ (withC.result.barBoxes[0].y, plain.result.barBoxes[0].y) << typeKey (kind);
        EXPECT_GT (withC.inkCount ({ withC.result.barBoxes[3].x, 187.0f - 0.95f * 7.6f - 8.0f, 12.0f, 8.0f }), 20)
            << typeKey (kind);
    }
}

// Chops crowding one bar keep their ledger lines apart: between two neighbouring notes below the
// staff the ledger line's row has paper. Six stand side by side in a bar; more go on in a further
// system of the same bars.
TEST (ChopPages, CrowdedBarsKeepLedgerLinesApart)
{
    for (const int count : { 6, 8, 12 })
    {
        juce::Array<Chop> chops;

        for (int k = 0; k < count; ++k)
            chops.add (TestPages::chop (1, 1, 36));   // C2: one ledger line below the bass staff

        const auto chart = TestPages::chopChart (4, chops);
        ASSERT_EQ (pageCount (chart, TestPages::kLetter), 1);
        const auto page = render (chart, 0, -1, 3.0f);

        // Scan the ledger row across the bar in each system: inked runs separated by paper, one for
        // each note.
        std::set<float> systems;

        for (const auto& box : page.result.barBoxes)
            systems.insert (box.y);

        EXPECT_EQ ((int) systems.size(), (count + 5) / 6) << count << " chops";
        int runs = 0;

        for (const float top : systems)
        {
            const auto& box = page.result.barBoxes.getReference (0);
            const float ledgerY = top + 30.4f + 5.0f * 7.6f;   // a space below the bottom line
            bool inRun = false;

            for (float x = box.x + 1.0f; x < box.x + box.w - 1.0f; x += 1.0f / 3.0f)
            {
                const bool ink = page.inked (x, ledgerY);
                runs += ink && ! inRun ? 1 : 0;
                inRun = ink;
            }
        }

        EXPECT_EQ (runs, count) << count << " chops";
    }
}

// A chop chart's last line holds only its own bars: no barlines for bars the song does not have.
TEST (ChopPages, TheLastLineEndsWithTheSongsLastBar)
{
    const auto chart = TestPages::chopChart (5, { TestPages::chop (5, 1, 48) });
    ASSERT_EQ (pageCount (chart, TestPages::kLetter), 1);
    const auto page = render (chart, 0, -1, 3.0f);

    const float rb = 0.25f * (506.0f - 34.0f), x = kL + 34.0f;
    const auto& first = page.result.barBoxes.getFirst();   // the chop of bar 5, on the second line
    ASSERT_EQ (first.bar, 5);
    const float middle = first.y + 30.4f + 2.0f * 7.6f;   // the staff's middle line
    const float firstLine = middle - systemHeight (chart);

    for (int i = 1; i < 4; ++i)
    {
        const juce::Rectangle<float> line (x + (float) i * rb - 1.0f, firstLine - 6.0f, 2.0f, 3.0f);
        EXPECT_GT (page.inkCount (line), 0) << "line 1, barline " << i;                              // bars 2-4
        EXPECT_EQ (page.inkCount (line.translated (0.0f, systemHeight (chart))), 0) << "line 2, barline " << i;   // none after bar 5
    }
}

namespace
{

// The ink of the marks a page has and the same page without them lacks, inside an area of points.
juce::Rectangle<float> addedInk (const TestPages::Rendered& with, const TestPages::Rendered& without,
                                 juce::Rectangle<float> area)
{
    juce::Rectangle<float> found;
    bool any = false;

    for (float y = area.getY(); y < area.getBottom(); y += 1.0f / with.scale)
        for (float x = area.getX(); x < area.getRight(); x += 1.0f / with.scale)
            if (with.inked (x, y) && ! without.inked (x, y))
            {
                const juce::Rectangle<float> dot (x, y, 1.0f / with.scale, 1.0f / with.scale);
                found = any ? found.getUnion (dot) : dot;
                any = true;
            }

    return found;
}

// A bass part of bars of four quarter notes above the staff (stems down), with the last note of bar
// `from` tied into the first of the next bar; and the same part without the tie.
std::pair<Chart, Chart> tiedBassPart (int bars, int from)
{
    auto chart = TestPages::quarterNoteChart (bassPart, bars);
    for (auto& bar : chart.noteBars)
        for (auto& n : bar.notes)
            n.staffPos = 9;

    const auto untied = chart;
    chart.noteBars.getReference (from - 1).notes.getReference (3).tieToNext = true;
    chart.noteBars.getReference (from).notes.getReference (0).tiedFromPrev = true;
    return { chart, untied };
}

constexpr float kSp = 7.6f;
float staffY (float top, float pos) { return top + 4.0f * kSp - pos * kSp / 2.0f; }

} // namespace

// A tie over a barline within a line is one arc: at the barline it is near its full height, not two
// half ties meeting there in points.
TEST (StaffPages, ATieOverABarlineIsOneArc)
{
    const auto [tied, untied] = tiedBassPart (7, 2);
    const auto with = render (tied, 0, -1, 2.0f);
    const auto without = render (untied, 0, -1, 2.0f);
    const float barline = with.result.barBoxes[2].x;
    const float above = staffY (187.0f, 8.0f);

    const auto arc = addedInk (with, without, { kL, above - 20.0f, kR - kL, 20.0f });
    ASSERT_FALSE (arc.isEmpty());
    EXPECT_LT (arc.getX(), barline - 4.0f);
    EXPECT_GT (arc.getRight(), barline + 4.0f);
    EXPECT_LT (arc.getWidth(), 40.0f);

    // The arc's rise just left and just right of the barline, against its highest rise.
    const float rise = arc.getBottom() - arc.getY();
    for (const float x : { barline - 1.5f, barline + 1.0f })
    {
        const auto column = addedInk (with, without, { x, above - 20.0f, 0.5f, 20.0f });
        ASSERT_FALSE (column.isEmpty()) << x;
        EXPECT_GT (arc.getBottom() - column.getY(), 0.6f * rise) << x;
    }
}

// A tie at a line break ends at the staff's right edge and starts again after the next line's clef.
TEST (StaffPages, ATieAtALineBreakEndsAtTheEdgeAndStartsAfterTheClef)
{
    const auto [tied, untied] = tiedBassPart (7, 5);   // bars 1-5 on the first line, 6-7 on the second
    const auto with = render (tied, 0, -1, 2.0f);
    const auto without = render (untied, 0, -1, 2.0f);
    ASSERT_EQ (with.result.barBoxes[5].y, 287.0f - 25.84f);

    const float edge = with.result.barBoxes[4].x + with.result.barBoxes[4].w;
    const auto first = addedInk (with, without, { kL, staffY (187.0f, 8.0f) - 20.0f, kR - kL + 30.0f, 20.0f });
    ASSERT_FALSE (first.isEmpty());
    EXPECT_LE (first.getRight(), edge + 0.5f);
    EXPECT_GT (first.getRight(), edge - kSp);

    // The clef's ink in the middle of a space, where no staff line runs.
    const float space = staffY (287.0f, 5.0f);
    const auto clef = TestPages::inkBounds (without.image, 2.0f, { kL, space - 0.5f, 34.0f, 1.0f });
    ASSERT_FALSE (clef.isEmpty());
    const auto second = addedInk (with, without, { kL, staffY (287.0f, 8.0f) - 20.0f, kR - kL, 20.0f });
    ASSERT_FALSE (second.isEmpty());
    EXPECT_GT (second.getX(), clef.getRight() + 1.0f);
    EXPECT_LT (second.getX(), clef.getRight() + 0.5f * kSp);
    EXPECT_LT (second.getRight(), with.result.barBoxes[5].x + 60.0f);

    // Both halves are ties, long and flat, not arcs standing over one head like an accent.
    for (const auto& half : { first, second })
    {
        EXPECT_GT (half.getWidth(), 1.2f * kSp);
        EXPECT_LT (half.getHeight(), 0.4f * half.getWidth());
    }
}

// On the score the notes of a system whose bass enters tied make room after the clef, so the tie into
// the first note is as long as a tie and starts after the clef.
TEST (StaffPages, AScoresTieIntoASystemStartsAfterTheClef)
{
    auto chart = TestPages::scoreChart();
    auto& bass = chart.parts.getReference (1).noteBars;
    auto whole = TestPages::note (0.0, 1, 9);
    whole.tieToNext = true;
    bass.getReference (2).notes = { whole };
    auto first = TestPages::note (0.0, 4, 9);
    first.tiedFromPrev = true;
    bass.getReference (3).notes = { first, TestPages::note (1.0, 4, 9), TestPages::note (2.0, 4, 9), TestPages::note (3.0, 4, 9) };

    const auto page = render (chart, 0, -1, 3.0f);
    const auto& boxes = page.result.barBoxes;
    ASSERT_GT (boxes[3].y, boxes[2].y) << "bar 4 opens the second system";

    // Above the first note on the second system's bass staff, only the tie has ink (the stems go down).
    const float sp = kScoreStaffSpace;
    const float staffTop = boxes[3].y - 15.0f + 36.0f + (3.8f + 5.2f + 4.4f) * sp;
    const auto tie = TestPages::inkBounds (page.image, 3.0f, { kL + 54.0f, staffTop - 2.5f * sp, 30.0f, 1.5f * sp });
    ASSERT_FALSE (tie.isEmpty());
    EXPECT_GT (tie.getX(), kL + 74.5f);   // the clef's dots end 74.3 points into the line
    EXPECT_GT (tie.getWidth(), 1.2f * sp);
}

// Whole notes tied from bar to bar draw one arc over every barline, and the tie carried over the line
// break starts again after the clef.
TEST (StaffPages, ATieOverSeveralBarsDrawsEveryArc)
{
    auto chart = TestPages::quarterNoteChart (bassPart, 7);   // bars 1-5 on the first line, 6-7 on the second
    auto untied = chart;

    for (int i = 0; i < 7; ++i)
    {
        auto whole = TestPages::note (0.0, 1, 9);
        untied.noteBars.getReference (i).notes = { whole };
        whole.tiedFromPrev = i > 0;
        whole.tieToNext = i < 6;
        chart.noteBars.getReference (i).notes = { whole };
    }

    const auto with = render (chart, 0, -1, 2.0f);
    const auto without = render (untied, 0, -1, 2.0f);
    ASSERT_EQ (with.result.barBoxes[5].y, 287.0f - 25.84f);

    for (int i = 1; i < 7; ++i)
    {
        const auto& box = with.result.barBoxes[i];
        const float top = box.y + 25.84f;
        const float x = i == 5 ? kL + 30.0f : box.x;   // after the clef on the second line
        EXPECT_FALSE (addedInk (with, without, { x - 1.0f, staffY (top, 8.0f) - 20.0f, 2.0f, 20.0f }).isEmpty()) << "bar " << (i + 1);
    }
}

// A bar's first note stands clear of the barline: a stem going down beside it would read as a double
// bar. In the middle of the spaces, where only stems cross, there is paper for half a staff space.
TEST (StaffPages, ABarsFirstNoteStandsClearOfTheBarline)
{
    auto chart = TestPages::quarterNoteChart (bassPart, 7);
    for (auto& bar : chart.noteBars)
        for (auto& n : bar.notes)
            n.staffPos = 8;

    const auto page = render (chart, 0, -1, 2.0f);

    for (int i = 1; i < 5; ++i)
    {
        const float barline = page.result.barBoxes[i].x;
        for (const float pos : { 1.0f, 3.0f, 5.0f })
            EXPECT_EQ (page.inkCount ({ barline + 1.2f, staffY (187.0f, pos) - 0.5f, 0.5f * kSp - 1.2f, 1.0f }), 0)
                << "bar " << (i + 1) << " pos " << pos;
    }
}

// A crash over the hi-hat on one beat takes the other side of the stem, and the room for it: it never
// runs into the hi-hat of the next onset, even in a bar drawn at its natural width.
TEST (DrumBars, ACrashBesideTheHiHatKeepsClearOfTheNextHead)
{
    DrumBar bar;
    for (int i = 0; i < 8; ++i)
    {
        auto hat = TestPages::hit (0.5 * i, 8, 9, true);
        hat.beam = i / 2;
        bar.hits.add (hat);
    }
    const auto withoutCrash = bar;
    auto crash = TestPages::hit (0.0, 8, 10, true);
    crash.beam = 0;
    bar.hits.add (crash);

    const auto layout = slotLayout (itemsOf (bar.hits), 4.0, 10.0f);
    const auto draw = [&layout] (const DrumBar& b)
    {
        return TestPages::sketch (400, 160, 4.0f, [&] (juce::Graphics& g)
        {
            drawDrumBar ({ g, 20.0f, 60.0f, 360.0f, 10.0f }, b, 40.0f, layout.total, 4.0, 3.2f);
        });
    };

    const auto with = draw (bar);
    const auto without = draw (withoutCrash);
    const float nextHat = slotXs (layout, 40.0f, layout.total).at (slotKey (0.5));

    // The upper half of the crash's cross, above its ledger line, against the next hi-hat's head.
    const auto hatHead = TestPages::inkBounds (without, 4.0f, { nextHat - 8.0f, yOf (9) - 3.5f, 16.0f, 7.0f });
    ASSERT_FALSE (hatHead.isEmpty());
    juce::Rectangle<float> crashTop;
    for (float x = 40.0f; x < nextHat; x += 0.25f)
        for (float y = yOf (10) - 5.0f; y < yOf (10) - 1.0f; y += 0.25f)
            if (! TestPages::inkBounds (with, 4.0f, { x, y, 0.25f, 0.25f }).isEmpty()
                && TestPages::inkBounds (without, 4.0f, { x, y, 0.25f, 0.25f }).isEmpty())
                crashTop = crashTop.isEmpty() ? juce::Rectangle<float> (x, y, 0.25f, 0.25f)
                                              : crashTop.getUnion ({ x, y, 0.25f, 0.25f });
    ASSERT_FALSE (crashTop.isEmpty());
    EXPECT_LT (crashTop.getRight(), hatHead.getX() - 0.5f);
}

// A bar of two chords shows both over the staff, the second over the middle of the bar where its beat
// falls, clear of the first: on the bass part and on the score's keys staff.
TEST (StaffPages, TwoChordsOfABarStandAtTheirBeats)
{
    auto bass = TestPages::quarterNoteChart (bassPart, 4);
    bass.noteBars.getReference (1).chords = { TestPages::chordAt (0.0, "F"), TestPages::chordAt (2.0, "C", "7") };

    auto score = TestPages::scoreChart();
    score.parts.getReference (0).bars.getReference (1).chords = { TestPages::chordAt (0.0, "F"), TestPages::chordAt (2.0, "C", "7") };

    for (const auto& chart : { bass, score })
    {
        SCOPED_TRACE (typeKey (chart.type));
        const auto chordsOf = [] (Chart& c) -> juce::Array<ChordHit>&
        {
            return c.type == mdScore ? c.parts.getReference (0).bars.getReference (1).chords : c.noteBars.getReference (1).chords;
        };
        auto firstOnly = chart;
        chordsOf (firstOnly).removeLast();
        auto none = chart;
        chordsOf (none).clear();

        const auto with = render (chart, 0, -1, 2.0f);
        const auto without = render (firstOnly, 0, -1, 2.0f);
        const auto box = with.result.barBoxes[1];
        const juce::Rectangle<float> above { box.x, box.y - 20.0f, box.w, box.h + 20.0f };
        const auto first = addedInk (without, render (none, 0, -1, 2.0f), above);
        const auto second = addedInk (with, without, above);

        ASSERT_FALSE (first.isEmpty());
        ASSERT_FALSE (second.isEmpty());
        EXPECT_GT (second.getX(), first.getRight() + 2.0f);
        EXPECT_GT (second.getX(), box.x + 0.35f * box.w);
        EXPECT_LT (second.getX(), box.x + 0.6f * box.w);
        EXPECT_LT (second.getBottom(), box.y + box.h);
    }
}
