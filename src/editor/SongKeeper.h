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

    // The window is built: the library listed into rows. (The window then keeps a song the host
    // restored at once, through keepSong.)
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

    // Before the shown song and the take recorder are emptied (CLEAR, + NEW, PLAY IN's GO): true when
    // there is nothing to keep or it was kept; otherwise says that it could not be kept and gives false,
    // and the caller changes nothing, so no take is lost.
    bool keepBeforeClearing();
    const juce::File& libraryRoot() const { return root; }

    // Copies the take's recordings that exist as files into the song's "recording" folder, on a thread.
    void keepRecordingOf (const juce::String& id, const ChartTake& take);

    // Opening songs.
    void openSong (const juce::String& id);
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
    // chord, bar or meter edits, grids, transpose or tempo carry over. Kept at once, every recording copied.
    void useHeard (const OstrelChart::Song& song, const ChartTake& take);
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

    // Waits for every recording copy that has been started to end; stops the ones still running and
    // waits for them (what happens to them when the code is unloaded).
    static void waitForCopies();
    static void stopCopies();

private:
    // Before an incoming song replaces the shown one: unless it is the same song (the shown song has
    // notes and the same title) the shown song is kept at once and the incoming one gets a new id.
    bool keepUnlessSame (const OstrelChart::Song& incoming);

    // Drops what belongs to the song shown and names its bars: chord overrides, hand edits, grids,
    // per-bar meters, the transpose, the tempo override and the extras. Titles, credits, the feel, the
    // horn and the drum stems stay.
    void dropSongSettings();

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
