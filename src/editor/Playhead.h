#pragma once

// Where the playhead stands for a song beat: the bar (counted with a twentieth of a bar of lead, so the
// box reaches a bar line as its beat sounds), how far into the bar, and the page that holds the bar.

#include "ChartRenderer.h"
#include "ChartRhythm.h"

namespace Playhead
{

struct Place
{
    enum Kind
    {
        none,       // no playhead and an empty bar label (a beat that is not a number)
        before,     // before the song: no playhead, the label reads "BAR —"
        inBar
    };

    Kind kind = none;
    int bar = -1;
    double fraction = -1.0;   // 0..1 through the bar
};

Place place (const OstrelChart::Rhythm::BarMap& bars, double beat);

// The bar numbers boxed on each page of a chart, page by page, from one off-screen draw of each.
juce::Array<juce::Array<int>> barsOfPages (const OstrelChart::Chart& chart);

// The page to show for a bar: the first page boxing it, else the last page boxing an earlier bar;
// -1 when no page qualifies.
int pageOf (const juce::Array<juce::Array<int>>& pageBars, int bar);

} // namespace Playhead
