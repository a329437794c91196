#pragma once

// The window's tables of chart kinds and song fields, and the texts it shows for them: the tab order,
// each kind's title and description, the PART TO WRITE items and remark, the tempo field's text and
// the GUIDE.

#include "ChartTheory.h"

namespace ChartKinds
{

// The chart kinds in tab and pack order.
inline constexpr OstrelChart::Type kTypes[] = { OstrelChart::roadMap, OstrelChart::chordChart,
                                                OstrelChart::nashville, OstrelChart::drumChart,
                                                OstrelChart::bassPart, OstrelChart::melodyPart,
                                                OstrelChart::sampleChop, OstrelChart::mdScore };
inline constexpr int kKinds = 8;

// Captions of the six song fields, in the order of the chart settings they edit.
inline const char* const kFieldNames[] = { "TITLE", "FOR", "MUSIC BY", "ARRANGED BY", "PRODUCED BY", "FEEL" };
inline constexpr int kFields = 6;

// PLAY IN instrument names by synth instrument index; an index above 3 reads "PIANO".
juce::String playInInstrument (int instrument);

// The description under a kind's title; empty beyond the eight kinds.
juce::String kindText (int kind);

// The kinds whose bars are re-entered on the rhythm grid (and that never show the chord palette).
bool usesRhythmEditor (int kind);

// The kinds whose chord bars the chord palette overrides.
bool editsChords (int kind);

// One PART TO WRITE item: id 1 is AUTO, id i + 2 is part i.
struct PartItem
{
    int id = 1;
    juce::String text;
};

// The items for a song, with the part AUTO writes (suggestion, -1 for none) named in the first.
juce::Array<PartItem> partItems (const OstrelChart::Song& song, int suggestion);

// The remark under the part choice for a kind, the stored choice (-1 = AUTO) and the suggestion. The
// app names its own ways in (PLAY IN, OPEN MIDI) where the plug-in points at the host.
juce::String partHint (const OstrelChart::Song& song, int kind, int choice, int suggestion, bool app);

// The GUIDE box's text, line by line, in the app's or the plug-in's words.
juce::String guide (bool app);

// The combo takes a choice only for a song with parts and a kind that writes from one part.
bool partChoiceEnabled (const OstrelChart::Song& song, int kind);

// The tempo override as the field shows it: two decimals without trailing zeros or point; empty for 0.
juce::String tempoText (double bpm);

// The tempo override the field's text asks for: its leading number when above 0, else 0.
double tempoOf (const juce::String& text);

// The song has a part with at least one note.
using OstrelChart::hasNotes;

} // namespace ChartKinds
