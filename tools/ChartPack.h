#pragma once

// Charts of a song drawn as pages and written as PDF documents, the way the editor exports them (the
// libraries' own functions, under the tool's names), songs read from MIDI and song files as the editor
// opens them, and a fixture song made in code for the tool's demo, the tests and the benchmarks.

#include "ChartOverrides.h"
#include "ChartPdf.h"
#include "ChartPictures.h"

namespace ChartPack
{

// The pack's charts, a chart's pages on the letter page, one page's picture at three times the page
// size, and the pages of charts written into one PDF.
using ChartProject::packCharts;
using ChartRenderer::kLetterPage;
using ChartRenderer::pageCount;
using ChartRenderer::pagePicture;
using ChartRenderer::writePdf;

// A ".quorbel" song file (by its extension, in any case) or else a standard MIDI file, as the editor's
// OPEN MIDI opens it into an empty editor: a MIDI file's song with its title as the chart title. False
// with the reader's sentence in error when the file cannot be used.
bool loadProject (const juce::File& file, ChartProject::Project& project, juce::String& error);

// A song of the given length in 4/4 with four parts: keys (chords), bass, drums (grooves, ghost
// notes, flams, fills and crashes) and a lead line (ties over bar lines, triplets, accidentals),
// with a section marker every eight bars.
OstrelChart::Song demoSong (int bars);

// A busy drum part of the given length at 150 BPM, for the densest drum chart pages: sixteenth hi-hats
// with accented quarters and open hi-hats, kicks and flammed backbeats varying bar by bar, ghost notes,
// a crash every four bars, and tom fills of sixteenths every fourth bar (two beats every eighth).
OstrelChart::Song denseDrumSong (int bars);

// A format-1 standard MIDI file of the song at 960 ticks a quarter: a first track with the tempo, the
// meter (and its changes) and the markers, then one named track for each part on the part's channel.
juce::MemoryBlock midiFileOf (const OstrelChart::Song& song);

} // namespace ChartPack
