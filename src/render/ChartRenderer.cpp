/*
 * Lays out and draws one chart page: paper, header block, the body for the chart's type, then the
 * footer. draw is the entry point and runs these in that order, since each paints over what came
 * before. PageFrame carries the page's geometry, the page index and the highlighted bar to the
 * body drawing, and its addBarBox records where bars landed in the DrawResult. The header's info
 * row is built in two steps: infoFields picks the values, and infoColumns fits them into the width
 * by cutting or dropping some.
 */
#include "ChartPages.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace ChartRenderer
{

using namespace OstrelChart;

namespace
{

// Measured down from the top margin. The header's heavy rule lies at 95, which leaves 20 points of
// air before contentTop.
constexpr float kHeaderHeight = 115.0f;

// The bytes go through fromUTF8 because a juce::String made straight from a char pointer expects
// plain ASCII.
juce::String ellipsisSign() { return juce::String::fromUTF8 ("\xe2\x80\xa6"); }

// Lists each different meter once, in order of first appearance, and cuts the list after three.
// Meters 4/4, 3/4, 4/4, 6/8, 2/4 give four distinct ones, so 4/4, 3/4 and 6/8 are shown with an
// ellipsis after them. Without a meter list the header's own meter is used.
juce::String timeText (const Chart& chart)
{
    if (chart.meters.isEmpty())
        return juce::String (chart.header.num) + "/" + juce::String (chart.header.den);

    juce::StringArray distinct;

    // A pickup's meter is not a meter the song is in.
    for (int i = opensWithPickup (chart) ? 1 : 0; i < chart.meters.size(); ++i)
        distinct.addIfNotAlreadyThere (juce::String (chart.meters[i].num) + "/" + juce::String (chart.meters[i].den));

    const auto dot = " " + middleDot() + " ";
    juce::String text = distinct[0];

    for (int i = 1; i < juce::jmin (3, distinct.size()); ++i)
        text << dot << distinct[i];

    if (distinct.size() > 3)
        text << " " << ellipsisSign();

    return text;
}

juce::Font valueFont() { return chartFont (kSansFamilies, 11.0f, juce::Font::bold); }
juce::Font infoLabelFont() { return fonts::label (7.6f); }

constexpr float kInfoGutter = 22.0f;   // after each field's text, with the rule in its middle

// Draws each field as a label 10 points high with its value 15 points high beneath, so the row
// takes 25 points from rowTop. The column widths already include the gutter, which is why it is
// taken off again for the text.
void drawInfoRow (juce::Graphics& g, const Chart& chart, float left, float right, float rowTop)
{
    for (const auto& column : infoColumns (infoFields (chart), left, right))
    {
        // A cut value ends with its ellipsis before the gutter.
        const float text = column.width - kInfoGutter;

        g.setColour (ink::soft);
        g.setFont (infoLabelFont());
        g.drawText (column.field.label, juce::Rectangle<float> (column.x, rowTop, text, 10.0f),
                    juce::Justification::centredLeft, true);

        g.setColour (ink::black);
        g.setFont (valueFont());
        g.drawText (column.field.value, juce::Rectangle<float> (column.x, rowTop + 10.0f, text, 15.0f),
                    juce::Justification::centredLeft, true);

        if (column.divider)
        {
            // 11 is half of kInfoGutter; change the two together or the rule leaves the middle of
            // the gutter.
            const float x = column.x + column.width - 11.0f;
            g.setColour (ink::hair);
            g.drawLine (x, rowTop + 1.0f, x, rowTop + 23.0f, 0.6f);
        }
    }
}

void drawNotice (juce::Graphics& g, const Chart& chart, const PageFrame& frame)
{
    g.setColour (ink::secondary);
    g.setFont (chartFont (kSerifFamilies, 12.5f, juce::Font::italic));
    g.drawFittedText (chart.notice,
                      juce::Rectangle<int> (juce::roundToInt (frame.left), juce::roundToInt (frame.contentTop + 30.0f),
                                            juce::roundToInt (frame.right - frame.page.getX() - 80.0f), 60),
                      juce::Justification::topLeft, 3);
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order here. top must
// therefore be declared before contentTop, left before lineLeft, and right and lineLeft before
// lineWidth.
PageFrame::PageFrame (juce::Graphics& context, const Chart& c, juce::Rectangle<float> pageArea,
                      int index, int highlight, DrawResult& r)
    : g (context), chart (c), page (pageArea), pageIndex (index), highlightBar (highlight), result (r),
      left (pageArea.getX() + kMargin),
      right (pageArea.getRight() - kMargin),
      top (pageArea.getY() + kMargin),
      contentTop (top + kHeaderHeight),
      lineLeft (left + kLineIndent),
      lineWidth (right - lineLeft)
{
}

// The half-open range of chart lines that falls on this page. With 8 lines a page and 20 lines,
// page index 2 gives 16 to 20, and index 3 starts at 24 and so gives the empty range at 20. A
// negative index is empty too.
juce::Range<int> PageFrame::linesOnPage (int lines) const
{
    // 64 bits keep a very large page index from overflowing in the multiplication and the addition
    // below.
    const juce::int64 perPage = linesPerPage (chart, page);
    const juce::int64 first = juce::jmax ((juce::int64) 0, (juce::int64) pageIndex * perPage);
    const juce::int64 end = juce::jmin (first + perPage, (juce::int64) lines);

    if (pageIndex < 0 || first >= lines)
        return { lines, lines };

    return { (int) first, (int) end };
}

// The box is recorded whether or not the bar is tinted. A highlightBar of -1 means no highlight,
// so even a bar numbered -1 stays untinted.
void PageFrame::addBarBox (int bar, juce::Rectangle<float> box, bool tint)
{
    result.barBoxes.add ({ bar, box.getX(), box.getY(), box.getWidth(), box.getHeight() });

    if (tint && bar == highlightBar && highlightBar != -1)
    {
        g.setColour (ink::mark.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (box);
        // Tinting changes the context's colour, so black is put back for whatever is drawn next.
        g.setColour (ink::black);
    }
}

// The order matters beyond looks: infoColumns drops fields from the end when room runs out, so the
// ones added last go first. The fields added with true are the yielding ones, whose values are cut
// before the others.
juce::Array<InfoField> infoFields (const Chart& chart)
{
    const auto& h = chart.header;
    juce::Array<InfoField> fields;

    auto key = h.key;

    if (chart.type == nashville && h.numbersFrom.isNotEmpty())
        key << "  -  " << h.numbersFrom;

    fields.add ({ "KEY", key });
    fields.add ({ "TIME", timeText (chart) });
    fields.add ({ "TEMPO", juce::String (juce::roundToInt (h.bpm)) });

    const auto feel = h.feel.isNotEmpty() ? h.feel : chart.feelText;

    if (feel.isNotEmpty())
        fields.add ({ "FEEL", feel, true });

    if (h.bars > 0)
        fields.add ({ "LENGTH", juce::String (h.bars) + (h.bars == 1 ? " bar" : " bars") });

    if (h.source.isNotEmpty())
        fields.add ({ "FROM", h.source, true });

    return fields;
}

// Fits the fields between left and right in three stages: keep as many leading fields as fit at
// their least widths, then shorten the yielding values, and only if that is not enough shorten the
// rest.
juce::Array<InfoColumn> infoColumns (const juce::Array<InfoField>& fields, float left, float right)
{
    constexpr float shortestValue = 60.0f;
    const auto values = valueFont();
    const auto labels = infoLabelFont();
    std::vector<float> natural, least;

    for (const auto& field : fields)
    {
        const float label = textWidth (labels, field.label);
        natural.push_back (juce::jmax (textWidth (values, field.value), label) + kInfoGutter);
        // The least width leaves a value 60 points, or its label's width if that is more, but
        // never exceeds the natural width. With a 20-point label, a 200-point value has natural
        // 222 and least 82, while a 30-point value has 52 for both and is never cut.
        least.push_back (juce::jmin (natural.back(), juce::jmax (label, shortestValue) + kInfoGutter));
    }

    // The fields that fit at their least widths; then how far the values must be cut for them all to fit.
    const float room = right - left;
    size_t shown = 0;
    float sum = 0.0f;

    // Stops at the first field that does not fit, even if a later one would, so the shown fields
    // are always a leading run and share their indices with the arrays.
    while (shown < natural.size() && sum + least[shown] <= room)
        sum += least[shown++];

    if (shown == 0)
        return {};

    // Column i's width when the yielding values are held to at most yielding and all to at most any.
    const auto widthOf = [&] (size_t i, float yielding, float any)
    {
        return juce::jlimit (least[i], natural[i], fields.getReference ((int) i).yields ? juce::jmin (yielding, any) : any);
    };
    const auto total = [&] (float yielding, float any)
    {
        float width = 0.0f;
        for (size_t i = 0; i < shown; ++i)
            width += widthOf (i, yielding, any);
        return width;
    };
    // The largest cap in [0, from] for which the row still fits.
    const auto largestFitting = [&] (float from, const std::function<float (float)>& widthWith)
    {
        // Bisection that relies on the width never shrinking as the cap grows. low only moves to
        // caps that fit, so the result fits as long as a cap of 0 does; both uses below ensure
        // that. Forty halvings bring the two ends as close as a float can usefully tell.
        float low = 0.0f, high = from;
        for (int step = 0; step < 40; ++step)
        {
            const float mid = 0.5f * (low + high);
            (widthWith (mid) > room ? high : low) = mid;
        }
        return low;
    };

    const float widest = *std::max_element (natural.begin(), natural.end());
    float yielding = widest, any = widest;

    // Say room is 400 and the natural widths are 60, 60, 60 and, yielding, 222 and 150, 552 in
    // all. With the yielding ones at their least of 82 the row takes 344, so cutting them is
    // enough, and the cap settles at about 110 for both.
    if (total (yielding, any) > room)
    {
        if (total (0.0f, any) <= room)
        {
            yielding = largestFitting (widest, [&] (float cap) { return total (cap, any); });
        }
        else
        {
            // A cap of 0 is raised to the least width by widthOf, so the yielding fields stay
            // visible at their shortest while the others share one cap.
            yielding = 0.0f;
            any = largestFitting (widest, [&] (float cap) { return total (0.0f, cap); });
        }
    }

    juce::Array<InfoColumn> columns;
    float x = left;

    for (size_t i = 0; i < shown; ++i)
    {
        const float c = widthOf (i, yielding, any);
        // The last field of the full list gets no divider, nor does a column that reaches the
        // right edge.
        columns.add ({ fields.getReference ((int) i), x, c, (int) i < fields.size() - 1 && x + c < right });
        x += c;
    }

    return columns;
}

// The default gives an empty footnote, so a chart type without a case here still draws.
juce::String footnoteFor (const Chart& chart)
{
    switch (chart.type)
    {
        case roadMap:    return "FORM AND CUES  -  NO NOTATION";
        case chordChart: return "SWING IS WRITTEN STRAIGHT AND MARKED AT THE TOP";
        case nashville:  return "ONE NUMBER IS ONE BAR  -  MINOR CHARTED FROM THE RELATIVE MAJOR";
        case drumChart:  return "GROOVE WRITTEN ONCE, THEN SIMILE  -  ONLY CHANGES ARE NOTATED";
        case bassPart:   return "SOUNDS AN OCTAVE LOWER THAN WRITTEN";
        case sampleChop: return "NOTEHEAD = THE KEY PRESSED  -  BRACKET = HOW LONG THE PHRASE RUNS";
        case mdScore:    return "EVERY PART ON ONE PAGE  -  BARLINES RUN THROUGH THE BAND";

        case melodyPart:
            if (chart.header.writtenFor.isEmpty())
                return "CONCERT PITCH";

            return "WRITTEN FOR " + chart.header.writtenFor + "  -  SOUNDS IN " + keyInCapitals (chart.header.soundingKey);

        default: return {};
    }
}

juce::String pageLabel (const Chart& chart, int pageIndex, int pageCount)
{
    // Page indices count from 0 and the label from 1, so index 2 of 5 reads PAGE 3 OF 5. The sum
    // is made in 64 bits so that the largest int cannot overflow.
    return typeName (chart.type) + "  -  PAGE " + juce::String ((juce::int64) pageIndex + 1) + " OF " + juce::String (pageCount);
}

// A Nashville chart takes the number and its quality; every other type takes the root and its
// quality.
std::pair<juce::String, juce::String> chordTexts (const Chart& chart, const ChordHit& hit)
{
    if (chart.type == nashville)
        return { hit.number, hit.numberQuality };

    return { hit.root, hit.quality };
}

void drawHeaderBlock (juce::Graphics& g, const Chart& chart, juce::Rectangle<float> page)
{
    const auto& h = chart.header;
    const float left = page.getX() + kMargin;
    const float right = page.getRight() - kMargin;
    const float top = page.getY() + kMargin;
    const float w = right - left;

    g.setColour (ink::soft);
    labelText (g, fonts::label (8.6f), h.subtitle, { left, top, w - 200.0f, 12.0f });

    g.setColour (ink::black);
    g.setFont (chartFont (kSerifFamilies, 25.0f, juce::Font::bold));
    g.drawText (h.title, juce::Rectangle<float> (left, top + 12.0f, w - 200.0f, 28.0f),
                juce::Justification::centredLeft, true);

    // Set outside the condition because the credits below use this colour too.
    g.setColour (ink::secondary);

    if (h.forWhom.isNotEmpty())
    {
        g.setFont (chartFont (kSerifFamilies, 11.0f, juce::Font::italic));
        g.drawText (h.forWhom, juce::Rectangle<float> (left, top + 40.0f, w - 200.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }

    g.setFont (chartFont (kSerifFamilies, 9.6f, juce::Font::plain));
    float cursor = top;

    const std::pair<const char*, juce::String> credits[] = { { "Music by", h.composer },
                                                             { "Arranged by", h.arranger },
                                                             { "Produced by", h.producer } };

    for (const auto& [label, value] : credits)
    {
        if (value.isEmpty())
            continue;

        g.drawText (juce::String (label) + " " + value, juce::Rectangle<float> (right - 240.0f, cursor, 240.0f, 13.0f),
                    juce::Justification::centredRight, true);
        // The cursor moves only past a credit that was drawn, so an empty one leaves no gap. All
        // three take 39 points and end above the thin rule at 58.
        cursor += 13.0f;
    }

    g.setColour (ink::hair);
    g.drawLine (left, top + 58.0f, right, top + 58.0f, 0.6f);

    drawInfoRow (g, chart, left, right, top + 65.0f);

    g.setColour (ink::black);
    g.drawLine (left, top + 95.0f, right, top + 95.0f, 1.4f);
}

void drawFooter (juce::Graphics& g, const Chart& chart, juce::Rectangle<float> page,
                 int pageIndex, int pageCount, const juce::String& footnote)
{
    const float fy = page.getBottom() - 52.0f;

    g.setColour (ink::hair);
    g.drawLine (page.getX() + kMargin, fy - 6.0f, page.getRight() - kMargin, fy - 6.0f, 0.6f);

    g.setColour (ink::soft);
    const auto font = fonts::label (7.6f);
    // The footnote is held to 60 percent of the width between the margins, leaving the right side
    // for the page label.
    labelText (g, font, footnote, { page.getX() + kMargin, fy, 0.6f * (page.getWidth() - 2.0f * kMargin), 12.0f });

    g.setFont (font);
    g.drawText (pageLabel (chart, pageIndex, pageCount), juce::Rectangle<float> (page.getRight() - 260.0f, fy, 220.0f, 12.0f),
                juce::Justification::centredRight, true);

    g.setColour (ink::black);
}

DrawResult draw (juce::Graphics& g, const Chart& chart, juce::Rectangle<float> page, int pageIndex, int highlightBar)
{
    DrawResult result;
    // Counted before anything is drawn, since the footer prints it and the caller receives it even
    // when the chart has only a notice.
    result.pageCount = pageCount (chart, page);

    g.setColour (ink::paper);
    g.fillRect (page);

    drawHeaderBlock (g, chart, page);

    PageFrame frame (g, chart, page, pageIndex, highlightBar, result);

    // A notice takes the place of the body: the type's drawing is skipped, no bar boxes are
    // recorded, and the footer gets a fixed text instead of the type's footnote.
    if (chart.notice.isNotEmpty())
    {
        drawNotice (g, chart, frame);
        drawFooter (g, chart, page, pageIndex, result.pageCount, "Nothing to write yet");
        return result;
    }

    g.setColour (ink::black);

    switch (chart.type)
    {
        case roadMap:    drawRoadMap (frame); break;
        case chordChart:
        case nashville:  drawChordLines (frame); break;
        case sampleChop: drawChopChart (frame); break;
        case drumChart:  drawDrumChart (frame); break;
        case bassPart:
        case melodyPart: drawNotePart (frame); break;
        case mdScore:    drawScore (frame); break;
        default:         break;
    }

    drawFooter (g, chart, page, pageIndex, result.pageCount, footnoteFor (chart));
    return result;
}

} // namespace ChartRenderer
