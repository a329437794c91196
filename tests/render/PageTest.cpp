#include "TestPages.h"

#include <gtest/gtest.h>

using namespace OstrelChart;
using namespace ChartRenderer;
using TestPages::close;
using TestPages::render;

namespace
{

// Frame geometry of a letter page.
constexpr float kLeft = 40, kRight = 572, kContentTop = 155, kLineLeft = 66;
constexpr float kFooterRule = 792 - 52 - 6;

// Halfway between the staff's third and fourth lines a slash's centre lies 1.44 points left of its bar
// position.
constexpr float kSlashProbe = 19.0f, kSlashOffset = 1.44f;

float chordStaffTop (int lineOnPage, float systemStep = 92.0f)
{
    return kContentTop + (float) lineOnPage * systemStep + 30.0f;
}

// Every pixel that differs between two pictures lies inside the area (page points, one pixel of slack).
bool differencesInside (const TestPages::Rendered& a, const TestPages::Rendered& b, juce::Rectangle<float> area, int& changed)
{
    const auto allowed = (area * a.scale).getSmallestIntegerContainer().expanded (1);
    changed = 0;

    for (int y = 0; y < a.image.getHeight(); ++y)
        for (int x = 0; x < a.image.getWidth(); ++x)
            if (a.image.getPixelAt (x, y) != b.image.getPixelAt (x, y))
            {
                ++changed;

                if (! allowed.contains (x, y))
                    return false;
            }

    return true;
}

} // namespace

TEST (PageFrame, PaperHeaderRulesAndFooterHairline)
{
    const auto page = render (TestPages::chordChart (8));

    EXPECT_EQ (page.at (3, 3), ink::paper);
    EXPECT_EQ (page.at (608, 788), ink::paper);
    EXPECT_TRUE (close (page.at (300, 40 + 58), ink::hair, 12));
    EXPECT_TRUE (close (page.at (300, 40 + 95), ink::black));
    EXPECT_TRUE (close (page.at (300, kFooterRule), ink::hair, 12));
    EXPECT_EQ (page.at (300, kFooterRule - 3), ink::paper);
    EXPECT_EQ (page.at (kLeft - 2, kFooterRule), ink::paper);   // the rules run between the margins

    EXPECT_GT (page.inkCount ({ kLeft, 52, 332, 28 }), 0);       // title
    EXPECT_GT (page.inkCount ({ kLeft, 40, 332, 12 }), 0);       // subtitle
    EXPECT_GT (page.inkCount ({ kLeft, 105, 300, 25 }), 0);      // information row
    EXPECT_GT (page.inkCount ({ 352, 740, 220, 12 }), 0);        // page label
    EXPECT_GT (page.inkCount ({ 332, 40, 240, 13 }), 0);         // the producer heads the credits
    EXPECT_EQ (page.inkCount ({ 332, 53, 240, 26 }), 0);
}

TEST (PageFrame, CreditsStackFromTheTopWithoutGaps)
{
    auto chart = TestPages::chordChart (4);
    chart.header.producer = {};
    EXPECT_EQ (render (chart, 0, -1, 1.0f).inkCount ({ 332, 40, 240, 39 }), 0);

    chart.header.arranger = "A. Writer";
    chart.header.producer = "P. Maker";
    const auto page = render (chart, 0, -1, 2.0f);
    EXPECT_GT (page.inkCount ({ 400, 41, 172, 11 }), 0);
    EXPECT_GT (page.inkCount ({ 400, 54, 172, 11 }), 0);
    EXPECT_EQ (page.inkCount ({ 332, 67, 240, 12 }), 0);
}

TEST (PageFrame, NoticePageHasOnePageNoBarsAndItsSentence)
{
    auto chart = TestPages::chordChart (60);
    chart.notice = "Nothing on \"Keys\" reads as chords.";
    const auto page = render (chart, 0, 1);

    EXPECT_EQ (page.result.pageCount, 1);
    EXPECT_TRUE (page.result.barBoxes.isEmpty());
    EXPECT_GT (page.inkCount ({ kLeft, kContentTop + 30, 492, 60 }), 0);
    EXPECT_EQ (page.inkCount ({ kLeft, kContentTop + 95, 532, 470 }), 0);   // no staves, no bars
    EXPECT_GT (page.inkCount ({ kLeft, 740, 319, 12 }), 0);                  // "Nothing to write yet"
    EXPECT_TRUE (close (page.at (300, kFooterRule), ink::hair, 12));
}

