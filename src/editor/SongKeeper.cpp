/*
 * Keeps the shown song and its library folder in step. A page rebuild leads through afterRebuild
 * to keepSong, which sets a deadline; tick later turns that into keepNow, which writes the files
 * and updates the row list. Paths that bring in another song first end the take and keep the shown
 * song, then change the processor's song and settings and have the window rebuild. The processor's
 * song id decides which folder a save goes to, so it must not change until the old song has been
 * kept. The save flags and the row list have no lock of their own, while the processor's settings
 * are read and written under settingsLock.
 */
#include "SongKeeper.h"

#include "ChartKinds.h"
#include "ChartMidiFile.h"
#include "ChartOverrides.h"
#include "EditorSongs.h"
#include "OutlivingWork.h"

using namespace OstrelChart;

namespace
{

const juce::String kNotKept { "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE." };

// Rounds halves to the even neighbour, as the framework's rounding to int does (90.5 gives 90).
juce::String wholeOf (double value)
{
    return juce::String (juce::roundToInt (value));
}

} // namespace

// Only references to the processor and the window are held, so both must outlive the keeper. The
// row list stays empty until listLibrary runs.
SongKeeper::SongKeeper (QuorbelProcessor& owner, Window& shownIn, Clock clockToUse, juce::File libraryRoot)
    : processor (owner), window (shownIn), clock (std::move (clockToUse)), root (std::move (libraryRoot))
{
}

// Destruction saves nothing and stops no recording copy; a save still owed has to be made through
// windowClosing beforehand.
SongKeeper::~SongKeeper() = default;

void SongKeeper::stopCopies()
{
    outliving::stopAll();
}

void SongKeeper::waitForCopies()
{
    outliving::waitAll();
}

//==============================================================================
int SongKeeper::barsOf (const Song& song)
{
    double end = 0.0;
    for (const auto& part : song.tracks)
        for (const auto& note : part.notes)
            end = juce::jmax (end, note.startBeat + note.lengthBeats);
    for (const auto& marker : song.markers)
        end = juce::jmax (end, marker.beat);
    // The small step back keeps a note that ends exactly on a bar line, or a hair past it, from
    // counting as one more bar or from reaching a segment that starts there.
    end -= 0.05;

    const auto map = OstrelChart::barsOf (song, Meta());
    // The map must hold at least one segment. The first one stays chosen when the end lies before
    // it, as in an empty song, where the end is -0.05.
    const auto* seg = &map.segs.getReference (0);
    auto reached = [&end] (const Rhythm::BarMap::Seg& s) { return (end - s.startBeat) / s.meter.beats >= 0.0; };

    if (reached (*seg))
        for (int i = 1; i < map.segs.size() && reached (map.segs.getReference (i)); ++i)
            seg = &map.segs.getReference (i);

    // firstBar - 1 adds the bars before the segment: with firstBar 9 and 3 bars into the segment,
    // the result is 11.
    const double bars = std::ceil ((end - seg->startBeat) / seg->meter.beats) + seg->firstBar - 1;
    // The upper limit is applied while the value is still a double, so that a huge beat position
    // cannot overflow the int. An empty song comes out as 0 and is raised to 1.
    return bars < 1.0 ? 1 : (int) juce::jmin<double> (bars, kMaxBars);
}

juce::String SongKeeper::titleOf (const Meta& meta, const Song& song)
{
    return meta.title.isNotEmpty() ? meta.title : song.title.isNotEmpty() ? song.title : juce::String ("UNTITLED");
}

// A chart with an empty notice supplies meter, tempo and bars from its header. Otherwise a song
// with notes supplies them, a tempo above 0 in the settings winning over the song's own. With
// neither, the source word stands alone.
juce::String SongKeeper::infoText (const Chart& chart, const Song& song, const Meta& meta, const ChartTake& take)
{
    juce::StringArray parts;

    if (chart.notice.isEmpty())
    {
        const auto& h = chart.header;
        parts.add (juce::String (h.num) + "/" + juce::String (h.den));
        parts.add (wholeOf (h.bpm) + " BPM");
        parts.add (counted (h.bars, "BAR", "BARS"));
    }
    else if (ChartKinds::hasNotes (song))
    {
        parts.add (juce::String (song.timeSigNum) + "/" + juce::String (song.timeSigDen));
        parts.add (wholeOf (meta.bpm > 0.0 ? meta.bpm : song.bpm) + " BPM");
        parts.add (counted (barsOf (song), "BAR", "BARS"));
    }

    // The order decides: a take with a grid reads RECORDING even when the song is also marked as
    // heard.
    parts.add (take.hasGrid() ? "RECORDING" : song.heard ? "HEARD" : "MIDI");
    return parts.joinIntoString (" " + middleDot() + " ");
}

