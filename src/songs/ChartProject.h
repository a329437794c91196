#pragma once

// The song JSON object and the ".quorbel" song file: a song with everything the user set for it (chart
// settings, per-bar chord overrides, part choices, the chart kind shown and extras carried through).

#include "ChartMidiFile.h"
#include "ChartRhythm.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace ChartProject
{

//==============================================================================
// Reading numbers from JSON values. Outside input is hostile: non-finite numbers count as missing.

// A number, a boolean, or a string that begins with a number (trimmed; "96 bpm" gives 96, "fast" 0);
// anything else, an empty string and a non-finite result give the fallback.
double number (const juce::var& value, double fallback);

// The number rule truncated toward zero; a result outside the int range counts as missing.
int wholeNumber (const juce::var& value, int fallback);

// The number rule for values that are later turned into ints (tempos, beats, seconds): a magnitude of
// kHugeNumber or more counts as missing.
constexpr double kHugeNumber = 1.0e9;
double boundedNumber (const juce::var& value, double fallback);

// The number rule as a 64-bit integer; a result outside its range counts as missing.
juce::int64 largeNumber (const juce::var& value, juce::int64 fallback);

// The truth of a value: a boolean's own value, a non-zero number, a string of a non-zero integer or
// "true" or "yes" in any case, an object or array.
bool truthOf (const juce::var& value);

//==============================================================================
// The song object.

juce::var songToVar (const OstrelChart::Song& song);

// False, with the song untouched, unless the value is an object (an array passes and reads as the
// default song). Bad values take defaults or are clamped, and the song is kept within the engine's bar
// limit.
bool songFromVar (const juce::var& value, OstrelChart::Song& song);

// Drops what lies beyond the engine's bar limit (or as far before the song start), notes whose start
// or length is not finite, and the parts this leaves without notes; shortens notes that run past it.
void capToBarLimit (OstrelChart::Song& song);

//==============================================================================
// The song file.

struct Project
{
    OstrelChart::Song song;
    OstrelChart::Meta meta;
    juce::ValueTree overrides { "OVERRIDES" };   // one "BAR" child per overridden bar
    std::map<OstrelChart::Type, int> focus;      // the part each chart kind is written from
    OstrelChart::Type type = OstrelChart::chordChart;
    juce::var webOnly;                           // void, or an object with "cues" and/or "chopNames"
    juce::String id;                             // the library id it was kept under; empty for none

    Project();
};

// The file text: one line of UTF-8 JSON without a final line end. The id goes last, only when there
// is one, so that a reader that knows no ids passes it over.
juce::String toJson (const Project& project, const juce::String& appVersion);

// On success the project is replaced; on failure it is untouched and the message is one of
// "This is not a QUORBEL file.", "Not a QUORBEL file." or "The file has no song in it.".
bool fromJson (const juce::String& text, Project& project, juce::String& message);

// fromJson of a file's text; a file that cannot be read or is larger than kMaxFileBytes is not a
// QUORBEL file. The limit holds the largest song a MIDI file within its own limit can give: a note
// takes at least 3 bytes of a MIDI file (running status, no note-off) and at most 96 bytes of song
// JSON; 16 MB more leave room for the chart settings and the extras.
constexpr juce::int64 kMaxFileBytes = ChartMidiFile::kMaxFileBytes / 3 * 96 + 16 * 1024 * 1024;
bool fromFile (const juce::File& file, Project& project, juce::String& message);

// A file whose song holds more notes, marks and meters (with the notes of its edits) than that largest
// song is not a QUORBEL file either.
constexpr juce::int64 kMaxSongItems = ChartMidiFile::kMaxFileBytes / 3;

} // namespace ChartProject