TEST (PageFrame, FootnotesAndPageLabels)
{
    Chart chart;
    chart.type = chordChart;
    EXPECT_EQ (pageLabel (chart, 2, 5), "CHORD CHART  -  PAGE 3 OF 5");

    const struct
    {
        Type kind;
        const char* footnote;
    } cases[] = {
        { roadMap, "FORM AND CUES  -  NO NOTATION" },
        { chordChart, "SWING IS WRITTEN STRAIGHT AND MARKED AT THE TOP" },
        { nashville, "ONE NUMBER IS ONE BAR  -  MINOR CHARTED FROM THE RELATIVE MAJOR" },
        { drumChart, "GROOVE WRITTEN ONCE, THEN SIMILE  -  ONLY CHANGES ARE NOTATED" },
        { bassPart, "SOUNDS AN OCTAVE LOWER THAN WRITTEN" },
        { melodyPart, "CONCERT PITCH" },
        { sampleChop, "NOTEHEAD = THE KEY PRESSED  -  BRACKET = HOW LONG THE PHRASE RUNS" },
        { mdScore, "EVERY PART ON ONE PAGE  -  BARLINES RUN THROUGH THE BAND" },
    };

    for (const auto& c : cases)
    {
        chart.type = c.kind;
        EXPECT_EQ (footnoteFor (chart), c.footnote);
    }

    // A part for B-flat horns sounding in B-flat: the key's flat stays a flat sign in capitals.
    chart.type = melodyPart;
    chart.header.writtenFor = "B" + flatSign() + " INSTRUMENTS";
    chart.header.soundingKey = "Bb major";
    EXPECT_EQ (footnoteFor (chart), "WRITTEN FOR B" + flatSign() + " INSTRUMENTS  -  SOUNDS IN B" + flatSign() + " MAJOR");

    chart.header.soundingKey = "F# minor";
    EXPECT_EQ (footnoteFor (chart), "WRITTEN FOR B" + flatSign() + " INSTRUMENTS  -  SOUNDS IN F# MINOR");
}

TEST (PageFrame, InformationRowFields)
{
    const auto valueOf = [] (const Chart& chart, const juce::String& label)
    {
        for (const auto& f : infoFields (chart))
            if (f.label == label)
                return f.value;

        return juce::String ("(absent)");
    };

    Chart chart;
    chart.header.bars = 0;
    EXPECT_EQ (valueOf (chart, "KEY"), "C major");
    EXPECT_EQ (valueOf (chart, "TIME"), "4/4");
    EXPECT_EQ (valueOf (chart, "TEMPO"), "120");
    EXPECT_EQ (valueOf (chart, "LENGTH"), "(absent)");
    EXPECT_EQ (valueOf (chart, "FEEL"), "(absent)");
    EXPECT_EQ (valueOf (chart, "FROM"), "(absent)");

    chart.header.bpm = 92.5;
    EXPECT_EQ (valueOf (chart, "TEMPO"), "92");
    chart.header.bpm = 93.5;
    EXPECT_EQ (valueOf (chart, "TEMPO"), "94");

    chart.header.bars = 1;
    EXPECT_EQ (valueOf (chart, "LENGTH"), "1 bar");
    chart.header.bars = 2;
    EXPECT_EQ (valueOf (chart, "LENGTH"), "2 bars");

    chart.feelText = "Swung 8ths";
    EXPECT_EQ (valueOf (chart, "FEEL"), "Swung 8ths");
    chart.header.feel = "Laid back";
    EXPECT_EQ (valueOf (chart, "FEEL"), "Laid back");

    chart.header.source = "Keys";
    EXPECT_EQ (valueOf (chart, "FROM"), "Keys");

    const auto dot = " " + middleDot() + " ";
    chart.meters = juce::Array<MeterChange> { MeterChange { 1, 4, 4 }, MeterChange { 5, 3, 4 }, MeterChange { 9, 4, 4 },
                                              MeterChange { 13, 6, 8 }, MeterChange { 17, 7, 8 } };
    EXPECT_EQ (valueOf (chart, "TIME"), "4/4" + dot + "3/4" + dot + "6/8 " + juce::String::fromUTF8 ("\xe2\x80\xa6"));
    chart.meters = juce::Array<MeterChange> { MeterChange { 1, 6, 8 }, MeterChange { 3, 6, 8 } };
    EXPECT_EQ (valueOf (chart, "TIME"), "6/8");
    // A one-beat pickup before a song in 6/8 is no meter of the song.
    chart.header.num = 6;
    chart.header.den = 8;
    chart.meters = juce::Array<MeterChange> { MeterChange { 1, 1, 4 }, MeterChange { 2, 6, 8 } };
    EXPECT_EQ (valueOf (chart, "TIME"), "6/8");
    chart.meters = juce::Array<MeterChange> { MeterChange { 1, 1, 4 }, MeterChange { 2, 6, 8 }, MeterChange { 9, 3, 4 } };
    EXPECT_EQ (valueOf (chart, "TIME"), "6/8" + dot + "3/4");
    chart.header.num = 4;
    chart.header.den = 4;

    chart.header.numbersFrom = "numbers from C";
    EXPECT_EQ (valueOf (chart, "KEY"), "C major");
    chart.type = nashville;
    EXPECT_EQ (valueOf (chart, "KEY"), "C major  -  numbers from C");

    juce::StringArray order;

    for (const auto& f : infoFields (chart))
        order.add (f.label);

    EXPECT_EQ (order.joinIntoString (","), "KEY,TIME,TEMPO,FEEL,LENGTH,FROM");
}