//==============================================================================
juce::String SongKeeper::songId() const
{
    const juce::ScopedLock sl (processor.settingsLock);
    return processor.songId;
}

void SongKeeper::setSongId (const juce::String& id)
{
    const juce::ScopedLock sl (processor.settingsLock);
    processor.songId = id;
}

void SongKeeper::stopPlayer()
{
    processor.player.playing = false;
    processor.player.reset = true;
}

void SongKeeper::refreshSheet (const juce::String& id, bool songHasNotes)
{
    window.sheetRows (rows, id, songHasNotes);
}

void SongKeeper::syncSongButtons()
{
    const auto id = songId();
    window.songButtons (SongButtons::previousEnabled (rows, id), SongButtons::nextEnabled (rows, id));
}

//==============================================================================
void SongKeeper::listLibrary()
{
    // Tidying comes before listing so that the rows read below already reflect it. The callback
    // supplies only a title and info text, worked out from the saved project and take just as
    // keepNow works them out; the cutoff is one hour before now.
    SongStore::tidy (root, clock.now() - kLeftoverAgeMs, [] (const ChartProject::Project& project, const ChartTake& take)
    {
        SongStore::Row row;
        row.title = titleOf (project.meta, project.song);
        row.info = infoText (ChartProject::chartOf (project, project.type), project.song, project.meta, take);
        return row;
    });
    rows = SongStore::list (root);
    syncSongButtons();
}

void SongKeeper::windowClosing()
{
    if (keepPending)
        keepNow();
}

// The deadline is used up whether or not the save succeeds. After a failure keepPending stays set,
// so the next change or windowClosing tries again, but tick does not repeat the attempt by itself.
void SongKeeper::tick()
{
    if (keepAt != 0 && editorclock::reached (clock.counter(), keepAt))
    {
        keepAt = 0;
        keepNow();
    }
}

void SongKeeper::afterRebuild()
{
    if (ChartKinds::hasNotes (processor.currentSong()) && ! processor.capture.armed.load())
        keepSong (false);
}

void SongKeeper::keepSong (bool now)
{
    if (keepSuspended || ! ChartKinds::hasNotes (processor.currentSong()))
        return;

    // The id is given as soon as a save is owed, so the delayed save and code that reads songId in
    // the meantime use the same one.
    if (songId().isEmpty())
        setSongId (SongStore::newId (clock.now()));

    keepPending = true;

    if (now)
    {
        keepNow();
        return;
    }

    // Each call moves the deadline, so a run of edits ends in one save: calls at counter 1000 and
    // 1500 leave it due at about 2200, made by the first tick from then on.
    keepAt = editorclock::after (clock.counter(), kKeepDelay);
}

ChartProject::Project SongKeeper::currentProject() const
{
    ChartProject::Project project;
    project.song = processor.currentSong();
    {
        const juce::ScopedLock sl (processor.settingsLock);
        project.meta = processor.meta;
        // A ValueTree is a handle to shared data. Without createCopy, later edits on the page
        // would also change the project being saved.
        project.overrides = processor.overrides.createCopy();
        project.webOnly = processor.webOnly;
        project.id = processor.songId;
    }
    project.focus = window.partChoice();
    project.type = (Type) window.shownKind();
    return project;
}

