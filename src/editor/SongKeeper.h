#pragma once

// The editor's songs-library paths: keeping the shown song in the library as the user works (a save
// 700 ms after the last change, or at once before the song is replaced), opening library songs, song
// files and MIDI files, stepping through the library, blank pages and CLEAR, deleting a song, and
// copying a heard recording's audio into its song's folder.
//
// The editor owns one keeper and forwards to it; the keeper reaches the window only through Window.
// Everything here runs on the message thread except the recording copies, which run on threads of
// their own that may outlive the window and are stopped and joined before the code is unloaded.

#include "ChartBuild.h"
#include "ChartProject.h"
#include "EditorClock.h"
#include "PluginProcessor.h"
#include "SongStore.h"

#include <functional>
#include <map>

// The editor's millisecond counter and the wall clock in milliseconds since 1970; tests drive both.
struct SongKeeperClock
{
    editorclock::Clock counter = editorclock::system();
    std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis(); };
};

class SongKeeper
{
public:
    // What the keeper needs of its window.
    struct Window
    {
        virtual ~Window() = default;

        // The chart last built for the page, and the chart kind shown.
        virtual const OstrelChart::Chart& shownChart() const = 0;
        virtual int shownKind() const = 0;

        // The part each chart kind is written from (absent or -1: automatic).
        virtual std::map<OstrelChart::Type, int> partChoice() const = 0;
        virtual void setPartChoice (const std::map<OstrelChart::Type, int>& choice) = 0;

        // The song fields from the processor's chart settings, without change notifications.
        virtual void loadFields() = 0;

        // Shows a chart kind (0-7) and rebuilds the page.
        virtual void selectType (int kind) = 0;

        // No bar selected; with resetPage also the first page at the top, fitted into the view.
        virtual void clearSelection() = 0;
        virtual void resetPage() = 0;

        // Playback stopped, playhead and paused position forgotten, the song's recording attached again.
        virtual void songChanged() = 0;

        // The chart written again from the shown song; calls SongKeeper::afterRebuild at its end.
        virtual void rebuild() = 0;

        // A status-line notice, and an alert with one "OK" button.
        virtual void notify (const juce::String& text) = 0;
        virtual void alert (const juce::String& title, const juce::String& message) = 0;

        // The enabled state of "‹ SONG" and "SONG ›".
        virtual void songButtons (bool previousEnabled, bool nextEnabled) = 0;

        // The SONGS sheet, when it is open, shows these rows; otherwise nothing.
        virtual void sheetRows (const juce::Array<SongStore::Row>& rows, const juce::String& currentId,
                                bool songHasNotes) = 0;
    };

    using Clock = SongKeeperClock;

    SongKeeper (QuorbelProcessor& processor, Window& window, Clock clock = {},
                juce::File libraryRoot = SongStore::root());
    ~SongKeeper();

    // The window is built: the library tidied of what cut-short saves left and listed into rows. (The
    // window then keeps a song the host restored at once, through keepSong.)
    void listLibrary();

    // The window is closing: a save that is owed is made now.
    void windowClosing();

    // The first step of the window's 166 ms tick: the debounced save when its time has come.
    void tick();

    // The end of every rebuild: a song with notes, while no take records, is kept 700 ms later.
    void afterRebuild();

    // Keeping the shown song.
    void keepSong (bool now);
    bool keepNow();
    ChartProject::Project currentProject() const;
    void saveSong();
    void syncSongButtons();

    // Before another song or an empty page takes the shown one's place (a library song, a MIDI or song
    // file, a heard song, PLAY IN's GO, RECORD, a beat-box song, CLEAR, + NEW): a take under way ends as
    // STOP ends it, and unless the incoming song is the same song the shown one is kept. True when there
    // is nothing to keep or it was kept; otherwise says that it could not be kept and gives false, and
    // the caller changes nothing more, so no take is lost.
    bool keepBeforeReplacing (bool sameSong);
    const juce::File& libraryRoot() const { return root; }

    // Copies the take's recordings that exist as files into the song's "recording" folder, on a thread.
    void keepRecordingOf (const juce::String& id, const ChartTake& take);

    // Opening songs.
    void openSong (juce::String id);   // a copy: the save before it may reorder the rows it came from
    void loadProject (const ChartProject::Project& project);
    void openQuorbelFile (const juce::File& file);
    // A song file read and parsed, which touches nothing else (any thread), and then opened.
    struct Reading
    {
        bool read = false;
        ChartProject::Project project;
        juce::String message;
    };
    static Reading readQuorbelFile (const juce::File& file);
    void openQuorbelFile (const juce::File& file, const Reading& reading);
    void openMidiAt (const juce::File& file);
    // A song heard from audio, with its take, replaces the shown song whole: none of the old song's
    // chord, bar or meter edits, grids, transpose or tempo carry over. Kept at once, every recording
    // copied. False when the shown song could not be kept, which then stays.
    bool useHeard (const OstrelChart::Song& song, const ChartTake& take);
    void previousSong();   // "‹ SONG": the newer song
    void nextSong();       // "SONG ›": the older song, or the newest when the shown song is not listed

    // A blank page (+ NEW, the sheet's CLEAR, deleting the shown song), and the CLEAR button: in the
    // app a blank page, in the plug-in a new take of the same piece.
    void blankPage (bool saveFirst);
    void clearPage();

    // The SONGS sheet's delete of the row that was clicked.
    void deleteSong (const SongStore::Row& row);

    // The save debounce and the library list.
    juce::uint32 keepAt = 0;          // deadline on the millisecond counter; 0 for none
    bool keepPending = false;         // a save of the shown song is owed
    bool keepSuspended = false;       // keepSong does nothing while set
    juce::Array<SongStore::Row> rows; // newest first

    static constexpr juce::uint32 kKeepDelay = 700;

    // The app version written into song files.
    static inline const juce::String kAppVersion { "1.9.1" };

    // The row's info text: meter, tempo and bars from the chart when it was written (else from the
    // song when it has notes), then the source.
    static juce::String infoText (const OstrelChart::Chart& chart, const OstrelChart::Song& song,
                                  const OstrelChart::Meta& meta, const ChartTake& take);

    // The song's length in bars by its own meters, at least 1.
    static int barsOf (const OstrelChart::Song& song);

    // The row's title: the chart title, else the song's title, else "UNTITLED".
    static juce::String titleOf (const OstrelChart::Meta& meta, const OstrelChart::Song& song);

    // Leftovers of cut-short saves are cleared away once nothing in them has changed for this long.
    static constexpr juce::int64 kLeftoverAgeMs = 60 * 60 * 1000;

    // Waits for every recording copy that has been started to end; stops the ones still running and
    // waits for them (what happens to them when the code is unloaded).
    static void waitForCopies();
    static void stopCopies();

private:
    // Before an incoming song replaces the shown one: keepBeforeReplacing, and unless it is the same
    // song the incoming one starts without an id, so that its first save makes a new entry.
    bool keepUnlessSame (bool sameSong);

    // Whether the shown song has notes and came from that MIDI file, or from a recording of the take.
    bool showsMidiFile (const juce::File& file) const;
    bool showsRecordingOf (const ChartTake& take) const;

    QuorbelProcessor& processor;
    Window& window;
    Clock clock;
    juce::File root;

    juce::String songId() const;
    void setSongId (const juce::String& id);
    void stopPlayer();
    void refreshSheet (const juce::String& id, bool songHasNotes);

    JUCE_DECLARE_NON_COPYABLE (SongKeeper)
};