// Long values are cut alike, widest first, so that every field keeps its place in the row; only when
// not even the shortest columns fit are the last fields left out.
TEST (PageFrame, InformationRowCutsLongValuesToShowEveryField)
{
    Chart chart;
    chart.header.bars = 32;
    chart.header.source = "Keys";
    const auto natural = infoColumns (infoFields (chart), kLeft, kRight);
    ASSERT_EQ (natural.size(), 5);   // no feel yet

    const auto longText = juce::String::repeatedString ("Very long feel ", 12);
    chart.header.feel = longText;
    const auto fields = infoFields (chart);
    const auto columns = infoColumns (fields, kLeft, kRight);
    ASSERT_EQ (fields.size(), 6);
    ASSERT_EQ (columns.size(), 6);

    float x = kLeft;

    for (int i = 0; i < columns.size(); ++i)
    {
        EXPECT_EQ (columns[i].field.label, fields[i].label);
        EXPECT_FLOAT_EQ (columns[i].x, x);
        x += columns[i].width;
    }

    EXPECT_NEAR (x, kRight, 0.01f);

    // The short fields keep their widths; the feel takes what is left.
    for (const int i : { 0, 1, 2 })
        EXPECT_FLOAT_EQ (columns[i].width, natural[i].width) << i;
    for (const int i : { 4, 5 })
        EXPECT_FLOAT_EQ (columns[i].width, natural[i - 1].width) << i;
    EXPECT_GT (columns[3].width, 82.0f);

    // Two long values share the room alike.
    chart.header.source = longText;
    const auto two = infoColumns (infoFields (chart), kLeft, kRight);
    ASSERT_EQ (two.size(), 6);
    EXPECT_NEAR (two[3].width, two[5].width, 0.01f);
    EXPECT_NEAR (two[5].x + two[5].width, kRight, 0.01f);

    // The song's own texts give way before the chart's figures: a long key stays whole while the feel
    // and the source are cut, and is cut too only when they are down to their shortest.
    chart.type = nashville;
    chart.header.key = "C# minor";
    chart.header.numbersFrom = "numbers from E";
    const auto keyed = infoColumns (infoFields (chart), kLeft, kRight);
    ASSERT_EQ (keyed.size(), 6);
    EXPECT_FLOAT_EQ (keyed[0].width, infoColumns (infoFields (chart), kLeft, 10000.0f)[0].width);
    EXPECT_LT (keyed[3].width, keyed[0].width);
    EXPECT_NEAR (keyed[5].x + keyed[5].width, kRight, 0.01f);

    const auto squeezed = infoColumns (infoFields (chart), kLeft, kLeft + 450.0f);
    ASSERT_EQ (squeezed.size(), 6);
    EXPECT_LT (squeezed[0].width, keyed[0].width);
    EXPECT_NEAR (squeezed[3].width, 82.0f, 1.0f);   // the feel at its shortest: 60 points and the gutter
    chart.type = chordChart;
    chart.header.numbersFrom = {};

    // A row too narrow for even the shortest columns ends with the last that fits.
    const auto narrow = infoColumns (fields, kLeft, kLeft + 250.0f);
    ASSERT_GE (narrow.size(), 2);
    ASSERT_LT (narrow.size(), 6);
    EXPECT_LE (narrow.getLast().x + narrow.getLast().width, kLeft + 250.0f);

    chart.header.feel = {};
    chart.header.source = "Keys";
    EXPECT_FALSE (infoColumns (infoFields (chart), kLeft, kRight).getLast().divider);
}

// On the page, a long feel ends before the next field, whose label and value still show before the
// right margin.
TEST (PageFrame, ALongFeelLeavesRoomForLengthAndSource)
{
    auto chart = TestPages::chordChart (8);
    chart.header.source = "TRACK 2";
    chart.header.feel = juce::String::repeatedString ("Half-time shuffle with a push into every chorus ", 4);

    const auto columns = infoColumns (infoFields (chart), kLeft, kRight);
    ASSERT_EQ (columns.size(), 6);
    const auto page = render (chart);
    const float rowTop = 40.0f + 65.0f;

    for (const int i : { 4, 5 })
    {
        const auto& c = columns[i];
        EXPECT_GT (page.inkCount ({ c.x, rowTop, c.width - 11.0f, 10.0f }), 20) << c.field.label;
        EXPECT_GT (page.inkCount ({ c.x, rowTop + 10.0f, c.width - 11.0f, 15.0f }), 20) << c.field.value;
    }

    // The feel's text stays inside its column, ending before the gutter with the rule in its middle.
    const auto& feel = columns[3];
    const auto text = TestPages::inkBounds (page.image, page.scale, { feel.x, rowTop + 10.0f, feel.width - 12.0f, 15.0f });
    EXPECT_GT (text.getWidth(), 60.0f);
    EXPECT_LT (text.getRight(), feel.x + feel.width - 21.0f);
    EXPECT_EQ (page.inkCount ({ kRight + 1.0f, rowTop, 612.0f - kRight - 1.0f, 25.0f }), 0);
}