// Returns false without clearing keepPending when there are no notes, the id gives no folder, or a
// file cannot be written. It ignores keepSuspended, which holds back only keepSong.
bool SongKeeper::keepNow()
{
    keepAt = 0;

    const auto song = processor.currentSong();
    if (! ChartKinds::hasNotes (song))
        return false;

    if (songId().isEmpty())
        setSongId (SongStore::newId (clock.now()));

    const auto id = songId();
    const auto folder = SongStore::folderOf (id, root);
    if (folder == juce::File())
        return false;

    // This points into the row list, so it may be used only until the list is changed further
    // down. It carries the creation time over to the new row and tells whether the earlier save
    // had audio.
    const SongStore::Row* existing = nullptr;
    for (int i = rows.size(); --i >= 0 && existing == nullptr;)
        if (rows.getReference (i).id == id)
            existing = &rows.getReference (i);

    const auto take = processor.getTake();
    const auto now = clock.now();
    const auto project = currentProject();

    SongStore::Row row;
    row.id = id;
    row.title = titleOf (project.meta, song);
    row.info = infoText (window.shownChart(), song, project.meta, take);
    row.created = existing != nullptr ? existing->created : now;
    row.saved = now;
    row.audio = take.hasGrid();
    {
        const juce::ScopedLock sl (processor.settingsLock);
        row.midiPath = processor.midiPath;
    }
    row.folder = folder;
    const bool oldAudio = existing != nullptr && existing->audio;

    // The song file first and the row last: a failed save may leave a new song file beside an old
    // row, never a new row beside an old song file.
    if (! folder.createDirectory().wasOk()
        || ! SongStore::writeText (folder.getChildFile ("song.quorbel"), ChartProject::toJson (project, kAppVersion)))
        return false;

    if (take.hasGrid())
    {
        if (! SongStore::writeText (folder.getChildFile ("take.json"), SongStore::takeToJson (take)))
            return false;
    }
    else
    {
        // A take file from an earlier save would otherwise be read back by openSong and attached
        // to a song that no longer has that take.
        folder.getChildFile ("take.json").deleteFile();
    }

    if (! SongStore::writeText (folder.getChildFile ("row.json"), SongStore::rowToJson (row)))
        return false;

    // The old audio goes only once the new row is on disk: if a write above fails, the old row
    // still says there is audio and the audio is still there. Passing false keeps the deletion
    // from following symbolic links.
    if (oldAudio && ! take.hasGrid())
        folder.getChildFile ("recording").deleteRecursively (false);

    keepPending = false;
    // The old entry is replaced rather than edited, and the new one is added at the end, so the
    // list must be sorted again before the buttons work out their neighbours.
    rows.removeIf ([&id] (const SongStore::Row& r) { return r.id == id; });
    rows.add (row);
    SongStore::sortRows (rows);
    syncSongButtons();
    refreshSheet (id, true);
    return true;
}

void SongKeeper::saveSong()
{
    const auto song = processor.currentSong();
    if (! ChartKinds::hasNotes (song))
    {
        window.notify ("NOTHING TO SAVE YET - OPEN A SONG FIRST.");
        return;
    }

    if (songId().isEmpty())
        setSongId (SongStore::newId (clock.now()));

    const bool ok = keepNow();
    juce::String name;
    {
        const juce::ScopedLock sl (processor.settingsLock);
        name = processor.meta.title.isNotEmpty() ? processor.meta.title : song.title;
    }

    window.notify (ok ? "SAVED - " + name.toUpperCase() + " IS IN SONGS." : kNotKept);
}

bool SongKeeper::keepBeforeReplacing (bool sameSong)
{
    // The take ends before it is kept: the notes still held are closed into the copy, and the click
    // stops, so that what comes next plays.
    processor.endTake();
    // The tests run left to right, so keepNow is called only for a different song while the shown
    // one has notes. The notes are looked at after endTake because ending the take can add some.
    if (sameSong || ! ChartKinds::hasNotes (processor.currentSong()) || keepNow())
        return true;

    window.notify (kNotKept);
    return false;
}

bool SongKeeper::keepUnlessSame (bool sameSong)
{
    if (! keepBeforeReplacing (sameSong))
        return false;
    // Cleared only after the save above, which files the shown song under this id. Clearing it
    // first would store that song a second time under a new id.
    if (! sameSong)
        setSongId ({});
    return true;
}

