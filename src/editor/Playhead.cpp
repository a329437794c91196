#include "Playhead.h"

#include <cmath>

namespace Playhead
{

Place place (const OstrelChart::Rhythm::BarMap& bars, double beat)
{
    if (! std::isfinite (beat) || bars.segs.isEmpty())
        return {};
    if (beat < -0.02)
        return { Place::before, -1, -1.0 };

    // The last segment that the beat has reached, with the same lead as the bar count.
    const auto* seg = &bars.segs.getReference (0);
    for (const auto& s : bars.segs)
    {
        if ((beat - s.startBeat) / s.meter.beats + 0.05 < 0.0)
            break;
        seg = &s;
    }

    // Bounded before it becomes an int: a huge beat is past any song.
    const double counted = std::floor ((beat - seg->startBeat) / seg->meter.beats + 0.05);
    const int bar = juce::jmax (1, seg->firstBar + (int) juce::jlimit (-1.0, (double) OstrelChart::kMaxBars, counted));

    // The fraction is measured in the segment where the bar starts.
    const auto* home = &bars.segs.getReference (0);
    for (const auto& s : bars.segs)
        if (s.firstBar <= bar)
            home = &s;
    const double barStart = (bar - home->firstBar) * home->meter.beats + home->startBeat;
    const double fraction = juce::jlimit (0.0, 1.0, (beat - barStart) / juce::jmax (home->meter.beats, 1e-9));
    return { Place::inBar, bar, fraction };
}

juce::Array<juce::Array<int>> barsOfPages (const OstrelChart::Chart& chart)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    juce::Array<juce::Array<int>> pages;

    for (int p = 0, count = 1; p < count; ++p)
    {
        const auto drawn = ChartRenderer::draw (g, chart, { 0.0f, 0.0f, 612.0f, 792.0f }, p, -1);
        count = drawn.pageCount;
        juce::Array<int> barsOnPage;
        for (const auto& box : drawn.barBoxes)
            barsOnPage.add (box.bar);
        pages.add (barsOnPage);
    }
    return pages;
}

int pageOf (const juce::Array<juce::Array<int>>& pageBars, int bar)
{
    for (int p = 0; p < pageBars.size(); ++p)
        if (pageBars.getReference (p).contains (bar))
            return p;

    int found = -1;
    for (int p = 0; p < pageBars.size(); ++p)
        for (const int b : pageBars.getReference (p))
            if (b <= bar)
            {
                found = p;
                break;
            }
    return found;
}

} // namespace Playhead