TEST (ChordPages, TwentyFiveBarsMakeTwoPages)
{
    const auto chart = TestPages::chordChart (25);
    const auto first = render (chart, 0);
    const auto second = render (chart, 1);

    EXPECT_EQ (first.result.pageCount, 2);
    EXPECT_EQ (second.result.pageCount, 2);
    ASSERT_EQ (first.result.barBoxes.size(), 24);
    ASSERT_EQ (second.result.barBoxes.size(), 1);

    for (int i = 0; i < 24; ++i)
    {
        const auto& box = first.result.barBoxes[i];
        EXPECT_EQ (box.bar, i + 1);
        EXPECT_FLOAT_EQ (box.x, kLineLeft + (float) (i % 4) * 126.5f);
        EXPECT_FLOAT_EQ (box.y, chordStaffTop (i / 4) - 15.2f);
        EXPECT_FLOAT_EQ (box.w, 126.5f);
        EXPECT_FLOAT_EQ (box.h, 53.2f);
    }

    const auto& last = second.result.barBoxes[0];
    EXPECT_EQ (last.bar, 25);
    EXPECT_FLOAT_EQ (last.x, kLineLeft);
    EXPECT_FLOAT_EQ (last.y, chordStaffTop (0) - 15.2f);

    // Four slashes a bar between the staff's second and fourth lines.
    const float top = chordStaffTop (0);
    const float b = 126.5f;

    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE (first.inked (kLineLeft + (k + 0.5f) * b / 4 - kSlashOffset, top + kSlashProbe)) << k;

    EXPECT_FALSE (first.inked (kLineLeft + b / 4, top + kSlashProbe));

    // Chord names stand over each bar, a point right of its start.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (first.inkCount ({ kLineLeft + (float) i * b + 1, top - 18, 20, 12 }), 0) << i;

    EXPECT_EQ (first.inkCount ({ kLineLeft + 30, top - 18, b - 40, 12 }), 0);

    // Page 1's last line ends with a plain heavy barline; page 2's only line ends with the final
    // barline at the right edge, though it holds one bar, and draws no barline after that bar.
    const float mid = 3.8f;
    const float lastLineTop = chordStaffTop (5);
    EXPECT_TRUE (first.inked (kRight, lastLineTop + mid));
    EXPECT_FALSE (first.inked (kRight - 5, lastLineTop + mid));
    EXPECT_FALSE (first.inked (kRight - 2, lastLineTop + mid));
    EXPECT_TRUE (second.inked (kRight - 5, top + mid));
    EXPECT_TRUE (second.inked (kRight - 1.5f, top + mid));
    EXPECT_FALSE (second.inked (kRight - 3.5f, top + mid));
    EXPECT_TRUE (second.inked (400, top));                    // staff lines run to the right edge
    EXPECT_FALSE (second.inked (kLineLeft + b, top + mid));   // no barline after bar 25
    EXPECT_EQ (second.inkCount ({ kLeft, chordStaffTop (1) - 40, 532, 300 }), 0);

    // The footer's page label is drawn on both pages; the title block too.
    EXPECT_GT (second.inkCount ({ 352, 740, 220, 12 }), 0);
    EXPECT_GT (second.inkCount ({ kLeft, 52, 332, 28 }), 0);
}

TEST (ChordPages, HighlightChangesOnlyThatBarsBox)
{
    const auto chart = TestPages::chordChart (12);
    const auto plain = render (chart, 0, -1, 1.0f);
    const auto lit = render (chart, 0, 7, 1.0f);

    ASSERT_EQ (lit.result.barBoxes.size(), 12);
    const auto& box = lit.result.barBoxes[6];
    ASSERT_EQ (box.bar, 7);

    int changed = 0;
    EXPECT_TRUE (differencesInside (plain, lit, { box.x, box.y, box.w, box.h }, changed));
    EXPECT_GT (changed, 1000);

    const auto none = render (chart, 0, 99, 1.0f);
    EXPECT_TRUE (differencesInside (plain, none, {}, changed));
    EXPECT_EQ (changed, 0);
}

TEST (ChordPages, BarsDrawTheirMetersHoldsAndPushes)
{
    auto chart = TestPages::chordChart (4);
    auto& waltz = chart.bars.getReference (1);
    waltz.num = 3;
    waltz.beats = 3.0;
    waltz.meterChange = true;
    chart.bars.getReference (2).chords.getReference (0).hold = true;
    chart.bars.getReference (3).chords.getReference (0).push = true;
    const auto page = render (chart);

    const float top = chordStaffTop (0);
    const float b = 126.5f;

    // Three slashes after the 22-point lead of the time signature.
    const float x2 = kLineLeft + b;
    const float cw = b - 22;

    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE (page.inked (x2 + 22 + (k + 0.5f) * cw / 3 - kSlashOffset, top + kSlashProbe)) << k;

    EXPECT_GT (page.inkCount ({ x2 + 6, top + 1, 14, 28 }), 0);   // the time signature

    // A held chord: one diamond in the middle, no slashes.
    const float x3 = kLineLeft + 2 * b;
    EXPECT_TRUE (page.inked (x3 + b / 2, top + 15.2f - 0.48f * 7.6f + 0.4f));
    EXPECT_FALSE (page.inked (x3 + b / 8 - kSlashOffset, top + kSlashProbe));

    // A pushed chord gets its mark in the accent colour above the symbol.
    const float x4 = kLineLeft + 3 * b + 1;
    bool marked = false;

    for (float y = top - 27.36f; y < top - 13.68f && ! marked; y += 0.34f)
        for (float x = x4; x < x4 + 15.2f && ! marked; x += 0.34f)
            marked = close (page.at (x, y), ink::mark, 40);

    EXPECT_TRUE (marked);
}

