#pragma once

// Standard MIDI files as songs: one tempo, the starting meter and the meter changes, the markers, and one
// part for each MIDI channel of each track, with notes in quarter-note beats counted from the file's ticks.

#include "ChartTheory.h"

namespace ChartMidiFile
{

// Larger files are refused before anything is read into memory: reading takes about 40 bytes of
// memory for each byte of a file dense with notes.
constexpr juce::int64 kMaxFileBytes = 8 * 1024 * 1024;

// True when the file was read and has at least one part; otherwise false with a sentence for the user
// in error, and the song is of no use.
bool load (const juce::File& file, OstrelChart::Song& song, juce::String& error);

// The same for a file's bytes already in memory; fileName is the name the sentences and the title use.
bool loadData (const void* data, size_t size, const juce::String& fileName, OstrelChart::Song& song,
               juce::String& error);

} // namespace ChartMidiFile
