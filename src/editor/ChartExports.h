#pragma once

// What EXPORT PDF, EXPORT THE PACK, PICTURE and the SONGS sheet's SHARE write once their save dialog
// is answered: the names the dialogs offer, the extension the answer is given, and the writing itself
// with the sentence for the status line or the alert. Every write goes to a ".part" file first and
// replaces the target only when complete, so a failed export leaves an earlier file as it was.

#include "ChartBuild.h"
#include "ChartPictures.h"
#include "ChartProject.h"

#include <juce_graphics/juce_graphics.h>

namespace ChartExports
{

// The short kind names in file names: "ROAD MAP", "CHORDS" ... "MD"; "CHART" outside 0-7.
juce::String shortName (int kind);

// The names offered by the dialogs. The title is the chart settings' title ("Chart" when empty),
// made legal as a file name.
juce::String pdfName (const juce::String& title, bool pack, int kind);
juce::String pictureName (const juce::String& title, int kind, int page, int pageCount);

// SHARE's name: the title's letters, digits, "_", " " and "-", trimmed, spaces made hyphens and
// hyphen runs made one ("chart" when nothing is left), plus ".quorbel".
juce::String shareName (const juce::String& title);

// The file an answered dialog writes: the PDF and the song file have any other extension replaced,
// the picture gets ".png" added when it lacks it.
juce::File pdfFile (const juce::File& chosen);
juce::File pictureFile (const juce::File& chosen);
juce::File songFile (const juce::File& chosen);

// True when the fixed name points at another file that exists: the dialog warned about the chosen
// name only, so the user must be asked before it is written over.
bool asksBeforeWriting (const juce::File& chosen, const juce::File& target);

// The outcome of an export: a status-line sentence, or an alert.
struct Outcome
{
    bool written = false;
    juce::String status;
    juce::String alertTitle, alertText;
};

inline const juce::String kNothingToExport { "NOTHING TO EXPORT" };
inline const juce::String kNoSongYet { "Record a take or open a MIDI file first." };
inline const juce::String kNothingToChart { "There is nothing in this song to chart yet." };

// "WROTE 3 CHARTS, 5 PAGES", "WROTE 1 CHART, 2 PAGES".
juce::String wroteText (int charts, int pages);

// What an export says when it was stopped before its file was put in place.
inline const juce::String kExportStopped { "EXPORT STOPPED - NOTHING WRITTEN" };

// The PDF of the shown chart kind, or the pack of every kind with something to chart, with the
// project's part choices, settings and overrides; titled with the chart settings' title. The steps
// hear of every page and may stop the export.
Outcome writePdf (const ChartProject::Project& project, bool pack, int kind, const juce::File& file,
                  const ChartRenderer::PageSteps& steps = {});

// One page of a chart as a 1836 x 2376 PNG picture; the steps hear of the page once it is drawn and
// may stop the export before anything is written.
Outcome writePicture (const OstrelChart::Chart& chart, int page, const juce::File& file,
                      const ChartRenderer::PageSteps& steps = {});

// The song file text (ChartProject::toJson of the shown song) written for SHARE.
Outcome writeSongFile (const juce::String& text, const juce::File& file);

} // namespace ChartExports
