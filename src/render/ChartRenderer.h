#pragma once

// Draws a written chart as US-Letter pages: the page frame (paper, header block, footer, notice page,
// selected-bar tint) around each chart kind's body, and the boxes of the bars drawn on a page.

#include "ChartLayout.h"

namespace ChartRenderer
{

// The printed-page palette.
namespace ink
{
    inline const juce::Colour paper { 0xfff8f5ed };
    inline const juce::Colour black { 0xff14120c };
    inline const juce::Colour secondary { 0xff4b4638 };
    inline const juce::Colour soft { 0xff8d8672 };
    inline const juce::Colour hair { 0xffb9b2a0 };
    inline const juce::Colour mark { 0xffb0341f };
}

// Where one drawn bar sits on the page, in page points.
struct BarBox
{
    int bar = 0;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

struct DrawResult
{
    int pageCount = 1;
    juce::Array<BarBox> barBoxes;   // one per bar drawn on the page, in drawing order
};

// Draws page pageIndex (0 the first) of the chart into the page rectangle, tinting the bar whose
// number is highlightBar (-1 for none). Every caller passes the 612 x 792 point page at 0, 0 and
// scales the context for larger pictures.
DrawResult draw (juce::Graphics& g, const OstrelChart::Chart& chart, juce::Rectangle<float> page,
                 int pageIndex, int highlightBar);

} // namespace ChartRenderer