TEST (ChordPages, NashvilleChartsShowNumbersFromTheSameChords)
{
    ChordHit hit;
    hit.root = "A";
    hit.quality = "m";
    hit.number = "6";
    hit.numberQuality = "-";

    auto chart = TestPages::chordChart (1);
    EXPECT_EQ (chordTexts (chart, hit), std::make_pair (juce::String ("A"), juce::String ("m")));
    chart.type = nashville;
    EXPECT_EQ (chordTexts (chart, hit), std::make_pair (juce::String ("6"), juce::String ("-")));

    // 28 bars on one Nashville page: seven lines of 74 points.
    const auto page = render (TestPages::chordChart (28, nashville), 0, -1, 1.0f);
    EXPECT_EQ (page.result.pageCount, 1);
    ASSERT_EQ (page.result.barBoxes.size(), 28);
    EXPECT_FLOAT_EQ (page.result.barBoxes[27].y, chordStaffTop (6, 74.0f) - 15.2f);
    EXPECT_EQ (render (TestPages::chordChart (29, nashville), 0, -1, 1.0f).result.pageCount, 2);
}

// A section label under a line of a Nashville or chord chart keeps at least 3 points from the staff
// above and from a push mark under it.
TEST (ChordPages, SectionLabelsKeepClearOfTheLineAboveAndOfPushes)
{
    for (const auto kind : { nashville, chordChart })
    {
        auto chart = TestPages::chordChart (16, kind);
        ASSERT_TRUE (chart.bars.getReference (8).sectionStart);
        chart.bars.getReference (8).chords.getReference (0).push = true;
        chart.bars.getReference (4).chords.getReference (0).push = true;   // and one in a bar without a label

        auto unlabelled = chart;

        for (auto& bar : unlabelled.bars)
            bar.sectionName = {};

        int marks = 0;
        EXPECT_EQ (TestPages::marksTouchingInk (render (chart), render (unlabelled), 3.0f, &marks), 0) << typeKey (kind);
        EXPECT_GT (marks, 200) << typeKey (kind);
    }
}

// A cue too long for one line of its column takes two, smaller, inside its row.
TEST (RoadMapPages, ALongCueTakesTwoLinesInItsRow)
{
    auto chart = TestPages::roadMap (1);
    chart.sections.getReference (0).cue = "No markers in this song - drop some in your DAW and the form appears here.";
    const auto page = render (chart, 0, -1, 3.0f);

    const float row = kContentTop + 18, x = kLeft + 366, w = kRight - x;
    const auto upper = TestPages::inkBounds (page.image, 3.0f, { x, row, w, 9.5f });
    const auto lower = TestPages::inkBounds (page.image, 3.0f, { x, row + 9.5f, w, 10.0f });
    ASSERT_FALSE (upper.isEmpty());
    ASSERT_FALSE (lower.isEmpty());
    EXPECT_GT (upper.getWidth(), 0.6f * w);
    EXPECT_LT (upper.getRight(), kRight);
    EXPECT_GT (lower.getWidth(), 0.3f * w);

    // Clear of the rules over and under the row.
    EXPECT_GT (upper.getY(), row + 1.0f);
    EXPECT_LT (lower.getBottom(), row + 19.0f);

    // Both lines together hold the whole cue.
    const auto lines = wrapLines (chartFont (kSerifFamilies, 8.6f, juce::Font::plain), chart.sections[0].cue, w, 2);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines.joinIntoString (" "), chart.sections[0].cue);
    EXPECT_LE (textWidth (chartFont (kSerifFamilies, 8.6f, juce::Font::plain), lines[1]), w);
}

TEST (RoadMapPages, TotalRowOnlyOnTheLastPage)
{
    const auto chart = TestPages::roadMap (30);
    const auto first = render (chart, 0, -1, 2.0f);
    const auto second = render (chart, 1, -1, 2.0f);

    EXPECT_EQ (first.result.pageCount, 2);
    EXPECT_TRUE (first.result.barBoxes.isEmpty());
    EXPECT_TRUE (second.result.barBoxes.isEmpty());

    const float rows = kContentTop + 18;
    EXPECT_GT (first.inkCount ({ kLeft, rows + 25 * 20, 116, 20 }), 0);      // section 26
    EXPECT_EQ (first.inkCount ({ kLeft, rows + 26 * 20 + 8, 160, 16 }), 0);  // no TOTAL

    EXPECT_GT (second.inkCount ({ kLeft, rows + 3 * 20, 116, 20 }), 0);      // section 30
    EXPECT_EQ (second.inkCount ({ kLeft, rows + 4 * 20 + 1, 116, 7 }), 0);
    EXPECT_GT (second.inkCount ({ kLeft, rows + 4 * 20 + 8, 116, 16 }), 0);  // TOTAL
    EXPECT_GT (second.inkCount ({ kLeft + 118, rows + 4 * 20 + 8, 44, 16 }), 0);

    // A page past the end still shows the total, and an empty road map shows a total of its own.
    const auto past = render (chart, 5, -1, 2.0f);
    EXPECT_GT (past.inkCount ({ kLeft, rows + 8, 116, 16 }), 0);
    const auto empty = render (TestPages::roadMap (0), 0, -1, 2.0f);
    EXPECT_GT (empty.inkCount ({ kLeft, rows + 8, 116, 16 }), 0);
}

