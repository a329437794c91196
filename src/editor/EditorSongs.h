#pragma once

// What the window asks of the songs library and song files: keeping the shown song as the user works,
// the library's rows for stepping, and the file and library buttons. The window owns one; without one
// the library buttons stay disabled and nothing is kept.

#include "ChartTake.h"
#include "ChartTheory.h"
#include "SongStore.h"

#include <juce_core/juce_core.h>

class EditorSongs
{
public:
    virtual ~EditorSongs() = default;

    // A save of the shown song, at once or shortly after the last change.
    virtual void keepSong (bool now) = 0;
    // The window's tick: writes a save that has come due.
    virtual void tick() = 0;
    // The window goes: a save still due is written now.
    virtual void closing() = 0;
    // The library, newest first.
    virtual juce::Array<SongStore::Row> rows() const = 0;
    // Before another song takes the shown one's place: a take under way ends and the shown song with
    // notes is kept; false (with the notice shown) when that save failed and the song must stay.
    virtual bool keepBeforeReplacing() { keepSong (true); return true; }
    // The folder that holds the library's songs.
    virtual juce::File libraryRoot() const { return SongStore::root(); }

    // The buttons and drops: OPEN MIDI, a dropped file, CLEAR, SONGS, SAVE and the song steps.
    virtual void openMidiFile() = 0;
    virtual void openFile (const juce::File& file) = 0;
    virtual void clear() = 0;
    virtual void showSongs() = 0;
    virtual void saveSong() = 0;
    virtual void stepSong (int direction) = 0;

    // A song heard from audio becomes the shown song with its take, kept in the library at once with a
    // copy of its recordings. False when the shown song could not be kept first: it stays, and the
    // status line says why.
    virtual bool useHeard (const OstrelChart::Song&, const ChartTake&) = 0;

    // Long work under way (an export, a song file being read): the status line's words for it, empty
    // when none runs. Escape asks it to stop: false when there was none.
    virtual juce::String working() const { return {}; }
    virtual bool stopWorking() { return false; }
};

namespace SongButtons
{

// Where the shown song sits in the rows: the last row with its id, -1 when none.
int indexOf (const juce::Array<SongStore::Row>& rows, const juce::String& songId);

// "‹ SONG" steps to a newer row when the song is listed below the first; "SONG ›" to an older row, or
// into the list when the shown song is not in it.
bool previousEnabled (const juce::Array<SongStore::Row>& rows, const juce::String& songId);
bool nextEnabled (const juce::Array<SongStore::Row>& rows, const juce::String& songId);

} // namespace SongButtons
