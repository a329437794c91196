#pragma once

// Chart pages as pictures at three times the letter page's size, and charts written page by page into
// one PDF document: what the editor's exports and the tool make.

#include "ChartRenderer.h"

namespace ChartRenderer
{

// The US-Letter page every chart is drawn on, in points, and the scale of its pictures.
inline const juce::Rectangle<float> kLetterPage { 0.0f, 0.0f, 612.0f, 792.0f };
constexpr float kPictureScale = 3.0f;

// The pages a chart takes on the letter page (at least 1).
int pageCount (const OstrelChart::Chart& chart);

// One page drawn into a cleared 1836 x 2376 ARGB picture, no bar tinted; what was drawn goes to drawn
// when it is given.
juce::Image pagePicture (const OstrelChart::Chart& chart, int pageIndex, DrawResult* drawn = nullptr);

// Told before each page is drawn how many are done and how many the document has; false stops the
// writing, which then writes nothing.
using PageSteps = std::function<bool (int done, int total)>;

// The pages of the charts in order, at most maxPages of them (negative for all), drawn one at a time
// and handed to the PDF writer as they are drawn. False when no page was written, the steps stopped it
// or the document could not be written; an earlier file of that name is then left as it was.
bool writePdf (const juce::Array<OstrelChart::Chart>& charts, const juce::File& file, const juce::String& title,
               int maxPages = -1, const PageSteps& steps = {});

} // namespace ChartRenderer
