#pragma once

// The page frame shared by every chart kind's body, and the bodies themselves.

#include "ChartFonts.h"
#include "ChartGlyphs.h"
#include "ChartNotation.h"
#include "ChartRenderer.h"

namespace ChartRenderer
{

// One page being drawn: the context, the chart, the frame's geometry and the result being filled.
struct PageFrame
{
    PageFrame (juce::Graphics& context, const OstrelChart::Chart& c, juce::Rectangle<float> pageArea,
               int index, int highlight, DrawResult& r);

    juce::Graphics& g;
    const OstrelChart::Chart& chart;
    const juce::Rectangle<float> page;
    const int pageIndex;
    const int highlightBar;
    DrawResult& result;

    const float left, right, top;
    const float contentTop;     // where the header block ends
    const float lineLeft;       // the line area of every kind but the road map
    const float lineWidth;

    // The lines (or road map rows) of the chart that this page shows, given how many the chart has.
    juce::Range<int> linesOnPage (int lines) const;

    // Records a drawn bar; a tinted bar whose number is the highlight bar gets the selection tint.
    void addBarBox (int bar, juce::Rectangle<float> box, bool tint);
};

struct InfoField
{
    juce::String label, value;
    bool yields = false;   // a text of the song's own (feel, source), cut before the chart's figures
};

// A field of the information row placed on the page; divider is set for a field followed by a rule.
struct InfoColumn
{
    InfoField field;
    float x = 0.0f, width = 0.0f;
    bool divider = false;
};

// The information row's fields in order: KEY, TIME, TEMPO, then FEEL, LENGTH and FROM when they apply.
juce::Array<InfoField> infoFields (const OstrelChart::Chart& chart);

// The fields between left and right, each as wide as its label or value plus a gutter. When they do not
// all fit, the widest values are cut alike (with an ellipsis) so that every field shows, none below
// its label's width or 60 points of value: the fields that yield first, the others only when that is
// not enough. Only fields that do not fit even then are left out.
juce::Array<InfoColumn> infoColumns (const juce::Array<InfoField>& fields, float left, float right);

// The kind's line at the foot of every page, and the kind and page count beside it.
juce::String footnoteFor (const OstrelChart::Chart& chart);
juce::String pageLabel (const OstrelChart::Chart& chart, int pageIndex, int pageCount);

// The texts of a chord on the chart: names on a chord chart, numbers on a Nashville chart.
std::pair<juce::String, juce::String> chordTexts (const OstrelChart::Chart& chart, const OstrelChart::ChordHit& hit);

// Room kept between a section label and the next one on its line, in points.
constexpr float kLabelGap = 4.0f;

// True when the bar opens a section whose name its label shows.
template <typename BarType>
bool labelled (const BarType& bar)
{
    return bar.sectionStart && bar.sectionName.isNotEmpty();
}

// One chord symbol of a row over a line: where its beat would put it, y as chordSymbol takes it, its
// texts and whether it is pushed.
struct RowChord
{
    float anchor = 0.0f;
    float y = 0.0f;
    juce::String root, quality;
    bool push = false;
};

// Fits a row of chord symbols at a size between start and limit (fitSymbols), 0.8 of the size apart;
// with pushAfter a push mark follows its symbol and takes room in the row, else it stands over it.
std::vector<SymbolFit> fitChordRow (const std::vector<RowChord>& row, float size, float start, float limit, bool pushAfter);
void drawChordRow (juce::Graphics& g, const std::vector<RowChord>& row, const std::vector<SymbolFit>& fits, float size,
                   bool pushAfter);

void drawHeaderBlock (juce::Graphics& g, const OstrelChart::Chart& chart, juce::Rectangle<float> page);
void drawFooter (juce::Graphics& g, const OstrelChart::Chart& chart, juce::Rectangle<float> page,
                 int pageIndex, int pageCount, const juce::String& footnote);

// Bodies of the text chart kinds.
void drawRoadMap (PageFrame& frame);
void drawChordLines (PageFrame& frame);
void drawChopChart (PageFrame& frame);

// One bar's content on a staff between x and x + width: a drum bar's hands and feet voices (or its
// repeat sign or whole-bar rest), or a note bar's one voice (or its whole-bar rest) with the ties over
// its barlines carried from the bar before and to the next. A tie into the first note that nothing
// carries (at a system's start) starts at entry, just after the clef.
void drawDrumBar (const Staff& staff, const OstrelChart::DrumBar& bar, float x, float width, double beats,
                  float stemLength);
void drawNoteBar (const Staff& staff, const juce::Array<OstrelChart::Note>& notes, float x, float width,
                  double beats, float stemLength, float entry, OpenTies& carry);

// Bodies of the staff chart kinds.
void drawDrumChart (PageFrame& frame);
void drawNotePart (PageFrame& frame);
void drawScore (PageFrame& frame);

} // namespace ChartRenderer