// Compares full paths exactly. An empty stored path means the shown song did not come from a MIDI
// file and matches nothing.
bool SongKeeper::showsMidiFile (const juce::File& file) const
{
    juce::String path;
    {
        const juce::ScopedLock sl (processor.settingsLock);
        path = processor.midiPath;
    }
    return path.isNotEmpty() && path == file.getFullPathName() && ChartKinds::hasNotes (processor.currentSong());
}

// Only the first recording of each take is compared, and an empty path never matches, so two takes
// without files do not count as the same.
bool SongKeeper::showsRecordingOf (const ChartTake& take) const
{
    const auto shown = processor.getTake();
    return ! take.recordings.isEmpty() && ! shown.recordings.isEmpty()
        && take.recordings.getReference (0).path.isNotEmpty()
        && take.recordings.getReference (0).path == shown.recordings.getReference (0).path
        && ChartKinds::hasNotes (processor.currentSong());
}

void SongKeeper::keepRecordingOf (const juce::String& id, const ChartTake& take)
{
    juce::Array<juce::File> files;
    // Relative paths are skipped before a File is made from them, since juce::File expects an
    // absolute path.
    for (const auto& recording : take.recordings)
        if (juce::File::isAbsolutePath (recording.path) && juce::File (recording.path).existsAsFile())
            files.add (juce::File (recording.path));

    const auto folder = SongStore::folderOf (id, root);
    if (folder == juce::File() || files.isEmpty())
        return;

    // The folder and the file list are captured by value, and the keeper is not captured at all,
    // because the copy may still be running after the keeper is gone.
    outliving::start ([folder, files] (const std::atomic<bool>& stop) { SongStore::copyRecording (folder, files, &stop); });
}

//==============================================================================
void SongKeeper::openSong (juce::String id)
{
    if (id.isEmpty() || (id == songId() && ChartKinds::hasNotes (processor.currentSong())))
        return;

    if (! keepBeforeReplacing (false))
        return;

    const auto folder = SongStore::folderOf (id, root);
    ChartProject::Project project;
    juce::String message;

    // On failure the shown song stays on the page with its id; by now its take has ended and it
    // has been kept.
    if (folder == juce::File() || ! ChartProject::fromFile (folder.getChildFile ("song.quorbel"), project, message)
        || ! ChartKinds::hasNotes (project.song))
    {
        window.notify ("COULD NOT OPEN THAT SONG.");
        return;
    }

    const auto take = SongStore::readTake (folder.getChildFile ("take.json"));
    loadProject (project);
    {
        const juce::ScopedLock sl (processor.songLock);
        // Set after loadProject, which loads the song with an empty take and would wipe this one.
        processor.loadedTake = take;
    }
    // Looked up only now, because the save above may have re-sorted the rows. The MIDI path is
    // taken from the row; an unlisted song gets an empty one.
    const int listed = SongButtons::indexOf (rows, id);
    {
        const juce::ScopedLock sl (processor.settingsLock);
        processor.file.clear();
        processor.midiPath = listed >= 0 ? rows.getReference (listed).midiPath : juce::String();
        processor.songId = id;
    }

    // The page now matches what is on disk, so nothing is owed and a deadline left from the
    // previous song must not fire.
    keepPending = false;
    keepAt = 0;
    window.songChanged();

    const bool wasSuspended = keepSuspended;
    // The rebuild ends in afterRebuild, which would otherwise schedule a save and give a song that
    // was merely opened a new saved time. The earlier value is put back, not false, so an outer
    // suspension holds.
    keepSuspended = true;
    window.rebuild();
    keepSuspended = wasSuspended;

    syncSongButtons();
    refreshSheet (id, true);
}