TEST (ChopPages, SharpLedgerLinesAndBracketToTheLineEnd)
{
    // C#3 (MIDI 61) lies on staff position 10, one ledger line above the bass staff.
    const auto sharpChart = TestPages::chopChart (8, { TestPages::chop (3, 3, 61) });
    const auto plainChart = TestPages::chopChart (8, { TestPages::chop (3, 3, 60) });
    ASSERT_EQ (sharpChart.chops[0].staffPos, 10);

    const auto sharp = render (sharpChart, 0, -1);
    const auto plain = render (plainChart, 0, -1);

    const float h = 3.2f + 0.5f * 2;
    const float staffTop = kContentTop + (2 + h) * 7.6f;
    const float bottom = staffTop + 30.4f;
    const float rb = 0.25f * (506 - 34);
    const float x = kLineLeft + 34 + 2 * rb;
    const float nx = x + 0.3f * rb;

    ASSERT_EQ (sharp.result.barBoxes.size(), 1);
    const auto& box = sharp.result.barBoxes[0];
    EXPECT_EQ (box.bar, 3);
    EXPECT_FLOAT_EQ (box.x, x);
    EXPECT_NEAR (box.y, staffTop - 30.4f, 1e-3f);
    EXPECT_FLOAT_EQ (box.w, rb);
    EXPECT_FLOAT_EQ (box.h, 76.0f);

    const float ledgerY = bottom - 10 * 3.8f;
    const juce::Rectangle<float> signArea (nx - 10.26f - 4, ledgerY - 8, 6.5f, 14);   // clear of the ledger and staff lines
    EXPECT_GT (sharp.inkCount (signArea), 20);
    EXPECT_EQ (plain.inkCount (signArea), 0);

    EXPECT_TRUE (sharp.inked (nx - 6.5f, ledgerY));
    EXPECT_TRUE (sharp.inked (nx + 6.5f, ledgerY));
    EXPECT_FALSE (plain.inked (nx - 8, ledgerY));

    // Three bars from bar 3 run past the line: the bracket stops at the line end less 2.66.
    const float y = bottom + 23.56f;
    const float e = kRight - 2.66f;
    EXPECT_TRUE (sharp.inked (x + 2.66f, y - 2));
    EXPECT_TRUE (sharp.inked (e - 20, y));
    EXPECT_TRUE (sharp.inked (e, y - 2));
    EXPECT_FALSE (sharp.inked (e + 1.5f, y));
    EXPECT_GT (sharp.inkCount ({ x + 2.66f, y + 3.04f, e - x - 2.66f, 12.16f }), 0);   // "3 bars"

    // A chop chart records its bars but never tints them.
    const auto lit = render (sharpChart, 0, 3);
    int changed = 0;
    EXPECT_TRUE (differencesInside (sharp, lit, {}, changed));
    EXPECT_EQ (lit.result.barBoxes.size(), 1);
}

TEST (ChopPages, LowKeysGetLedgerLinesBelowTheStaff)
{
    const auto chart = TestPages::chopChart (4, { TestPages::chop (1, 1, 36) });   // C2: position -4
    ASSERT_EQ (chart.chops[0].staffPos, -4);
    const auto page = render (chart);

    const float staffTop = kContentTop + (2 + 3.2f) * 7.6f;
    const float bottom = staffTop + 30.4f;
    const float nx = kLineLeft + 34 + 0.3f * 0.25f * 472;

    EXPECT_TRUE (page.inked (nx - 6.5f, bottom + 7.6f));
    EXPECT_TRUE (page.inked (nx - 6.5f, bottom + 15.2f));
    EXPECT_FALSE (page.inked (nx - 6.5f, bottom + 3.8f));
}

