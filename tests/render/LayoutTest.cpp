/*
 * Checks the arithmetic that places music on pages: how wide a bar wants to be, how bars share a
 * line, how high a line is and how many pages follow. Notes and hits become glyph items through
 * itemsOf, slotLayout turns a bar's items into spaced slots, packBars breaks natural widths into
 * lines stretched to full width, and systemsFor and pageCount give the result for a whole chart.
 * Many numbers are multiples of the staff space, 7.6 for bass, drum and chop lines and 7 in the
 * score, so changing one spacing constant moves several tests at once.
 */
#include "TestPages.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace OstrelChart;
using namespace ChartRenderer;
using TestPages::kLetter;

namespace
{

// The bar lists stay empty. That is enough for the score and the chop chart, whose lines follow
// the header's count.
Chart kindWithHeaderBars (Type kind, int bars)
{
    Chart chart;
    chart.type = kind;
    chart.header.bars = bars;
    return chart;
}

// The header's count is left unset, since a drum chart's pages follow drumBars.
Chart simileDrumChart (int bars)
{
    Chart chart;
    chart.type = drumChart;

    for (int i = 0; i < bars; ++i)
    {
        DrumBar bar;
        bar.bar = i + 1;
        bar.simile = true;
        chart.drumBars.add (bar);
    }

    return chart;
}

GlyphItem item (double beat)
{
    GlyphItem i;
    i.beat = beat;
    return i;
}

juce::Array<int> counts (const juce::Array<System>& systems)
{
    juce::Array<int> result;

    for (const auto& s : systems)
        result.add (s.count);

    return result;
}

juce::Array<float> repeated (float width, int n)
{
    juce::Array<float> a;

    for (int i = 0; i < n; ++i)
        a.add (width);

    return a;
}

} // namespace