// Leaves the song id, file name, MIDI path and owed save to the caller. Saving is suspended
// throughout because selectType rebuilds the page before the caller has set those.
void SongKeeper::loadProject (const ChartProject::Project& project)
{
    if (! ChartKinds::hasNotes (project.song))
        return;

    const bool wasSuspended = keepSuspended;
    keepSuspended = true;

    stopPlayer();
    processor.capture.arm (false);
    processor.setLoadedSong (project.song, {});
    {
        const juce::ScopedLock sl (processor.settingsLock);
        processor.meta = project.meta;
        processor.overrides = project.overrides.createCopy();
        processor.webOnly = project.webOnly;
    }
    window.setPartChoice (project.focus);
    window.resetPage();
    window.loadFields();
    const int kind = (int) project.type;
    // Last, because it rebuilds from everything set above. A kind outside 0 to kTypeCount - 1,
    // which a song file could contain, falls back to the chord chart.
    window.selectType (kind >= 0 && kind < kTypeCount ? kind : (int) chordChart);

    keepSuspended = wasSuspended;
}

SongKeeper::Reading SongKeeper::readQuorbelFile (const juce::File& file)
{
    Reading reading;
    reading.read = ChartProject::fromFile (file, reading.project, reading.message);
    return reading;
}

void SongKeeper::openQuorbelFile (const juce::File& file)
{
    openQuorbelFile (file, readQuorbelFile (file));
}

void SongKeeper::openQuorbelFile (const juce::File& file, const Reading& reading)
{
    const auto& project = reading.project;

    if (! reading.read || ! ChartKinds::hasNotes (project.song))
    {
        window.alert ("COULD NOT OPEN THAT FILE", reading.message.isNotEmpty() ? reading.message : juce::String ("There is no song in it."));
        return;
    }

    // The same song only when the file carries the shown song's library id: a title says nothing of
    // where a song came from ("Untitled" takes are many).
    const bool same = project.id.isNotEmpty() && project.id == songId() && ChartKinds::hasNotes (processor.currentSong());
    if (! keepUnlessSame (same))
        return;

    loadProject (project);
    {
        const juce::ScopedLock sl (processor.settingsLock);
        processor.file = file.getFileName();
        if (! same)
            processor.midiPath.clear();
    }
    window.songChanged();
    // Saving is not suspended here, so this rebuild schedules the library save: over the existing
    // entry for the same song, or under a new id when keepUnlessSame cleared the old one.
    window.rebuild();
    window.notify ("OPENED " + file.getFileName().toUpperCase());
}

void SongKeeper::openMidiAt (const juce::File& file)
{
    Song song;
    juce::String error;

    // Read into local variables first, so a file that cannot be read leaves the shown song and its
    // take untouched.
    if (! ChartMidiFile::load (file, song, error))
    {
        window.alert ("COULD NOT READ THAT FILE", error);
        return;
    }

    // The same song only when it is read from the file the shown song was read from: two files of one
    // name, or of one title, are two songs.
    const bool same = showsMidiFile (file);
    if (! keepUnlessSame (same))
        return;

    processor.setLoadedSong (song, {});
    {
        const juce::ScopedLock sl (processor.settingsLock);
        processor.file = file.getFileName();
        processor.midiPath = file.getFullPathName();
        auto& meta = processor.meta;

        // For another song the file's title wins, but a file without one leaves a title already
        // entered. For the same file read again, an entered title stays and only an empty one is
        // filled.
        if (! same)
        {
            if (meta.title.isEmpty() || song.title.isNotEmpty())
                meta.title = song.title;
        }
        else if (meta.title.isEmpty())
        {
            meta.title = song.title;
        }
    }
    // Another song's chord overrides, bar edits and grids would land on this one's bars by number.
    if (! same)
        processor.dropSongSettings();

    window.loadFields();
    window.setPartChoice ({});
    window.resetPage();
    window.songChanged();
    window.rebuild();
}

bool SongKeeper::useHeard (const Song& song, const ChartTake& take)
{
    // The same song only when it is heard again from the shown song's own recording.
    const bool same = showsRecordingOf (take);
    if (! keepUnlessSame (same))
        return false;

    processor.setLoadedSong (song, take);
    {
        const juce::ScopedLock sl (processor.settingsLock);
        processor.file = take.recordings.isEmpty() ? juce::String() : take.recordings.getReference (0).name;
        processor.midiPath.clear();
    }
    // Dropped even when the same recording is heard again, unlike in openMidiAt, because the bars
    // may fall differently this time.
    processor.dropSongSettings();

    window.loadFields();
    bool retitled = false;
    {
        const juce::ScopedLock sl (processor.settingsLock);
        if (! same || processor.meta.title.isEmpty())
        {
            processor.meta.title = song.title;
            retitled = true;
        }
    }
    // The new title was written only to the processor, after the fields had been loaded, so they
    // are loaded once more to show it.
    if (retitled)
        window.loadFields();

    window.setPartChoice ({});
    window.resetPage();
    window.songChanged();
    window.rebuild();
    // Comes after the rebuild because the row's info text is taken from the chart just built. It
    // also gives a new song its id, which the recording copy on the next line needs to find the
    // folder.
    keepSong (true);
    keepRecordingOf (songId(), take);
    return true;
}