// Keys below the staff: the note name clears the notehead and the ledger lines, and the bracket clears
// the name, inside the room of the system; keys on and just under the staff keep their places.
TEST (ChopPages, NoteNamesAndBracketsStayClearOfLowKeys)
{
    const float rb = 0.25f * (506 - 34);
    const float x = kLineLeft + 34, nx = x + 0.3f * rb;

    for (int pitch = 48; pitch >= 21; --pitch)
    {
        auto named = TestPages::chopChart (4, { TestPages::chop (1, 1, pitch) });
        auto unnamed = named;
        unnamed.chops.getReference (0).noteName = {};
        const int pos = named.chops[0].staffPos;

        const float h = 3.2f;   // no chop above the staff
        const float staffTop = kContentTop + (2 + h) * 7.6f;
        const float bottom = staffTop + 30.4f;
        const auto page = render (named), bare = render (unnamed);

        // The name's ink: what the two pictures do not share.
        juce::Rectangle<int> nameInk;

        for (int py = juce::roundToInt (bottom * 3); py < page.image.getHeight(); ++py)
            for (int px = juce::roundToInt ((nx - 20) * 3); px < juce::roundToInt ((nx + 20) * 3); ++px)
                if (page.image.getPixelAt (px, py) != bare.image.getPixelAt (px, py))
                    nameInk = nameInk.isEmpty() ? juce::Rectangle<int> (px, py, 1, 1) : nameInk.getUnion ({ px, py, 1, 1 });

        ASSERT_FALSE (nameInk.isEmpty()) << pitch;
        const auto name = nameInk.toFloat() / 3.0f;

        // The notehead and the ledger lines (not a sharp on their left) above the name's foot, and the
        // bracket line away from the note.
        const auto head = TestPages::inkBounds (bare.image, 3.0f, { nx - 6, bottom + 1, 13.5f, name.getBottom() - bottom - 1 });
        const auto bracket = TestPages::inkBounds (bare.image, 3.0f, { x + 0.8f * rb, bottom + 1, 2, 200 });
        ASSERT_FALSE (bracket.isEmpty()) << pitch;

        if (pos < 0)
        {
            EXPECT_GT (name.getY() - head.getBottom(), 3.0f) << pitch;   // as under the key one step below the staff
        }

        EXPECT_GT (bracket.getY() - 3.8f, name.getBottom() + 1.0f) << pitch;                 // the bracket's ends too
        EXPECT_LE (bracket.getBottom() + 3.04f + 12.16f, staffTop - (2 + h) * 7.6f + systemHeight (named)) << pitch;

        if (pos >= -1)
        {
            EXPECT_GE (name.getY(), bottom + 8.36f) << pitch;
            EXPECT_LE (name.getBottom(), bottom + 8.36f + 12.16f) << pitch;
            EXPECT_NEAR (bracket.getCentreY(), bottom + 23.56f, 0.5f) << pitch;
            EXPECT_FLOAT_EQ (systemHeight (named), 117.04f);
        }
    }
}

TEST (ChopPages, ALowKeyLowersTheBracketsOfItsLineOnly)
{
    // C0 far below the staff in bar 2; a key on the staff in bar 1 and in bar 5, on the next line.
    const auto chart = TestPages::chopChart (8, { TestPages::chop (1, 1, 48), TestPages::chop (2, 1, 24), TestPages::chop (5, 1, 48) });
    ASSERT_EQ (chart.chops[1].staffPos, -11);

    const float step = systemHeight (chart);
    EXPECT_GT (step, 117.04f + 4.5f * 7.6f);   // room for four more ledger lines and the name under them

    const auto page = render (chart);
    const float rb = 0.25f * (506 - 34);
    const float x = kLineLeft + 34;
    const float bottom1 = kContentTop + (2 + 3.2f) * 7.6f + 30.4f;
    const float bottom2 = bottom1 + step;

    const auto bracket1 = TestPages::inkBounds (page.image, 3.0f, { x + 0.8f * rb, bottom1 + 1, 2, step - 40 });
    const auto bracket2 = TestPages::inkBounds (page.image, 3.0f, { x + 0.8f * rb, bottom2 + 1, 2, step - 40 });
    EXPECT_GT (bracket1.getCentreY(), bottom1 + 23.56f + 4.5f * 7.6f - 0.5f);   // below the low key's name
    EXPECT_NEAR (bracket2.getCentreY(), bottom2 + 23.56f, 0.5f);              // the next line as written

    // Bar 1's name stays under its own key, where a key on the staff has it.
    EXPECT_GT (page.inkCount ({ x + 0.3f * rb - 10, bottom1 + 9, 20, 10 }), 10);
}

TEST (Drawing, NeverFailsOnEmptyOddOrHugeCharts)
{
    juce::Array<Chart> charts;

    for (int kind = 0; kind < kTypeCount; ++kind)
    {
        Chart empty;
        empty.type = (Type) kind;
        charts.add (empty);
    }

    charts.add (TestPages::chordChart (kMaxBars));
    charts.add (TestPages::roadMap (5000));

    Chart odd = TestPages::chordChart (6);
    odd.header.num = 0;
    odd.header.den = 0;
    odd.bars.getReference (0).num = 1000000;
    odd.bars.getReference (1).beats = 0.0;
    odd.bars.getReference (1).chords.getReference (0).beat = 6.0;
    odd.bars.getReference (2).chords.clear();
    odd.header.bpm = 1e12;
    odd.meters = juce::Array<MeterChange> { MeterChange { 1, 7, 0 } };
    charts.add (odd);

    juce::Array<Chop> extremes;

    for (const int pos : { -100000, -3, 0, 8, 30, 100000 })
    {
        auto c = TestPages::chop (1, 1, 48);
        c.staffPos = pos;
        c.bars = pos;
        extremes.add (c);
    }

    auto chops = TestPages::chopChart (std::numeric_limits<int>::max(), extremes);
    charts.add (chops);

    Chart longScore;
    longScore.type = mdScore;
    longScore.header.bars = std::numeric_limits<int>::max();
    charts.add (longScore);

    for (const auto& chart : charts)
        for (const int index : { -1, 0, 1, 7, std::numeric_limits<int>::max() })
        {
            const auto page = render (chart, index, 3, 0.5f);
            EXPECT_GE (page.result.pageCount, 1);
            EXPECT_EQ (page.at (1, 1), ink::paper);
        }
}