// Pages are the lines divided by what a page holds, rounded up, with one page even for no bars; a
// notice takes one page whatever the bar count. Chord, Nashville and chop charts put four bars on
// a line, so 200 Nashville bars make 50 lines and, at 7 a page, 8 pages.
TEST (PageCount, FollowsEachKindsLinesAndPageBoundaries)
{
    auto notice = TestPages::chordChart (100);
    notice.notice = "Nothing to chart.";

    // A key on position 20 makes its line (3.2 + 6 + 12.2) x 7.6 high; a line without one 117.04.
    // A key on the staff in the last bar keeps every line.
    const auto highAt = [] (int bars, std::initializer_list<int> barsWithAHighKey) {
        // Chop lines can differ in height, and a page takes them while they fit in 554 points.
        // Three high lines take 487.92 and a fourth would make 650.56; one high line with three
        // plain ones takes 513.76, and a fifth goes to the next page.
        auto chart = TestPages::chopChart (bars, { TestPages::chop (bars, 1, 48) });

        for (const int bar : barsWithAHighKey)
        {
            // The position is then overwritten with 20, so the line height does not depend on the
            // key number given here.
            chart.chops.add (TestPages::chop (bar, 1, 43 + 21));
            chart.chops.getReference (chart.chops.size() - 1).staffPos = 20;
        }

        return chart;
    };

    // A four-beat bar without parts wants 79.8 points, so five fit the score's 432-point line and
    // six (478.8) do not; eight lines a page then give 40 bars.
    Chart score40 = kindWithHeaderBars (mdScore, 40), score41 = kindWithHeaderBars (mdScore, 41);

    const struct
    {
        const char* what;
        Chart chart;
        int pages;
    } cases[] = {
        { "a notice", notice, 1 },
        { "road map of no section", TestPages::roadMap (0), 1 },
        { "road map of 26 sections", TestPages::roadMap (26), 1 },
        { "road map of 27 sections", TestPages::roadMap (27), 2 },
        { "road map of 53 sections", TestPages::roadMap (53), 3 },
        { "chord chart of no bar", TestPages::chordChart (0), 1 },
        { "chord chart of 24 bars", TestPages::chordChart (24), 1 },
        { "chord chart of 25 bars", TestPages::chordChart (25), 2 },
        { "chord chart of 49 bars", TestPages::chordChart (49), 3 },
        { "Nashville chart of 28 bars", TestPages::chordChart (28, nashville), 1 },
        { "Nashville chart of 29 bars", TestPages::chordChart (29, nashville), 2 },
        { "Nashville chart of 200 bars", TestPages::chordChart (200, nashville), 8 },
        { "chop chart of 0 bars", TestPages::chopChart (0, {}), 1 },
        { "chop chart of 16 bars", TestPages::chopChart (16, {}), 1 },
        { "chop chart of 17 bars", TestPages::chopChart (17, {}), 2 },
        { "chop chart of 12 bars, a high key on every line", highAt (12, { 1, 5, 9 }), 1 },
        { "chop chart of 13 bars, a high key on every line", highAt (13, { 1, 5, 9, 13 }), 2 },
        { "chop chart of 16 bars, a high key on its first line", highAt (16, { 2 }), 1 },
        { "chop chart of 17 bars, a high key on its first line", highAt (17, { 2 }), 2 },
        { "bass part of 25 four-quarter bars", TestPages::quarterNoteChart (bassPart, 25), 1 },
        { "bass part of 26 four-quarter bars", TestPages::quarterNoteChart (bassPart, 26), 2 },
        { "melody part of 26 four-quarter bars", TestPages::quarterNoteChart (melodyPart, 26), 2 },
        { "drum chart of 24 simile bars", simileDrumChart (24), 1 },
        { "drum chart of 25 simile bars", simileDrumChart (25), 2 },
        { "score of 40 bars and no parts", score40, 1 },
        { "score of 41 bars and no parts", score41, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pageCount (c.chart, kLetter), c.pages) << c.what;
}

TEST (PageCount, LinesPerPageOnALetterPage)
{
    const struct
    {
        Type kind;
        int lines;
    } cases[] = { { roadMap, 26 }, { chordChart, 6 }, { nashville, 7 }, { drumChart, 4 },
                  { bassPart, 5 }, { melodyPart, 5 }, { sampleChop, 4 }, { mdScore, 8 } };

    for (const auto& c : cases)
        EXPECT_EQ (linesPerPage (kindWithHeaderBars (c.kind, 1), kLetter), c.lines) << typeKey (c.kind);

    EXPECT_FLOAT_EQ (usableHeight (kLetter), 554.0f);
}

// A chop line grows by half a staff space for each position of its highest key above 8, the top
// line: position 10 adds one space and 117.04 becomes 124.64. The score's three parts add up to
// 32.8 spaces of 7, plus 8.4, which makes 238.
TEST (PageCount, SystemHeightsOfTheChopChartAndTheScore)
{
    EXPECT_NEAR (systemHeight (TestPages::chopChart (4, { TestPages::chop (1, 1, 48) })), 117.04f, 1e-3f);

    auto high = TestPages::chopChart (4, { TestPages::chop (1, 1, 48) });
    high.chops.getReference (0).staffPos = 10;
    EXPECT_NEAR (systemHeight (high), (4.2f + 12.2f) * 7.6f, 1e-3f);

    Chart score = kindWithHeaderBars (mdScore, 4);
    EXPECT_FLOAT_EQ (systemHeight (score), 68.0f);

    for (const auto kind : { drumChart, bassPart, chordChart })
    {
        Part part;
        part.type = kind;
        score.parts.add (part);
    }

    EXPECT_NEAR (systemHeight (score), 7.0f * (13.2f + 10.6f + 9.0f) + 8.4f, 1e-3f);
}

// The limit keeps an absurd header from asking for endless lines. The expected values rest on
// kMaxBars dividing evenly by 4 and by 5.
TEST (PageCount, HugeChartsStayBounded)
{
    // Header bar counts beyond the engine's bar limit count as the limit.
    EXPECT_EQ (pageCount (kindWithHeaderBars (sampleChop, std::numeric_limits<int>::max()), kLetter),
               (kMaxBars / 4 + 3) / 4);

    const auto scoreSystems = systemsFor (kindWithHeaderBars (mdScore, std::numeric_limits<int>::max()), kLetter);
    EXPECT_EQ (scoreSystems.size(), kMaxBars / 5);

    EXPECT_EQ (pageCount (TestPages::chordChart (kMaxBars), kLetter), (kMaxBars / 4 + 5) / 6);
}

// A slot is 1.5 x sqrt(distance) + 1.05 staff spaces wide, the distance being the beats to the
// next onset or the bar's end. One beat gives 2.55 x 7.6 = 19.38, four beats only 30.78. Distances
// under 1/16 beat count as 1/16, hence the 0.375 in the last case.
TEST (SlotLayout, SpacingGrowsWithTheSquareRootOfTheDistance)
{
    const float s = 7.6f;
    const struct
    {
        double distance;
        float width;
    } cases[] = { { 1.0, 19.38f }, { 0.5, 16.04f }, { 2.0, 24.10f }, { 4.0, 30.78f }, { 0.01, (0.375f + 1.05f) * s } };

    for (const auto& c : cases)
    {
        const auto layout = slotLayout ({ item (0.0) }, c.distance, s);
        ASSERT_EQ (layout.slots.size(), 1);
        EXPECT_NEAR (layout.slots[0].width, c.width, 0.01f) << c.distance;
        EXPECT_NEAR (layout.total, 0.6f * s + c.width, 0.01f);
    }

    const auto quarters = slotLayout ({ item (0), item (1), item (2), item (3) }, 4.0, s);
    ASSERT_EQ (quarters.slots.size(), 4);
    EXPECT_NEAR (quarters.slots[2].x, 0.6f * s + 2 * 19.38f, 0.01f);
    // The slots end at 4.56 + 4 x 19.38 = 82.08; the closing 9.12 makes the 91.2 of the bass bars
    // packed below.
    EXPECT_NEAR (quarters.total + 9.12f, 91.2f, 0.01f);
}

// Slots come out in order of beat although the items do not. Beat 1.004 is 96.384 ninety-sixths,
// which rounds to 96, so it shares the slot of beat 1.
TEST (SlotLayout, OnsetsShareSlotsOnTheGridAndTheLastOneRunsToTheBarEnd)
{
    // 1/64 and 3/64 beat lie on 1.5 and 4.5 ninety-sixths: halves go to the even key.
    const auto layout = slotLayout ({ item (1.0), item (1.004), item (1.0 / 64), item (3.0 / 64), item (4.0) }, 4.0, 1.0f);
    ASSERT_EQ (layout.slots.size(), 4);
    EXPECT_DOUBLE_EQ (layout.slots[0].beat, 2.0 / 96);
    EXPECT_DOUBLE_EQ (layout.slots[1].beat, 4.0 / 96);
    EXPECT_DOUBLE_EQ (layout.slots[2].beat, 1.0);
    EXPECT_DOUBLE_EQ (layout.slots[3].beat, 4.0);
    EXPECT_NEAR (layout.slots[3].width, 0.75f * 0.5f + 1.05f, 1e-5f);   // a note at the bar's end: 1/16 beat
}

// The lead is the paper kept before a head. Accidentals (1.1 spaces) and ghosts (0.9) raise it to
// their own need if it is smaller, while a grace adds 0.95 to it. Order therefore matters:
// accidental then grace gives 2.05, grace then accidental only 1.1.
TEST (SlotLayout, LeadsMakeRoomForAccidentalsGhostsAndGraces)
{
    const float s = 10.0f;
    auto sharp = item (0), restWithSign = item (0), ghost = item (0), grace = item (0);
    sharp.accidental = "#";
    restWithSign.accidental = "#";
    restWithSign.rest = true;
    ghost.ghost = true;
    grace.grace = true;

    auto ghostWithSign = ghost;
    ghostWithSign.accidental = "b";

    auto barRest = item (2);
    barRest.barRest = true;

    const struct
    {
        const char* what;
        juce::Array<GlyphItem> items;
        float lead;
    } cases[] = {
        { "plain note", { item (0) }, 0.0f },
        { "accidental", { sharp }, 1.1f * s },
        { "two accidentals on one onset", { sharp, sharp }, 1.1f * s },
        { "rest carrying an accidental", { restWithSign }, 0.0f },
        { "ghost", { ghost }, 0.9f * s },
        { "ghost with an accidental", { ghostWithSign }, 1.1f * s },
        { "grace before an accidental", { grace, sharp }, 1.1f * s },
        { "accidental then grace", { sharp, grace }, 2.05f * s },
        { "two graces", { grace, grace }, 1.9f * s },
        { "bar rest ignored", { item (0), barRest }, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto layout = slotLayout (c.items, 4.0, s);
        ASSERT_EQ (layout.slots.size(), 1) << c.what;
        EXPECT_NEAR (layout.slots[0].lead, c.lead, 1e-4f) << c.what;
        EXPECT_NEAR (layout.slots[0].x, 0.6f * s + c.lead, 1e-4f) << c.what;
    }

    // An empty bar and one with only a bar rest have no slots, just the opening margin.
    EXPECT_FLOAT_EQ (slotLayout ({}, 4.0, s).total, 0.6f * s);
    EXPECT_FLOAT_EQ (slotLayout ({ barRest }, 4.0, s).total, 0.6f * s);
}

// A line takes bars while they fit, up to six. If one bar is left alone at the end, the last bar
// of the line before joins it, provided that line keeps at least two and the pair fits: six bars
// of 91.2 go 5 + 1, then 4 + 2. With 100 and 472 the pair is too wide and the widow stays.
TEST (PackBars, GreedyLinesWithTheWidowFix)
{
    const struct
    {
        const char* what;
        juce::Array<float> widths;
        juce::Array<int> lines;
    } cases[] = {
        { "five bass bars fill one line", repeated (91.2f, 5), { 5 } },
        { "seven bass bars", repeated (91.2f, 7), { 5, 2 } },
        { "six bass bars: the widow moves down", repeated (91.2f, 6), { 4, 2 } },
        { "four wide bars: 3 + 1 becomes 2 + 2", repeated (150.0f, 4), { 2, 2 } },
        { "2 + 1 stays", repeated (200.0f, 3), { 2, 1 } },
        { "six narrow bars even when a seventh fits", repeated (40.0f, 8), { 6, 2 } },
        { "a lone widow that cannot pair", { 100.0f, 100.0f, 100.0f, 100.0f, 472.0f }, { 4, 1 } },
        { "a bar wider than the line", { 50.0f, 600.0f, 50.0f }, { 1, 1, 1 } },
        { "no bars", {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (counts (packBars (c.widths, 472.0f)), c.lines) << c.what;
}

// One factor per line keeps the bars' proportions: the first three want 400 points, so the 150
// grows to 177. A bar wider than the line stands alone and is shrunk instead.
TEST (PackBars, EveryLineIsStretchedToTheLineWidth)
{
    const juce::Array<float> natural { 150.0f, 100.0f, 150.0f, 150.0f, 600.0f };
    const auto lines = packBars (natural, 472.0f);
    ASSERT_EQ (counts (lines), (juce::Array<int> { 3, 1, 1 }));

    for (const auto& line : lines)
    {
        float sum = 0.0f;

        for (auto w : line.widths)
            sum += w;

        EXPECT_NEAR (sum, 472.0f, 1e-3f);
    }

    EXPECT_NEAR (lines[0].widths[0], 150.0f * 472.0f / 400.0f, 1e-3f);
    EXPECT_EQ (lines[2].first, 4);
    EXPECT_NEAR (lines[2].widths[0], 472.0f, 1e-3f);   // squeezed
}

TEST (Systems, NaturalWidthsOfBassAndDrumBars)
{
    // Two bars whose natural widths differ share one line in the ratio of those widths.
    const auto ratioOfFirstTwo = [] (const Chart& chart)
    {
        // Stretching cancels out in a ratio of two widths on one line, so the ratio shows the
        // natural widths. Both bars must therefore fit the first line.
        const auto systems = systemsFor (chart, kLetter);
        return systems[0].widths[0] / systems[0].widths[1];
    };

    auto bass = TestPages::quarterNoteChart (bassPart, 2);
    EXPECT_NEAR (ratioOfFirstTwo (bass), 1.0f, 1e-5f);

    // A time signature adds 22 points, so the second bar wants 113.2.
    bass.noteBars.getReference (1).meterChange = true;
    EXPECT_NEAR (ratioOfFirstTwo (bass), 91.2f / (91.2f + 22.0f), 1e-4f);

    auto rest = TestPages::note (0, 1);
    rest.rest = true;
    // A bar holding only a rest has a fixed width of 68.4, nine spaces, whatever its slot would
    // need.
    bass.noteBars.getReference (1).notes = { rest };
    EXPECT_NEAR (ratioOfFirstTwo (bass), 91.2f / (68.4f + 22.0f), 1e-4f);

    bass.noteBars.getReference (1).notes = { TestPages::note (0, 1) };   // one whole note is no rest
    EXPECT_NEAR (ratioOfFirstTwo (bass), 91.2f / (0.6f * 7.6f + 30.78f + 9.12f + 22.0f), 1e-3f);

    Chart drums;
    drums.type = drumChart;
    // Simile and whole-bar rest share the fixed 68.4; a bar without hits keeps only its margins,
    // 4.56 + 9.12 = 13.68, a fifth of that.
    DrumBar simile, wholeRest, empty;
    simile.simile = true;
    DrumHit whole;
    whole.wholeBar = true;
    whole.rest = true;
    wholeRest.hits.add (whole);
    drums.drumBars = { simile, wholeRest, empty };

    const auto systems = systemsFor (drums, kLetter);
    ASSERT_EQ (systems.size(), 1);
    EXPECT_NEAR (systems[0].widths[0] / systems[0].widths[1], 1.0f, 1e-5f);
    EXPECT_NEAR (systems[0].widths[0] / systems[0].widths[2], 68.4f / (0.6f * 7.6f + 9.12f), 1e-4f);
}

// A score bar wants 17.85 points a beat, which is 2.55 spaces of 7, plus 8.4, or more where a
// part's onsets need it.
TEST (Systems, ScoreBarsFollowTheirMetersAndParts)
{
    Chart score = kindWithHeaderBars (mdScore, 3);
    score.meters = juce::Array<MeterChange> { MeterChange { 1, 4, 4 }, MeterChange { 2, 3, 4 } };

    Part bass;
    bass.type = bassPart;
    NoteBar busy;
    busy.bar = 3;

    for (int i = 0; i < 8; ++i)
        busy.notes.add (TestPages::note (i * 0.375, 16));   // 8 onsets in a 3/4 bar

    bass.noteBars.add (busy);
    score.parts.add (bass);

    const auto systems = systemsFor (score, kLetter);
    ASSERT_EQ (counts (systems), (juce::Array<int> { 3 }));

    const float bar1 = 4.0f * 17.85f + 8.4f;
    const float bar2 = 3.0f * 17.85f + 8.4f + 22.0f;   // a new meter at bar 2
    juce::Array<GlyphItem> items;

    for (const auto& n : busy.notes)
        items.add (item (n.start));

    // Bar 3 wants 61.95 by its meter but about 122.8 by its onsets, and the larger wins. It stays
    // in 3/4, so it gets no room for a time signature.
    const float bar3 = juce::jmax (3.0f * 17.85f + 8.4f, slotLayout (items, 3.0, 7.0f).total + 8.4f);
    const float sum = bar1 + bar2 + bar3;
    const float line = 506.0f - 74.0f;

    EXPECT_NEAR (systems[0].widths[0], bar1 * line / sum, 1e-3f);
    EXPECT_NEAR (systems[0].widths[1], bar2 * line / sum, 1e-3f);
    EXPECT_NEAR (systems[0].widths[2], bar3 * line / sum, 1e-3f);
}

// The beats of a bar and the signature written at it are looked up separately. Bar 2 counts two
// beats, 44.1 points, yet gets 22 more for the 6/4 entered at that very bar. Bar 1's entry is not
// reported as a change.
TEST (Systems, ScoreBarTakesTheLastListedMeterAtOrBeforeIt)
{
    // Changes listed out of bar order: bar 3 is in the last listed change at or before it (2/4 from
    // bar 1), not in the one of the highest bar (6/4 at bar 2).
    Chart score = kindWithHeaderBars (mdScore, 3);
    score.meters = juce::Array<MeterChange> { MeterChange { 2, 6, 4 }, MeterChange { 1, 2, 4 } };

    const auto meters = scoreMeters (score);
    ASSERT_EQ (meters.size(), (size_t) 3);
    EXPECT_EQ (meters[0].num, 2);
    EXPECT_EQ (meters[1].num, 2);
    EXPECT_EQ (meters[2].num, 2);
    EXPECT_EQ (meters[0].change, nullptr);
    ASSERT_NE (meters[1].change, nullptr);
    EXPECT_EQ (meters[1].change->num, 6);   // the time signature written at bar 2
    EXPECT_EQ (meters[2].change, nullptr);

    const auto systems = systemsFor (score, kLetter);
    ASSERT_EQ (counts (systems), (juce::Array<int> { 3 }));

    const float bar1 = 2.0f * 17.85f + 8.4f, bar2 = bar1 + 22.0f, bar3 = bar1;
    const float line = 506.0f - 74.0f, sum = bar1 + bar2 + bar3;
    EXPECT_NEAR (systems[0].widths[0], bar1 * line / sum, 1e-3f);
    EXPECT_NEAR (systems[0].widths[1], bar2 * line / sum, 1e-3f);
    EXPECT_NEAR (systems[0].widths[2], bar3 * line / sum, 1e-3f);
}

// Beats are quarter notes, so 6/8 gives 6 x 4 / 8 = 3. When bar 1 is in another meter than the
// header and bar 2 returns to the header's, bar 2 reports no change.
TEST (Systems, APickupBarIsShortAndTheOpeningTimeSignatureServesTheBarAfterIt)
{
    // One beat before a song in 6/8: the opening 6/8 is the header's, so bar 2 writes none.
    Chart score = kindWithHeaderBars (mdScore, 3);
    score.header.num = 6;
    score.header.den = 8;
    score.meters = juce::Array<MeterChange> { MeterChange { 1, 1, 4 }, MeterChange { 2, 6, 8 } };

    const auto meters = scoreMeters (score);
    ASSERT_EQ (meters.size(), (size_t) 3);
    EXPECT_DOUBLE_EQ (meters[0].beats, 1.0);
    EXPECT_DOUBLE_EQ (meters[1].beats, 3.0);
    EXPECT_EQ (meters[1].num, 6);
    EXPECT_EQ (meters[1].change, nullptr);

    // A first bar in the header's own meter is no pickup: a change at bar 2 is written.
    score.meters = juce::Array<MeterChange> { MeterChange { 1, 6, 8 }, MeterChange { 2, 3, 4 } };
    ASSERT_NE (scoreMeters (score)[1].change, nullptr);
}

// Their lines hold a fixed number of bars or sections, so there are no natural widths to pack.
TEST (Systems, TextKindsHaveNone)
{
    for (const auto kind : { roadMap, chordChart, nashville, sampleChop })
        EXPECT_TRUE (systemsFor (kindWithHeaderBars (kind, 8), kLetter).isEmpty());
}

// One item type for notes and hits lets slotLayout space both alike. Flags that only the other
// source sets must stay off.
TEST (Items, NotesAndDrumHitsFillTheirFields)
{
    Note n = TestPages::note (1.5, 8, 6, "b");
    n.tieToNext = true;
    n.tupletIndex = 2;
    const auto fromNote = itemsOf (juce::Array<Note> { n });
    ASSERT_EQ (fromNote.size(), 1);
    EXPECT_DOUBLE_EQ (fromNote[0].beat, 1.5);
    EXPECT_EQ (fromNote[0].value, 8);
    EXPECT_EQ (fromNote[0].staffPos, 6);
    EXPECT_EQ (fromNote[0].accidental, "b");
    EXPECT_TRUE (fromNote[0].tieToNext);
    EXPECT_EQ (fromNote[0].tupletIndex, 2);
    EXPECT_FALSE (fromNote[0].barRest || fromNote[0].ghost || fromNote[0].grace || fromNote[0].feet);

    DrumHit h;
    h.start = 2.0;
    h.wholeBar = true;
    h.ghost = true;
    h.feet = true;
    h.grace = true;
    h.xHead = true;
    h.accent = true;
    const auto fromHit = itemsOf (juce::Array<DrumHit> { h });
    ASSERT_EQ (fromHit.size(), 1);
    // The bar rest comes from wholeBar alone; the hit's rest flag is not set here.
    EXPECT_TRUE (fromHit[0].barRest && fromHit[0].ghost && fromHit[0].feet && fromHit[0].grace
                 && fromHit[0].xHead && fromHit[0].accent);
    EXPECT_TRUE (fromHit[0].accidental.isEmpty());
    EXPECT_FALSE (fromHit[0].tieToNext || fromHit[0].tiedFromPrev);
}