// Rows run newest first, so index 0 has nothing before it; a song that is not listed gives -1 and
// also does nothing.
void SongKeeper::previousSong()
{
    const int i = SongButtons::indexOf (rows, songId());
    if (! rows.isEmpty() && i > 0)
        openSong (rows.getReference (i - 1).id);
}

void SongKeeper::nextSong()
{
    if (rows.isEmpty())
        return;

    const int i = SongButtons::indexOf (rows, songId());
    // With three rows, index 2 leads to 3, which is past the end, so the oldest song stays. An
    // unlisted song leads to row 0.
    const int target = i == -1 ? 0 : i + 1;
    if (target < rows.size())
        openSong (rows.getReference (target).id);
}

//==============================================================================
void SongKeeper::blankPage (bool saveFirst)
{
    if (saveFirst && ! keepBeforeReplacing (false))
        return;
    // A take under way ends also when the shown song is deleted rather than kept.
    processor.endTake();

    // A deadline left standing would otherwise fire for whatever song comes onto the page next.
    keepAt = 0;
    stopPlayer();
    processor.capture.clear();
    processor.clearLoadedSong();
    {
        const juce::ScopedLock sl (processor.settingsLock);
        processor.overrides = juce::ValueTree ("OVERRIDES");
        Meta fresh;
        // The producer is the one setting carried over to a blank page; the rest return to their
        // defaults.
        fresh.producer = processor.meta.producer;
        processor.meta = fresh;
        processor.webOnly = juce::var();
        processor.songId.clear();
    }

    keepPending = false;
    window.setPartChoice ({});
    window.resetPage();
    window.loadFields();
    window.songChanged();
    window.rebuild();
    syncSongButtons();
    refreshSheet ({}, false);
}

void SongKeeper::clearPage()
{
    if (! keepBeforeReplacing (false))
        return;

    if (processor.isApp())
    {
        // False because the song was already kept above.
        blankPage (false);
        return;
    }

    // In the plug-in CLEAR starts a new take of the same piece: the titles, credits, feel, horn and
    // the page stay.
    {
        const juce::ScopedLock sl (processor.settingsLock);
        // Without this the new take would be saved over the song just kept. The chart settings in
        // meta are not touched here.
        processor.songId.clear();
    }
    keepPending = false;
    processor.capture.clear();
    processor.clearLoadedSong();
    processor.dropSongSettings();

    window.loadFields();
    window.clearSelection();
    window.rebuild();
    window.songChanged();
    syncSongButtons();
}

void SongKeeper::deleteSong (const SongStore::Row& row)
{
    // A row stands for its own folder: a copied song folder under another name carries the same id
    // but is another song, and deleting it leaves the shown song and its folder alone.
    auto folderOfRow = [this] (const SongStore::Row& r) { return r.folder != juce::File() ? r.folder : SongStore::folderOf (r.id, root); };
    const auto folder = folderOfRow (row);

    // The page is blanked before the folder is removed and without saving, which also drops the id
    // and any owed save; otherwise a later save would write the deleted song back.
    if (row.id == songId() && folder == SongStore::folderOf (row.id, root))
        blankPage (false);

    SongStore::remove (row, root);
    // Both id and folder must match, so a copied folder with the same id keeps its row.
    rows.removeIf ([&] (const SongStore::Row& r) { return r.id == row.id && folderOfRow (r) == folder; });

    syncSongButtons();
    refreshSheet (songId(), ChartKinds::hasNotes (processor.currentSong()));
}