// The road map's columns stand where the table's heading puts them: the section name from the left
// margin, the bar count and the starting bar right-aligned in their columns, the chords and the cue
// from their columns' left edges.
TEST (RoadMapPages, ColumnsStandUnderTheirHeadings)
{
    auto chart = TestPages::roadMap (3);
    chart.sections.getReference (1).cue = "Horns in";
    chart.sections.getReference (2).bars = 12;
    const auto page = render (chart, 0, -1, 3.0f);

    for (int row = 0; row < 3; ++row)
    {
        const float top = 155.0f + 18.0f + 20.0f * (float) row + 3.0f;
        const auto inkIn = [&] (float x, float w) { return TestPages::inkBounds (page.image, 3.0f, { x, top, w, 14.0f }); };

        EXPECT_NEAR (inkIn (36.0f, 80.0f).getX(), 40.0f, 1.5f) << row;                 // section
        EXPECT_NEAR (inkIn (150.0f, 56.0f).getRight(), 40.0f + 162.0f, 1.5f) << row;   // bars
        EXPECT_NEAR (inkIn (206.0f, 52.0f).getRight(), 40.0f + 214.0f, 1.5f) << row;   // starts
        EXPECT_NEAR (inkIn (258.0f, 40.0f).getX(), 40.0f + 224.0f, 1.5f) << row;       // chords
    }

    const float cueTop = 155.0f + 18.0f + 20.0f + 3.0f;
    EXPECT_NEAR (TestPages::inkBounds (page.image, 3.0f, { 400.0f, cueTop, 60.0f, 14.0f }).getX(), 40.0f + 366.0f, 1.5f);
    EXPECT_TRUE (TestPages::inkBounds (page.image, 3.0f, { 400.0f, cueTop - 20.0f, 60.0f, 14.0f }).isEmpty());
}

// The score numbers each system by its first bar, left of the part names' column at the system's
// top, and nowhere else.
TEST (ScorePages, EachSystemShowsItsFirstBarNumber)
{
    const auto chart = TestPages::scoreChart();
    const auto page = render (chart, 0, -1, 3.0f);
    const auto systems = systemsFor (chart, TestPages::kLetter);
    const float step = systemHeight (chart);
    ASSERT_GE (systems.size(), 1);

    for (int i = 0; i < juce::jmin (systems.size(), linesPerPage (chart, TestPages::kLetter)); ++i)
    {
        const float top = 155.0f + step * (float) i;
        const auto number = TestPages::inkBounds (page.image, 3.0f, { 60.0f, top + 33.0f, 30.0f, 14.0f });
        ASSERT_FALSE (number.isEmpty()) << i;
        EXPECT_NEAR (number.getX(), 66.0f - 4.0f, 1.5f) << i;
        EXPECT_NEAR (number.getCentreY(), top + 40.0f, 2.0f) << i;
        EXPECT_LT (number.getWidth(), 12.0f) << i;   // a number, not the part names beside it
    }
}

// Every page that prints chord symbols draws a slash bass's flat as the chart's flat sign, whether
// the chord spells it with a b or with the sign itself, and its sharp as the sharp sign.
TEST (ChordSymbolPages, SlashBassesCarryTheChartsSigns)
{
    // The bass as a letter on the chord pages, staves and road map, as a degree on the Nashville chart.
    const auto withBass = [] (Chart chart, const juce::String& bass, const juce::String& degree)
    {
        auto hit = TestPages::chordAt (0.0, "C", "/" + bass);
        hit.number = "1";
        hit.numberQuality = "/" + degree;

        if (chart.type == roadMap)
            chart.sections.getReference (0).chords = "C/" + bass + "   F";
        else if (chart.type == mdScore)
            chart.parts.getReference (0).bars.getReference (0).chords = { hit };
        else if (chart.type == bassPart || chart.type == melodyPart)
            chart.noteBars.getReference (0).chords = { hit };
        else
            chart.bars.getReference (0).chords = { hit };
        return render (chart, 0, -1, 2.0f).image;
    };

    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const Chart charts[] = { TestPages::chordChart (8), TestPages::chordChart (8, nashville), TestPages::roadMap (2),
                             TestPages::bassChart(), TestPages::melodyChart(), TestPages::scoreChart() };
    for (const auto& chart : charts)
    {
        SCOPED_TRACE (typeName (chart.type));
        const auto flat = withBass (chart, "Bb", "b7");
        EXPECT_FALSE (same (flat, withBass (chart, "B", "7")));
        EXPECT_TRUE (same (flat, withBass (chart, "B" + flatSign(), flatSign() + "7")));
        EXPECT_FALSE (same (withBass (chart, "F#", "#4"), withBass (chart, "F", "4")));
    }
}
