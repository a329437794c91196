#pragma once

// Charts of a song drawn as pages and written as PDF documents, the way the editor exports them, songs
// read from MIDI and song files as the editor opens them, and a fixture song made in code for the
// tool's demo, the tests and the benchmarks.

#include "ChartOverrides.h"
#include "ChartPdf.h"
#include "ChartRenderer.h"

namespace ChartPack
{

// The US-Letter page every chart is drawn on, in points.
inline const juce::Rectangle<float> kPage { 0.0f, 0.0f, 612.0f, 792.0f };

// A ".quorbel" song file (by its extension, in any case) or else a standard MIDI file, as the editor's
// OPEN MIDI opens it into an empty editor: a MIDI file's song with its title as the chart title. False
// with the reader's sentence in error when the file cannot be used.
bool loadProject (const juce::File& file, ChartProject::Project& project, juce::String& error);

// A song of the given length in 4/4 with four parts: keys (chords), bass, drums (grooves, ghost
// notes, flams, fills and crashes) and a lead line (ties over bar lines, triplets, accidentals),
// with a section marker every eight bars.
OstrelChart::Song demoSong (int bars);

// A format-1 standard MIDI file of the song at 960 ticks a quarter: a first track with the tempo, the
// meter (and its changes) and the markers, then one named track for each part on the part's channel.
juce::MemoryBlock midiFileOf (const OstrelChart::Song& song);

// The charts of the pack: every chart kind from roadMap to mdScore, written from the part chosen for
// it and with the overrides applied, that has something to chart (carries no notice).
juce::Array<OstrelChart::Chart> packCharts (const ChartProject::Project& project);

// The pages a chart takes on the letter page.
int pageCount (const OstrelChart::Chart& chart);

// One page drawn at three times the page size (1836 x 2376 for a letter page); what was drawn goes to
// drawn when it is given.
juce::Image pagePicture (const OstrelChart::Chart& chart, int pageIndex, ChartRenderer::DrawResult* drawn = nullptr);

// The pages of the charts in order, at most maxPages of them (negative for all), into one PDF.
// False when the document could not be written.
bool writePdf (const juce::Array<OstrelChart::Chart>& charts, const juce::File& file, const juce::String& title,
               int maxPages = -1);

} // namespace ChartPack
