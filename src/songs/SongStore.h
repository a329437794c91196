#pragma once

// The songs library on disk: one folder per song under the library root, named by the song's id,
// holding "song.quorbel", "take.json" (a heard recording's beat grid), "row.json" (the list entry) and
// "recording" (copies of the heard recording's audio).
//
// Song ids are made here only. An id that is not of the generated form names no folder, so nothing
// read from outside can lead a write or a delete out of the library.

#include "ChartTake.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace ChartProject
{
struct Project;
}

namespace SongStore
{

// One entry of the library list.
struct Row
{
    juce::String id;
    juce::String title;      // the chart title, else the song title, else "UNTITLED"
    juce::String info;       // e.g. "4/4 · 120 BPM · 32 BARS · MIDI"
    juce::int64 created = 0; // milliseconds since 1970 of the first save
    juce::int64 saved = 0;   // milliseconds since 1970 of the last save
    bool audio = false;      // the song carries a heard recording's beat grid
    juce::File folder;       // the folder the row was read from (empty for a row not read from disk)
    juce::String midiPath;   // the MIDI file the song was read from; empty for none
};

// "Songs" in "QUORBEL" in "Halvane Multimedia" in the user's application-data folder; not created here.
juce::File root();

// A new id, "song-" + the time in milliseconds in base 36 + "-" + five random base-36 characters.
juce::String newId();
juce::String newId (juce::int64 millisSince1970);

// Whether a text is an id of the generated form.
bool isId (const juce::String& text);

// The folder of a song id inside the library (not created); the empty juce::File for any text that is
// not an id, or when something other than a real folder (a symbolic link, a file) has that name, which
// every caller must treat as "no folder".
juce::File folderOf (const juce::String& id, const juce::File& libraryRoot = root());

// Writes the bytes into target + ".part", syncs it, checks its size and renames it over the target.
// False when any step fails; the target then still holds what it held before, and failure (when given)
// the system's reason.
bool writeBytes (const juce::File& target, const void* data, size_t size, juce::String* failure = nullptr);

// writeBytes of the text as UTF-8 without carriage returns.
bool writeText (const juce::File& target, const juce::String& text);

// Copies a file into a new file target (an existing one is refused), checking every write, syncing and
// comparing the sizes. Gives up, removing the target, when stop (if given) is set between buffers. False
// when anything failed; the target is then gone.
bool copyFile (const juce::File& source, const juce::File& target, const std::atomic<bool>* stop = nullptr);

// Copies a heard recording's audio files into a song folder's "recording": the files go, numbered in
// order ("01 mix.wav", "02 drums.wav"), into a fresh "recording.part" that replaces "recording" once
// every copy is complete, and only while the song is still in the library (its folder holds "row.json").
// A failed or stopped copy removes "recording.part" and leaves "recording" as it was. True when the
// copies are in place.
bool copyRecording (const juce::File& songFolder, const juce::Array<juce::File>& files,
                    const std::atomic<bool>* stop = nullptr);

// Every usable song folder's row, newest first. Folders without a usable "row.json", without
// "song.quorbel" or without a usable id are passed over and left as they are.
juce::Array<Row> list (const juce::File& libraryRoot = root());

// The list order: larger created first, then the larger id by character codes; stable otherwise.
void sortRows (juce::Array<Row>& rows);

// What a row says of a song read back from its folder: its title and info.
using RowOf = std::function<Row (const ChartProject::Project& project, const ChartTake& take)>;

// Clears away what saves cut short left in the library, when nothing in it has changed since cutoff
// (milliseconds since 1970), so that a save under way in another window or program is never touched:
// in a listed song's folder the ".part" files and "recording.part"; a song folder without "row.json"
// is listed again when "song.quorbel", or else a "song.quorbel.part" whose write was complete, reads
// as a song file (the row from rowOf, created and saved when the song file was written), and is
// removed otherwise. Nothing else under the root is touched.
void tidy (const juce::File& libraryRoot, juce::int64 cutoff, const RowOf& rowOf);

// Deletes the folder of a listed row (or, for a row not read from disk, of its id), only when that is a
// direct child of the library root holding a "row.json". True when the folder was deleted.
bool remove (const Row& row, const juce::File& libraryRoot = root());

// The texts of "row.json" (multi-line) and "take.json" (one line).
juce::String rowToJson (const Row& row);
juce::String takeToJson (const ChartTake& take);

// A take read from "take.json" text or file: the default take unless it holds two or more beat times.
ChartTake takeFromJson (const juce::String& text);
ChartTake readTake (const juce::File& takeFile);

// The audio files of a song's recording: the copies in the song's "recording" folder when there are as
// many as the take has recordings, else each recording's path or resolved bookmark; empty when any one
// of those is missing.
juce::Array<juce::File> recordingFiles (const juce::String& id, const ChartTake& take,
                                        const juce::File& libraryRoot = root());

// Larger row and take files are not read.
constexpr juce::int64 kMaxRowBytes = 1024 * 1024;
constexpr juce::int64 kMaxTakeBytes = 16 * 1024 * 1024;

} // namespace SongStore
