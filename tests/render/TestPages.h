#pragma once

// Charts built in code for the renderer's tests, and helpers that draw pages into pictures and read
// their pixels in page points.

#include "ChartPages.h"

namespace TestPages
{

inline const juce::Rectangle<float> kLetter { 0.0f, 0.0f, 612.0f, 792.0f };

// A chord chart (or Nashville chart) of n 4/4 bars cycling C | Am | F | G7, with a section every 8 bars.
OstrelChart::Chart chordChart (int bars, OstrelChart::Type kind = OstrelChart::chordChart);

// A road map of n four-bar sections.
OstrelChart::Chart roadMap (int sections);

// A sample chop chart of the given length with the given chops.
OstrelChart::Chart chopChart (int bars, const juce::Array<OstrelChart::Chop>& chops);
OstrelChart::Chop chop (int bar, int bars, int pitch);

// A staff kind's chart whose bars each hold four quarter notes.
OstrelChart::Chart quarterNoteChart (OstrelChart::Type kind, int bars);

// A chord symbol at a beat of its bar.
OstrelChart::ChordHit chordAt (double beat, const juce::String& root, const juce::String& quality = {});

OstrelChart::Note note (double start, int value, int staffPos = 4, const juce::String& accidental = {});
OstrelChart::Note beamed (double start, int value, int staffPos, int beam, const juce::String& accidental = {});

// Staff charts of a few bars that use every part of the notation: a drum groove with accents, a ghost
// note and a flam, repeat bars, a fill with a triplet and a bar's rest; a melody for B-flat horns with
// beams, ties over the bar line, tuplets, accidentals and rests; a bass part; and a score of keys,
// bass and drums.
OstrelChart::Chart drumChart();
OstrelChart::Chart melodyChart();
OstrelChart::Chart bassChart();
OstrelChart::Chart scoreChart();

OstrelChart::DrumHit hit (double start, int value, int staffPos, bool xHead = false, bool feet = false);
OstrelChart::DrumBar grooveBar (int bar);

struct Rendered
{
    juce::Image image;
    ChartRenderer::DrawResult result;
    float scale = 1.0f;

    juce::Colour at (float x, float y) const;    // the pixel under a page point
    bool inked (float x, float y) const;          // darker than the paper there
    // Pixels darker than the paper inside a rectangle of page points.
    int inkCount (juce::Rectangle<float> area) const;
};

Rendered render (const OstrelChart::Chart& chart, int pageIndex = 0, int highlightBar = -1, float scale = 3.0f);

// Draws with a function on a white picture of w x h points at a scale; ink is black.
juce::Image sketch (float w, float h, float scale, const std::function<void (juce::Graphics&)>& drawing);

// The bounding box, in points, of the pixels darker than light grey inside an area (empty when none).
juce::Rectangle<float> inkBounds (const juce::Image& image, float scale, juce::Rectangle<float> area);

bool close (juce::Colour a, juce::Colour b, int tolerance = 6);

// A collision probe for one kind of mark: `with` and `without` are the same page drawn with and
// without the marks. Counts the marks' pixels (inked only in `with`) that lie within gap points of
// any other ink (inked in `without`); marks that keep clear give 0. The count of the marks' own
// pixels goes to marks.
int marksTouchingInk (const Rendered& with, const Rendered& without, float gap, int* marks = nullptr);

} // namespace TestPages
