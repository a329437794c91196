#pragma once

// Charts of a song drawn as pages and written as PDF documents, the way the editor exports them, and
// a fixture song made in code for the tool's demo and the benchmarks.

#include "ChartPdf.h"
#include "ChartRenderer.h"

namespace ChartPack
{

// A song of the given length in 4/4 with four parts: keys (chords), bass, drums (grooves, ghost
// notes, flams, fills and crashes) and a lead line (ties over bar lines, triplets, accidentals),
// with a section marker every eight bars.
OstrelChart::Song demoSong (int bars);

// Every chart kind that has something to chart, from roadMap to mdScore.
juce::Array<OstrelChart::Chart> packCharts (const OstrelChart::Song& song, const OstrelChart::Meta& meta);

// One page drawn at three times the page size (1836 x 2376 for a letter page).
juce::Image pagePicture (const OstrelChart::Chart& chart, int pageIndex);

// The pages of the charts in order, at most maxPages of them (negative for all), into one PDF.
// False when the document could not be written.
bool writePdf (const juce::Array<OstrelChart::Chart>& charts, const juce::File& file, const juce::String& title,
               int maxPages = -1);

} // namespace ChartPack
