// The bodies of the chart kinds that carry text rather than notation: the road map's table of
// sections, the chord and Nashville charts' slash bars, and the sample chop chart's trigger keys.

#include "ChartChopLayout.h"
#include "ChartPages.h"

#include <algorithm>

#include <vector>

namespace ChartRenderer
{

using namespace OstrelChart;

namespace
{

void text (juce::Graphics& g, const juce::String& s, float x, float y, float w, float h, juce::Justification j)
{
    g.drawText (s, juce::Rectangle<float> (x, y, w, h), j, true);
}

const auto L = juce::Justification::centredLeft;
const auto R = juce::Justification::centredRight;
const auto C = juce::Justification::centred;

// A bar of the chord or Nashville chart; its chord symbols join the line's row. Its section label may
// be as wide as labelRoom.
void chordBar (PageFrame& f, const Staff& staff, const Bar& bar, float x, float b, float labelRoom, std::vector<RowChord>& row)
{
    auto& g = f.g;
    const float s = staff.sp;

    f.addBarBox (bar.bar, { x, staff.top - 15.2f, b, 53.2f }, true);

    // Over a push mark the label rises to stay 3 points clear of it, and as clear of the staff above on
    // the Nashville chart's close lines.
    const bool pushed = std::any_of (bar.chords.begin(), bar.chords.end(), [] (const ChordHit& hit) { return hit.push; });

    if (bar.sectionStart)
        sectionLabel (staff, x, bar.sectionName, {}, pushed ? 3.96f : 3.7f, labelRoom);

    const float lead = bar.meterChange ? kMeterLead : 0.0f;

    if (bar.meterChange)
        timeSignature (staff, x + 13.0f, bar.num, bar.den);

    const float cx = x + lead;
    const float cw = b - lead;

    if (! bar.chords.isEmpty() && bar.chords.getReference (0).hold)
    {
        notehead (staff, cx + cw / 2.0f, 4.0f, Head::diamond);
    }
    else
    {
        const int n = juce::jmin (kMaxSlashes, bar.num > 0 ? bar.num : f.chart.header.num);

        for (int k = 0; k < n; ++k)
            rhythmSlash (g, cx + ((float) k + 0.5f) * cw / (float) n, staff.top + 3.0f * s, staff.top + s, s);
    }

    const double beats = barBeats (bar.beats, defaultBeats (f.chart.header));

    for (const auto& hit : bar.chords)
    {
        const auto [root, quality] = chordTexts (f.chart, hit);
        row.push_back ({ cx + (float) (hit.beat / beats) * cw + 1.0f, staff.top - 0.95f * s, root, quality, hit.push });
    }
}

// The k-th of the chops that a system draws in a bar (0 the first) has its note at nx, where the
// layout placed it, its label a row higher and its bracket a row lower than the one before, in the
// room the system keeps for them. The note name clears the chop's own ledger lines; the bracket is
// lowered by the system's drop, which clears every note name of the system.
void chop (PageFrame& f, const Staff& staff, const Chop& c, float x, float nx, float rb, float lineEndX, float labelTop, int k,
           float lineDrop)
{
    auto& g = f.g;
    const float s = staff.sp;
    const float bottom = staff.bottom();
    labelTop -= (float) k * kChopLabelRow * s;

    f.addBarBox (c.bar, { x, staff.top - 30.4f, rb, 76.0f }, false);

    if (c.accidental.isNotEmpty())
        accidental_ (g, nx - chopAccidentalOffset (c.staffPos) * s, staff.y ((float) c.staffPos), s, c.accidental.startsWith ("#"));

    ledgerLines (staff, nx, c.staffPos);
    notehead (staff, nx, (float) c.staffPos, Head::open);

    g.setFont (fonts::label (1.55f * s));
    text (g, c.label, x + 2.0f, labelTop, 2.4f * rb, 1.9f * s, L);

    g.setColour (ink::soft);
    g.setFont (chartFont (kSansFamilies, 1.02f * s, juce::Font::bold));
    text (g, c.noteName, nx - 0.25f * rb, bottom + (1.1f + chopDrop (c.staffPos)) * s, 0.5f * rb, 1.6f * s, C);

    const float x0 = x + 0.35f * s;
    const float e = juce::jmin (x + (float) c.bars * rb, lineEndX) - 0.35f * s;
    const float y = bottom + (3.1f + lineDrop + (float) k * kChopBracketRow) * s;

    juce::Path bracket;
    bracket.startNewSubPath (x0, y - 0.5f * s);
    bracket.lineTo (x0, y);
    bracket.lineTo (e, y);
    bracket.lineTo (e, y - 0.5f * s);
    g.strokePath (bracket, juce::PathStrokeType (0.9f));

    g.setFont (chartFont (kSerifFamilies, s, juce::Font::italic));
    text (g, juce::String (c.bars) + (c.bars == 1 ? " bar" : " bars"), x0, y + 0.4f * s, e - x0, 1.6f * s, C);
    g.setColour (ink::black);
}

// A road map section's chords (names three spaces apart) as chord symbols, so that their sharps and
// flats are the signs every chart draws, centred on the row at centreY from x; a list too long for the
// column up to right ends in an ellipsis.
void chordList (juce::Graphics& g, const juce::String& chords, float x, float right, float centreY)
{
    constexpr float size = 6.7f;   // letters as tall as the road map's figures
    const float y = centreY + 0.55f * size;
    const auto names = juce::StringArray::fromTokens (chords.replace ("   ", "\n"), "\n", "");

    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    juce::Graphics measure (scratch);
    const auto font = chartFont (kSansFamilies, 10.4f, juce::Font::bold);
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const float ellipsisWidth = font.getStringWidthFloat (ellipsis) + 2.0f;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        const bool note = name[0] >= 'A' && name[0] <= 'G';
        const int rootLength = note && (name[1] == '#' || name[1] == 'b' || name[1] == 0x266d) ? 2 : 1;
        const auto root = name.substring (0, rootLength), quality = name.substring (rootLength);

        const auto draw = [&] (juce::Graphics& on)
        {
            if (note)
                return chordSymbol (on, x, y, size, root, quality);
            on.setFont (font);
            on.drawText (name, juce::Rectangle<float> (x, centreY - 8.0f, right - x, 16.0f), juce::Justification::centredLeft, false);
            return x + font.getStringWidthFloat (name);
        };

        const float end = draw (measure);
        if (end > right - (i + 1 < names.size() ? ellipsisWidth : 0.0f))
        {
            g.setFont (font);
            g.drawText (ellipsis, juce::Rectangle<float> (x, centreY - 8.0f, ellipsisWidth, 16.0f), juce::Justification::centredLeft, false);
            return;
        }
        draw (g);
        x = end + 1.3f * size;
    }
}

// A road map row's cue: one line, or two lines of a smaller size when one is too short for it; what does
// not fit even then ends in an ellipsis.
void cue (juce::Graphics& g, const juce::String& words, float x, float y, float w)
{
    const auto font = chartFont (kSerifFamilies, 10.0f, juce::Font::plain);

    if (textWidth (font, words) <= w)
    {
        g.setFont (font);
        text (g, words, x, y, w, kRoadMapRow, L);
        return;
    }

    const auto smaller = chartFont (kSerifFamilies, 8.6f, juce::Font::plain);
    const auto lines = wrapLines (smaller, words, w, 2);
    g.setFont (smaller);

    // Lines of 9 points from half a point under the row's top keep the descenders off the rule below.
    for (int i = 0; i < lines.size(); ++i)
        text (g, lines[i], x, y + 0.5f + 9.0f * (float) i, w, 9.0f, L);
}

} // namespace

void drawRoadMap (PageFrame& f)
{
    auto& g = f.g;
    const auto& sections = f.chart.sections;
    const float left = f.left, right = f.right;
    float y = f.contentTop;

    g.setColour (ink::soft);
    g.setFont (fonts::label (7.8f));
    text (g, "SECTION", left, y, 110.0f, 12.0f, L);
    text (g, "BARS", left + 118.0f, y, 44.0f, 12.0f, R);
    text (g, "STARTS", left + 168.0f, y, 46.0f, 12.0f, R);
    text (g, "CHORDS", left + 224.0f, y, 140.0f, 12.0f, L);
    text (g, "WHAT HAPPENS", left + 366.0f, y, right - (left + 366.0f), 12.0f, L);

    g.setColour (ink::black);
    y += 14.0f;
    g.drawLine (left, y, right, y, 0.9f);
    y += 4.0f;

    juce::int64 total = 0;

    for (const auto& section : sections)
        total += section.bars;

    const auto shown = f.linesOnPage (sections.size());
    const auto figures = chartFont (kSansFamilies, 10.4f, juce::Font::bold);

    for (int i = shown.getStart(); i < shown.getEnd(); ++i)
    {
        const auto& section = sections.getReference (i);

        g.setColour (ink::black);
        g.setFont (fonts::label (11.2f));
        text (g, section.name, left, y, 116.0f, kRoadMapRow, L);

        g.setFont (figures);
        text (g, juce::String (section.bars), left + 118.0f, y, 44.0f, kRoadMapRow, R);

        g.setColour (ink::secondary);
        text (g, juce::String (section.bar), left + 168.0f, y, 46.0f, kRoadMapRow, R);
        chordList (g, section.chords, left + 224.0f, left + 362.0f, y + kRoadMapRow / 2.0f);

        cue (g, section.cue, left + 366.0f, y, right - (left + 366.0f));

        y += kRoadMapRow;
        g.setColour (ink::hair);
        g.drawLine (left, y, right, y, 0.5f);
    }

    if (shown.getEnd() == sections.size())
    {
        g.setColour (ink::black);
        g.setFont (fonts::label (9.4f));
        y += 8.0f;
        text (g, "TOTAL", left, y, 116.0f, 16.0f, L);

        g.setFont (figures);
        text (g, juce::String (total), left + 118.0f, y, 44.0f, 16.0f, R);
    }

    g.setColour (ink::black);
}

void drawChordLines (PageFrame& f)
{
    auto& g = f.g;
    const auto& bars = f.chart.bars;
    const int lines = lineCount (f.chart, f.page);
    const float step = systemHeight (f.chart);
    const float b = 0.25f * f.lineWidth;
    const auto shown = f.linesOnPage (lines);

    for (int line = shown.getStart(); line < shown.getEnd(); ++line)
    {
        const float lineTop = f.contentTop + (float) (line - shown.getStart()) * step;
        const Staff staff { g, f.lineLeft, lineTop + 30.0f, f.lineWidth, kStaffSpace };
        const int firstIndex = line * kBarsPerTextLine;

        openSystem (staff, bars.getReference (firstIndex).bar);
        std::vector<RowChord> row;

        for (int i = 0; i < kBarsPerTextLine && firstIndex + i < bars.size(); ++i)
        {
            const float x = f.lineLeft + (float) i * b;
            int next = i + 1;

            while (next < kBarsPerTextLine && firstIndex + next < bars.size() && ! labelled (bars.getReference (firstIndex + next)))
                ++next;

            const float labelEnd = next < kBarsPerTextLine && firstIndex + next < bars.size() ? f.lineLeft + (float) next * b : f.right;
            chordBar (f, staff, bars.getReference (firstIndex + i), x, b, labelEnd - kLabelGap - x, row);

            if (i < kBarsPerTextLine - 1 && firstIndex + i + 1 < bars.size())
                barline (staff, x + b, 1.0f);
        }

        drawChordRow (g, row, fitChordRow (row, kStaffSpace, f.lineLeft, f.right, false), kStaffSpace, false);

        systemEnd (staff, line == lines - 1);
    }
}

void drawChopChart (PageFrame& f)
{
    auto& g = f.g;
    const auto& chart = f.chart;
    const auto layout = chopLayout (chart, f.page);
    const int bars = chopBarCount (chart);
    const float rb = chopBarWidth (f.lineWidth);
    const float bx0 = f.lineLeft + kChopLead;
    const float lineEndX = bx0 + 4.0f * rb;
    const auto shown = chopSystemsOnPage (layout, f.pageIndex);

    // The chops of each system on the page, in chart order.
    std::vector<std::vector<int>> chopsOf ((size_t) shown.getLength());

    for (int i = 0; i < chart.chops.size(); ++i)
        if (const int s = layout.systemOfChop[(size_t) i]; shown.contains (s))
            chopsOf[(size_t) (s - shown.getStart())].push_back (i);

    float lineTop = f.contentTop;

    for (int s = shown.getStart(); s < shown.getEnd(); ++s)
    {
        const auto& system = layout.systems[(size_t) s];
        const float stacked = (float) (system.rows - 1) * kChopLabelRow;   // rows for chops sharing a bar
        const Staff staff { g, f.lineLeft, lineTop + (2.0f + system.labelSpaces + stacked) * kStaffSpace, f.lineWidth, kStaffSpace };
        const float labelTop = staff.top - system.labelSpaces * kStaffSpace;
        const int firstBar = kBarsPerTextLine * system.line + 1;

        openSystem (staff, firstBar);
        bassClef (staff, f.lineLeft + 13.0f);

        if (! chart.chops.isEmpty())
        {
            g.setFont (fonts::label (1.3f * kStaffSpace));
            text (g, chart.chops.getReference (0).source.toUpperCase(), f.lineLeft, labelTop - (2.0f + stacked) * kStaffSpace,
                  0.6f * f.lineWidth, 1.8f * kStaffSpace, L);
        }

        // A last line shorter than the others has no barlines after its last bar.
        for (int i = 1; i < kBarsPerTextLine && firstBar + i <= bars; ++i)
            barline (staff, bx0 + (float) i * rb, 1.0f);

        for (const int i : chopsOf[(size_t) (s - shown.getStart())])
        {
            const auto& c = chart.chops.getReference (i);
            const float x = bx0 + (float) (c.bar - firstBar) * rb;
            chop (f, staff, c, x, x + layout.placeOfChop[(size_t) i], rb, lineEndX, labelTop, layout.rowOfChop[(size_t) i], system.drop);
        }

        systemEnd (staff, s == (int) layout.systems.size() - 1);
        lineTop += system.height;
    }
}

} // namespace ChartRenderer
