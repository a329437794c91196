/*
 * Checks SongKeeper through an Editor whose counter and wall clock the tests set by hand, inside a
 * temporary home that holds the song library. A typical test shows or opens a song, asks for a
 * save with keepSong, keepNow or tick, and then compares the keeper's pending state and rows with
 * the files in the song's folder. The later tests replace the shown song by different paths and
 * check its settings, its id and the notes waiting in the take recorder. Recordings are copied in
 * the background, so a test that reads copies calls waitForCopies first.
 */
#include "ChartKinds.h"
#include "KeeperFixture.h"

#include "../songs/SongsTestSupport.h"

using namespace editor_test;
using namespace OstrelChart;

namespace
{

juce::String text (const juce::File& f) { return f.loadFileAsString(); }

// Parses the row afresh from disk, so a check sees what a save really wrote and not the keeper's
// rows in memory.
juce::var rowOf (const juce::File& folder)
{
    return juce::JSON::parse (folder.getChildFile ("row.json").loadFileAsString());
}

} // namespace

// A request puts keepAt 700 past the counter and replaces the earlier deadline: 5000 gives 5700,
// then the rebuild at 5500 gives 6200. The test moves the counter and calls tick itself, so no
// real time passes.
TEST (SongKeeper, RequestsCloseTogetherGiveOneSaveAfterTheLast)
{
    TemporaryHome home;
    Editor e;
    e.show (songCalled ("Blue"));               // a request at 5000
    ASSERT_EQ (e.keeper.keepAt, 5700u);
    const auto folder = e.folder();

    e.counter = 5500;
    e.window.rebuild();                          // moves the deadline to 6200
    EXPECT_EQ (e.keeper.keepAt, 6200u);

    // Ticks at 5666, 5832, 5998 and 6164. The last three lie past the first deadline of 5700, so
    // they would write the row if the second request had not moved it to 6200.
    for (juce::uint32 t = 5666; t < 6200; t += 166)
    {
        e.counter = t;
        e.keeper.tick();
        EXPECT_FALSE (folder.getChildFile ("row.json").exists()) << t;
    }

    // 6330 is the next step of 166 and the first one past 6200, so the save comes 130 after its
    // deadline, on the tick that finds it due.
    e.counter = 6330;
    e.keeper.tick();
    EXPECT_TRUE (folder.getChildFile ("row.json").existsAsFile());
    // A keepAt of 0 means that no save is scheduled; the wrapping test below depends on this
    // meaning.
    EXPECT_EQ (e.keeper.keepAt, 0u);
    EXPECT_FALSE (e.keeper.keepPending);
    EXPECT_EQ (e.keeper.rows.size(), 1);
}

// The counter is an unsigned 32-bit number that returns to 0 after its highest value. A request
// made 256 before the wrap has its deadline at 700 - 256 = 444.
TEST (SongKeeper, TheDeadlineSurvivesTheCounterWrapping)
{
    TemporaryHome home;
    Editor e;
    e.counter = 0xffffff00u;
    e.show (songCalled ("Blue"));
    EXPECT_EQ (e.keeper.keepAt, 0xffffff00u + 700u);   // wrapped past 0, not 0

    // Only 160 after the request, yet the counter is a huge number and the deadline is 444. A
    // plain "counter >= keepAt" would save here at once, so the keeper has to go by the wrapped
    // difference.
    e.counter = 0xffffffa0u;
    e.keeper.tick();
    EXPECT_TRUE (e.keeper.keepPending);

    // Exactly on the deadline: the save is already due when the counter equals keepAt, not one
    // step later.
    e.counter = 0xffffff00u + 700u;
    e.keeper.tick();
    EXPECT_FALSE (e.keeper.keepPending);

    e.counter = 0xfffffd44u;                             // 700 before 0 gives a sum of 0, read as 1
    // With false the save is scheduled 700 ahead; the tests that pass true expect the attempt to
    // have been made when the call returns.
    e.keeper.keepSong (false);
    // Stored as 0, this deadline would read as "nothing scheduled" and the request would be lost,
    // so it moves one count later.
    EXPECT_EQ (e.keeper.keepAt, 1u);
}

// Takes the keeper through three states: no notes at all, notes while the recorder is armed, and
// the same notes once it is disarmed. Only the last one may schedule a save.
TEST (SongKeeper, NothingIsKeptWithoutNotesOrWhileATakeRecords)
{
    TemporaryHome home;
    Editor e;
    e.window.rebuild();
    e.keeper.keepSong (true);
    EXPECT_FALSE (e.keeper.keepNow());
    EXPECT_TRUE (e.id().isEmpty());
    // A refused save leaves nothing behind, neither an id for the page nor the library's root
    // folder.
    EXPECT_FALSE (SongStore::root().exists());

    e.keeper.saveSong();
    // The whole list of notices is compared, so this also proves that the rebuild and the two
    // refused saves before it said nothing. Only saveSong tells the user that there is nothing to
    // save.
    EXPECT_EQ (e.window.notices.joinIntoString ("|"), "NOTHING TO SAVE YET - OPEN A SONG FIRST.");

    e.play (8);
    // The take has notes now, so it is the armed recorder alone that holds the save back.
    e.processor->capture.arm (true);
    e.window.rebuild();
    EXPECT_EQ (e.keeper.keepAt, 0u);
    EXPECT_FALSE (e.keeper.keepPending);

    e.processor->capture.arm (false);               // STOP: the rebuild after it schedules the save
    e.window.rebuild();
    // The counter still stands at its start of 5000, so the deadline counts from this rebuild:
    // 5000 + 700.
    EXPECT_EQ (e.keeper.keepAt, 5700u);
}

// The text takes meter, tempo and bars from the chart's header when the chart is written, and from
// the song and its settings when the chart carries a notice instead. Its last word tells where the
// notes came from.
TEST (SongKeeper, InfoTexts)
{
    const auto dot = " " + middleDot() + " ";
    // Gives a song of one note that starts at beat 0, so its length is also the beat at which the
    // song ends, and that beat alone decides the bar count.
    auto endingAt = [] (double end)
    {
        Song song;
        song.tracks.add ({ "Keys", 0, false, { { 60, 100, 0.0, end } }, 0 });
        return song;
    };

    Chart written;
    written.header.num = 6;
    written.header.den = 8;
    // Shown as 90, while the 91.5 set on "fast" below is shown as 92: a half goes to the even
    // neighbour. Always rounding up would give 91 here, and cutting the fraction off would give 91
    // there.
    written.header.bpm = 90.5;
    written.header.bars = 24;
    Chart notice;
    notice.notice = "No drum part";
    ChartTake grid;
    grid.times = { 0.0, 0.5 };
    Meta fast;
    fast.bpm = 91.5;
    auto heard = endingAt (16.0);
    heard.heard = true;

    // The chart is held by reference, so it has to be a named local that outlives the array; a
    // temporary would be gone before the loop reads it.
    struct Case { const Chart& chart; Song song; Meta meta; ChartTake take; juce::String info; };
    // The first two rows say 24 bars although the song ends at beat 16, because a written header
    // wins over the notes. Under a notice the notes count: 16.0 beats fill exactly four bars of
    // 4/4, and 16.1 runs into a fifth. The tempo in the settings replaces the default 120, and a
    // song without notes leaves just its source.
    const Case cases[] = {
        { written, endingAt (16.0), {}, {}, "6/8" + dot + "90 BPM" + dot + "24 BARS" + dot + "MIDI" },
        { written, endingAt (16.0), {}, grid, "6/8" + dot + "90 BPM" + dot + "24 BARS" + dot + "RECORDING" },
        { notice, endingAt (16.0), {}, {}, "4/4" + dot + "120 BPM" + dot + "4 BARS" + dot + "MIDI" },
        { notice, endingAt (16.1), {}, {}, "4/4" + dot + "120 BPM" + dot + "5 BARS" + dot + "MIDI" },
        { notice, endingAt (16.1), fast, {}, "4/4" + dot + "92 BPM" + dot + "5 BARS" + dot + "MIDI" },
        { notice, heard, {}, {}, "4/4" + dot + "120 BPM" + dot + "4 BARS" + dot + "HEARD" },
        { notice, Song(), {}, {}, "MIDI" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SongKeeper::infoText (c.chart, c.song, c.meta, c.take), c.info);

    // Bars by the song's own meters: four bars of 4/4, then 3/4 from bar 5 (beat 16); a note ending at
    // beat 22.5 ends in bar 7, which starts at beat 22.
    auto changing = endingAt (22.5);
    // The first 16 beats make 16 / 4 = 4 bars, and the other 6.5 beats reach into a third bar of 3
    // beats, so 4 + 3 = 7. Counting the whole song in 4/4 would give 6.
    changing.meters.add ({ 16.0, 3, 4 });
    EXPECT_EQ (SongKeeper::barsOf (changing), 7);
}

// "created" is carried over from the song's row in the keeper's list, while "saved" takes the wall
// clock at every save. The row goes to disk after the song and the take, so a save that fails
// earlier leaves the old row in place.
TEST (SongKeeper, KeepsCreatedAndWritesTheRowLast)
{
    TemporaryHome home;
    Editor e;
    e.show (songCalled ("Blue"));
    ASSERT_TRUE (e.keeper.keepNow());
    const auto folder = e.folder();
    // The times are in milliseconds since 1970, which do not fit in an int, hence the cast to a
    // 64-bit number.
    EXPECT_EQ ((juce::int64) rowOf (folder)["created"], e.wall);
    EXPECT_EQ ((juce::int64) rowOf (folder)["saved"], e.wall);
    EXPECT_EQ (rowOf (folder)["title"].toString(), "Blue");

    // Copied before the clock moves on by a minute, so the next save must show two different
    // times.
    const auto first = e.wall;
    e.wall += 60000;
    ASSERT_TRUE (e.keeper.keepNow());
    EXPECT_EQ ((juce::int64) rowOf (folder)["created"], first);
    EXPECT_EQ ((juce::int64) rowOf (folder)["saved"], e.wall);

    // A song missing from the list (kept by another instance since) is kept as created now.
    e.keeper.rows.clear();
    e.wall += 60000;
    ASSERT_TRUE (e.keeper.keepNow());
    EXPECT_EQ ((juce::int64) rowOf (folder)["created"], e.wall);

    // "song.quorbel" cannot be written: the take and the row are not touched, the save stays owed.
    const auto rowBefore = text (folder.getChildFile ("row.json"));
    // A folder standing in the file's place makes the write fail whatever rights the test runs
    // with, which a read-only file would not do for root.
    folder.getChildFile ("song.quorbel").deleteFile();
    folder.getChildFile ("song.quorbel").createDirectory();
    // The new title would show in the row's text and in the list, so both comparisons below notice
    // a row that was updated in spite of the failure.
    e.processor->meta.title = "Green";
    e.keeper.keepSong (true);
    EXPECT_TRUE (e.keeper.keepPending);
    EXPECT_EQ (text (folder.getChildFile ("row.json")), rowBefore);
    // The list in memory changes with the row on disk, so after a failed save it still has the old
    // title.
    EXPECT_EQ (e.keeper.rows.getFirst().title, "Blue");
}

// The beat times decide whether a song has a recording: once they are gone, the next save removes
// the take and the recording folder that an earlier save left behind.
TEST (SongKeeper, ASongThatLostItsBeatGridLosesItsRecording)
{
    TemporaryHome home;
    Editor e;
    ChartTake take;
    take.times = { 0.0, 0.5, 1.0 };
    e.show (songCalled ("Blue"), take);
    ASSERT_TRUE (e.keeper.keepNow());
    const auto folder = e.folder();
    EXPECT_TRUE (folder.getChildFile ("take.json").existsAsFile());
    // File::create also makes the missing "recording" folder. An empty file will do, as the check
    // is on its removal.
    folder.getChildFile ("recording").getChildFile ("01 mix.wav").create();

    // Loads the same song again with a take that has no beat times. The song's title and folder
    // stay, so the next save meets the old files.
    e.processor->setLoadedSong (e.processor->currentSong(), {});
    ASSERT_TRUE (e.keeper.keepNow());
    EXPECT_FALSE (folder.getChildFile ("take.json").exists());
    EXPECT_FALSE (folder.getChildFile ("recording").exists());
    EXPECT_FALSE ((bool) rowOf (folder)["audio"]);
}

// CLEAR, a new page and PLAY IN each have to save the shown song before they replace it. If that
// save fails, they must leave the take and the title alone, because the recorder holds the only
// copy.
TEST (SongKeeper, AFailedSaveKeepsTheTake)
{
    TemporaryHome home;
    const auto plainFile = home / "Songs";
    // The library's root is a plain file here, so no song folder can be made in it and each save
    // fails.
    plainFile.replaceWithText ("not a folder");

    // CLEAR acts differently in the plug-in and in the app, so both have to stand up to the
    // failure.
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        Editor e (wrapper, plainFile);
        e.play (8);
        e.processor->meta.title = "Take";
        e.window.rebuild();

        e.keeper.clearPage();
        e.keeper.blankPage (true);
        // False tells the caller not to go on with the replacement.
        EXPECT_FALSE (e.keeper.keepBeforeReplacing (false));   // PLAY IN's GO asks the same

        EXPECT_EQ (e.processor->capture.takeSong().tracks.size(), 1);
        EXPECT_EQ (e.processor->meta.title, "Take");
        // One notice for each of the three refused replacements above. The rebuild before them
        // only scheduled a save and said nothing.
        EXPECT_EQ (e.window.notices, juce::StringArray ({ "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE.",
                                                          "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE.",
                                                          "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE." }));

        // The SAVE the user asks for gives the same notice, here the fourth, and the save stays
        // owed for a later try.
        e.keeper.saveSong();
        EXPECT_EQ (e.window.notices[3], "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE.");
        EXPECT_TRUE (e.keeper.keepPending);
        EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
    }
}

namespace
{

// The shown song "Blue" with every setting the user can make, kept in the library after a song "Red";
// notes wait in the take recorder. Returns Red's id.
juce::String prime (Editor& e, const juce::File& folder)
{
    // Set before either song is opened, so both library copies hold it; the table below expects it
    // back when Red is opened.
    e.processor->meta.producer = "Pro";
    // The song inside the file is titled "x", yet the page is titled "Red": the title of a MIDI
    // file comes from its file name.
    e.keeper.openMidiAt (midiFile (folder.getChildFile ("Red.mid"), songCalled ("x")));
    e.processor->meta.composer = "Rex";
    EXPECT_TRUE (e.keeper.keepNow());
    const auto red = e.id();

    e.keeper.openMidiAt (midiFile (folder.getChildFile ("Blue.mid"), songCalled ("x")));
    auto& meta = e.processor->meta;
    meta.composer = "Ann";
    meta.transpose = 3;
    meta.bpm = 99.0;
    meta.meters[5] = "3/4";
    meta.grid[drumChart] = 16;
    meta.horn = "bb";
    // One changed bar, which the table below counts as one child of the overrides tree.
    juce::ValueTree bar ("BAR");
    bar.setProperty ("n", 2, nullptr).setProperty ("root", "F", nullptr);
    e.processor->overrides.appendChild (bar, nullptr);
    e.processor->webOnly = juce::JSON::parse ("{\"cues\": [1]}");
    e.window.choice[drumChart] = 1;
    // Played after the file was opened, so these notes wait in the recorder beside the loaded
    // song. The table's last column asks whether they are still there.
    e.play (6);
    e.window.rebuild();
    // This save puts the settings made above into Blue's library copy. Blue stays shown, so
    // callers read its id from the editor, while Red's id has to be returned.
    EXPECT_TRUE (e.keeper.keepNow());
    return red;
}

// A song file as SHARE writes it; with an id, of a song kept under that id.
juce::File songFile (const juce::File& where, const juce::String& title, const juce::String& id = {})
{
    ChartProject::Project p;
    p.song = songCalled (title);
    p.meta.title = title;
    p.id = id;
    p.meta.composer = "Zed";
    p.meta.producer = "FileProd";
    // The file's one focus entry, matching the one choice that the table expects after a song file
    // opens.
    p.focus[bassPart] = 0;
    where.replaceWithText (ChartProject::toJson (p, "1.9.1"));
    return where;
}

} // namespace

// Each row starts from the state that prime leaves and replaces the shown song by one path. A new
// path that replaces the song needs a row here, with a decision for each column.
TEST (SongKeeper, WhatEachPathKeeps)
{
    // What the page's id must be afterwards: Blue's own, a new one that is neither Blue's nor
    // Red's, Red's, or empty for a page that is not in the library yet.
    enum class Id { same, fresh, red, none };
    struct Case
    {
        const char* path;
        juce::AudioProcessor::WrapperType wrapper;
        std::function<void (Editor&, const juce::File&, const juce::String& red)> run;
        const char *title, *composer, *producer;
        int transpose, overrides;
        // Whether the data in webOnly is still there.
        bool extras;
        // How many entries window.choice has afterwards; prime leaves one.
        int choices;
        Id id;
        bool take;
    };

    const auto plugin = juce::AudioProcessor::wrapperType_VST3;
    const auto app = juce::AudioProcessor::wrapperType_Standalone;
    // Re-opening Blue's own MIDI file keeps its transpose, overrides and extras; a new MIDI file
    // keeps just the credits and the horn-player's waiting take. A song file brings its own
    // credits and is matched by its id, so one with the same title but no id becomes a new song.
    // CLEAR in the plug-in leaves title and credits but gives up the id, while in the app it works
    // like a blank page and leaves only the producer.
    const Case cases[] = {
        { "MIDI, same song", plugin, [] (Editor& e, const juce::File& f, auto&) { e.keeper.openMidiAt (f.getChildFile ("Blue.mid")); },
          "Blue", "Ann", "Pro", 3, 1, true, 0, Id::same, true },
        { "MIDI, new song", plugin, [] (Editor& e, const juce::File& f, auto&) { e.keeper.openMidiAt (midiFile (f.getChildFile ("Green.mid"), songCalled ("x"))); },
          "Green", "Ann", "Pro", 0, 0, false, 0, Id::fresh, true },
        { "song file, same song", plugin, [] (Editor& e, const juce::File& f, auto&) { e.keeper.openQuorbelFile (songFile (f.getChildFile ("b.quorbel"), "Blue", e.id())); },
          "Blue", "Zed", "FileProd", 0, 0, false, 1, Id::same, true },
        { "song file of the same title", plugin, [] (Editor& e, const juce::File& f, auto&) { e.keeper.openQuorbelFile (songFile (f.getChildFile ("b.quorbel"), "Blue")); },
          "Blue", "Zed", "FileProd", 0, 0, false, 1, Id::fresh, true },
        { "song file, new song", plugin, [] (Editor& e, const juce::File& f, auto&) { e.keeper.openQuorbelFile (songFile (f.getChildFile ("g.quorbel"), "Green")); },
          "Green", "Zed", "FileProd", 0, 0, false, 1, Id::fresh, true },
        { "library song", plugin, [] (Editor& e, const juce::File&, auto& red) { e.keeper.openSong (red); },
          "Red", "Rex", "Pro", 0, 0, false, 0, Id::red, true },
        { "blank page", plugin, [] (Editor& e, const juce::File&, auto&) { e.keeper.blankPage (true); },
          "", "", "Pro", 0, 0, false, 0, Id::none, false },
        { "CLEAR in the plug-in", plugin, [] (Editor& e, const juce::File&, auto&) { e.keeper.clearPage(); },
          "Blue", "Ann", "Pro", 0, 0, false, 1, Id::none, false },
        { "CLEAR in the app", app, [] (Editor& e, const juce::File&, auto&) { e.keeper.clearPage(); },
          "", "", "Pro", 0, 0, false, 0, Id::none, false },
    };

    for (const auto& c : cases)
    {
        // A fresh home for each row, so the library count below starts from Blue and Red alone.
        TemporaryHome home;
        Editor e (c.wrapper);
        const auto red = prime (e, home.folder);
        // Read before the path runs, because most paths change the page's id.
        const auto blue = e.id();

        c.run (e, home.folder, red);

        const auto& meta = e.processor->meta;
        EXPECT_EQ (meta.title, c.title) << c.path;
        EXPECT_EQ (meta.composer, c.composer) << c.path;
        EXPECT_EQ (meta.producer, c.producer) << c.path;
        EXPECT_EQ (meta.transpose, c.transpose) << c.path;
        EXPECT_EQ (e.processor->overrides.getNumChildren(), c.overrides) << c.path;
        EXPECT_EQ (! e.processor->webOnly.isVoid(), c.extras) << c.path;
        EXPECT_EQ ((int) e.window.choice.size(), c.choices) << c.path;
        EXPECT_EQ (e.processor->capture.takeSong().tracks.size() > 0, c.take) << c.path;

        switch (c.id)
        {
            case Id::same:  EXPECT_EQ (e.id(), blue) << c.path; break;
            case Id::fresh: EXPECT_TRUE (e.id().isNotEmpty() && e.id() != blue && e.id() != red) << c.path; break;
            case Id::red:   EXPECT_EQ (e.id(), red) << c.path; break;
            case Id::none:  EXPECT_EQ (e.id(), "") << c.path; break;
        }

        // Both songs stay in the library; a new song lands there with its first save.
        EXPECT_EQ (SongStore::list().size(), 2) << c.path;
        EXPECT_TRUE (SongStore::folderOf (blue).getChildFile ("song.quorbel").existsAsFile()) << c.path;
    }
}

// Edits belong to one song: they must not leak into the next file, and they must return when their
// own song is opened from the library.
TEST (SongKeeper, ANewMidiFileTakesNoneOfTheShownSongsEditsAndTheyComeBackWithIt)
{
    TemporaryHome home;
    Editor e;
    prime (e, home.folder);
    const auto blue = e.id();
    OstrelChart::EditNote hit;
    e.processor->meta.edits[drumChart][3].add (hit);
    // Saved before the next file is opened, so that the library copy holds the new edit that
    // openSong has to bring back.
    ASSERT_TRUE (e.keeper.keepNow());

    e.keeper.openMidiAt (midiFile (home.folder.getChildFile ("Green.mid"), songCalled ("x")));
    EXPECT_EQ (e.processor->overrides.getNumChildren(), 0);
    EXPECT_TRUE (e.processor->meta.edits.empty());
    EXPECT_TRUE (e.processor->meta.grid.empty());
    EXPECT_TRUE (e.processor->meta.meters.empty());

    e.keeper.openSong (blue);
    EXPECT_EQ (e.processor->overrides.getNumChildren(), 1);
    EXPECT_EQ (e.processor->meta.editsFor (drumChart).size(), 1u);
    EXPECT_EQ (e.processor->meta.grid[drumChart], 16);
}

// A heard song starts with none of the shown song's settings, even when it is the same song heard
// again. The path of its recording decides whether it keeps the library entry; its title has no
// say.
TEST (SongKeeper, AHeardSongReplacesTheSongWhole)
{
    struct Case
    {
        const char* what;
        juce::String heardTitle;
        juce::StringArray recordings;   // written beside the library; the first is the file name shown
        const char* title;              // the chart title afterwards
        bool sameId;
    };
    // Only the second row keeps Blue's id, because there Blue was loaded with a take from that
    // same "mix.wav". It also keeps the title "Blue" although the hearing is called "mix". The
    // third row has the right title but Blue has no such recording, so it gets an entry of its
    // own.
    const Case cases[] = {
        { "another song", "Green", { "mix.wav" }, "Green", false },
        { "the shown song's own recording heard again", "mix", { "mix.wav" }, "Blue", true },
        { "a song of the same title", "Blue", { "mix.wav" }, "Blue", false },
        { "a song heard without a title", "", { "mix.wav" }, "", false },
        { "a take of stems", "Stems", { "bass.wav", "drums.wav", "keys.wav" }, "Stems", false },
        { "a take without recordings", "Dry", {}, "Dry", false },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        Editor e;
        prime (e, home.folder);
        const auto blue = e.id();
        // A hand-edited drum bar and a kept save of it, so the library copy holds every edit.
        EditNote hit;
        hit.pitch = 38;
        e.processor->meta.edits[drumChart][3].add (hit);
        e.processor->webOnly = juce::JSON::parse ("{\"cues\": {\"5\": \"SOLO\"}}");

        ChartTake take;
        take.times = { 0.0, 0.5, 1.0, 1.5 };
        for (const auto& name : c.recordings)
        {
            (home / name).replaceWithText (name);
            take.recordings.add ({ (home / name).getFullPathName(), {}, name });
        }
        // Blue was heard from its recording, when it is heard again.
        if (c.sameId)
            e.processor->setLoadedSong (e.processor->currentSong(), take);
        // The copy that prime kept lacks the drum edit and the new cues, so it is saved again;
        // otherwise the last part of the test could not find them.
        ASSERT_TRUE (e.keeper.keepNow());
        auto heard = songCalled (c.heardTitle);
        heard.heard = true;

        e.keeper.useHeard (heard, take);
        // The copies run in the background, and the files are read further down, so they have to
        // be finished first.
        SongKeeper::waitForCopies();

        // Nothing of Blue's settings applies to the heard song; the credits and the horn stay.
        const auto& meta = e.processor->meta;
        EXPECT_EQ (meta.title, c.title) << c.what;
        EXPECT_TRUE (meta.edits.empty()) << c.what;
        EXPECT_TRUE (meta.grid.empty()) << c.what;
        EXPECT_TRUE (meta.meters.empty()) << c.what;
        EXPECT_EQ (meta.transpose, 0) << c.what;
        EXPECT_EQ (meta.bpm, 0.0) << c.what;
        EXPECT_EQ (meta.composer, "Ann") << c.what;
        EXPECT_EQ (meta.horn, "bb") << c.what;
        // An invalid ValueTree also reports no children, so the type is checked too: the tree must
        // be emptied, not lost, or later overrides would have nowhere to go.
        EXPECT_TRUE (e.processor->overrides.hasType ("OVERRIDES")) << c.what;
        EXPECT_EQ (e.processor->overrides.getNumChildren(), 0) << c.what;
        EXPECT_TRUE (e.processor->webOnly.isVoid()) << c.what;
        EXPECT_TRUE (e.window.choice.empty()) << c.what;
        EXPECT_EQ (e.window.selectedBar, -1) << c.what;
        EXPECT_EQ (e.window.page, 0) << c.what;
        EXPECT_EQ (e.processor->file, c.recordings.isEmpty() ? juce::String() : c.recordings[0]) << c.what;
        // The loaded song keeps the title it was heard with, even in the row where the page goes
        // on showing "Blue".
        EXPECT_EQ (e.processor->currentSong().title, c.heardTitle) << c.what;

        // Kept at once, under Blue's id only when it is the same song, with every recording copied.
        EXPECT_FALSE (e.keeper.keepPending) << c.what;
        EXPECT_EQ (e.keeper.keepAt, 0u) << c.what;
        EXPECT_EQ (e.id() == blue, c.sameId) << c.what;
        const auto saved = SongStore::readTake (e.folder().getChildFile ("take.json"));
        EXPECT_EQ (saved.recordings.size(), c.recordings.size()) << c.what;
        // Gives the files that would be played. They must lie in the song's own folder, so that
        // the song no longer depends on the originals.
        const auto played = SongStore::recordingFiles (e.id(), saved, SongStore::root());
        ASSERT_EQ (played.size(), c.recordings.size()) << c.what;
        for (int i = 0; i < played.size(); ++i)
        {
            EXPECT_EQ (played[i].getParentDirectory(), e.folder().getChildFile ("recording")) << c.what;
            // Each original holds its own name as text, so the content shows that the right file
            // was copied and that the order was kept.
            EXPECT_EQ (played[i].loadFileAsString(), c.recordings[i]) << c.what;
        }

        if (c.sameId)
            continue;

        // Blue, opened again from the library, has every edit back.
        e.keeper.openSong (blue);
        EXPECT_EQ (e.id(), blue) << c.what;
        // "meta" refers to the processor's own settings, so from here on it reads those of the
        // reopened song.
        EXPECT_EQ (meta.title, "Blue") << c.what;
        EXPECT_EQ (meta.transpose, 3) << c.what;
        EXPECT_EQ (meta.bpm, 99.0) << c.what;
        EXPECT_EQ (meta.meters.at (5), "3/4") << c.what;
        EXPECT_EQ (meta.grid.at (drumChart), 16) << c.what;
        ASSERT_EQ (meta.editsFor (drumChart).count (3), 1u) << c.what;
        EXPECT_EQ (meta.editsFor (drumChart).at (3)[0].pitch, 38) << c.what;
        EXPECT_EQ (e.processor->overrides.getChildWithProperty ("n", 2)["root"].toString(), "F") << c.what;
        EXPECT_EQ (e.processor->webOnly["cues"]["5"].toString(), "SOLO") << c.what;
        EXPECT_EQ (e.window.choice[drumChart], 1) << c.what;
    }
}

// The page is saved before it is cleared, and a key still held down then has no note-off yet. Its
// note must reach the library with a real length instead of being dropped.
TEST (SongKeeper, ClearAndANewPageKeepTheNotesStillHeld)
{
    struct Case
    {
        const char* what;
        juce::AudioProcessor::WrapperType wrapper;
        std::function<void (SongKeeper&)> clear;
    };
    const Case cases[] = {
        { "CLEAR in the app", juce::AudioProcessor::wrapperType_Standalone, [] (SongKeeper& k) { k.clearPage(); } },
        { "+ NEW in the app", juce::AudioProcessor::wrapperType_Standalone, [] (SongKeeper& k) { k.blankPage (true); } },
        { "CLEAR in the plug-in", juce::AudioProcessor::wrapperType_VST3, [] (SongKeeper& k) { k.clearPage(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryHome home;
        Editor e (c.wrapper);
        auto& capture = e.processor->capture;
        // In the app a click is running, so the check below proves that clearing the page stops it
        // too.
        if (e.processor->isApp())
            e.processor->synth.startClick (100.0, 4, 1);
        capture.arm (true);

        // E4 played and let go, then C4 pressed and still held when the page is cleared.
        juce::MidiBuffer first, second, none;
        first.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
        first.addEvent (juce::MidiMessage::noteOff (1, 64), 256);
        second.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        capture.process (first, 512, 0.0, 120.0, 4, 4);
        capture.process (second, 512, 1.0, 120.0, 4, 4);
        // An empty block lets time pass while C4 is held. No block brings its note-off, so the
        // clear itself has to end the note.
        capture.process (none, 512, 2.0, 120.0, 4, 4);

        c.clear (e.keeper);

        EXPECT_FALSE (e.processor->synth.clickOn.load());
        EXPECT_FALSE (capture.armed.load());
        EXPECT_EQ (e.id(), "");
        // The page has lost its id by now, so the saved song has to be found through the library's
        // list.
        const auto rows = SongStore::list();
        ASSERT_EQ (rows.size(), 1);
        ChartProject::Project kept;
        juce::String message;
        ASSERT_TRUE (ChartProject::fromFile (rows[0].folder.getChildFile ("song.quorbel"), kept, message)) << message;
        // Notes are collected by pitch over all tracks, so the test does not depend on the track
        // in which a note lands.
        std::map<int, double> lengths;
        for (const auto& part : kept.song.tracks)
            for (const auto& note : part.notes)
                lengths[note.pitch] = note.lengthBeats;
        ASSERT_EQ (lengths.count (60), 1u);
        EXPECT_GT (lengths[60], 0.0);
        EXPECT_EQ (lengths.count (64), 1u);
    }
}

// Two folders can hold the same id, so a delete has to go by the folder of the clicked row. Going
// by the id could remove the original in place of its copy.
TEST (SongKeeper, DeletesTheClickedRowsOwnFolder)
{
    TemporaryHome home;
    Editor e;
    e.keeper.openMidiAt (midiFile (home / "Blue.mid", songCalled ("x")));
    ASSERT_TRUE (e.keeper.keepNow());
    const auto blue = e.id();
    e.keeper.openMidiAt (midiFile (home / "Green.mid", songCalled ("x")));
    ASSERT_TRUE (e.keeper.keepNow());
    const auto green = e.id();

    // A copy of Blue's folder under another name, as the sheet shows it when the library lists it:
    // another song with the same id inside.
    const auto copy = SongStore::root().getChildFile ("Blue copy");
    ASSERT_TRUE (SongStore::folderOf (blue).copyDirectoryTo (copy));
    // The list has two rows here, so if the first one is not Blue's, the second is. The copied row
    // differs from it in its folder alone.
    auto copyRow = e.keeper.rows[e.keeper.rows.getFirst().id == blue ? 0 : 1];
    copyRow.folder = copy;
    e.keeper.rows.add (copyRow);

    // Blue is shown while its copy is deleted: Blue stays, shown and kept.
    e.keeper.openSong (blue);
    // The sheet is marked as open, so the delete has to refresh what it lists as well as the
    // keeper's rows.
    e.window.sheetOpen = true;
    e.keeper.deleteSong (copyRow);

    EXPECT_FALSE (copy.exists());
    EXPECT_TRUE (SongStore::folderOf (blue).isDirectory());
    EXPECT_EQ (e.keeper.rows.size(), 2);
    EXPECT_EQ (e.window.sheet.size(), 2);
    // The deleted row had the shown song's id but another folder, so the page must not be blanked.
    EXPECT_EQ (e.id(), blue);
    EXPECT_EQ (e.processor->meta.title, "Blue");
    // Green is shown from here on, so the next delete is of a song that is not on the page, and
    // the last row left is the shown one.
    e.keeper.openSong (green);

    // A row whose folder has gone still goes from the list.
    SongStore::folderOf (blue).deleteRecursively();
    e.keeper.deleteSong (e.keeper.rows[e.keeper.rows.getFirst().id == blue ? 0 : 1]);
    EXPECT_EQ (e.keeper.rows.size(), 1);

    // Deleting the shown song blanks the page without keeping it again.
    e.keeper.deleteSong (e.keeper.rows.getFirst());
    EXPECT_FALSE (SongStore::folderOf (green).exists());
    EXPECT_EQ (e.id(), "");
    EXPECT_FALSE (ChartKinds::hasNotes (e.processor->currentSong()));
    // A save still owed would write the deleted song back into the library.
    EXPECT_FALSE (e.keeper.keepPending);
    EXPECT_EQ (SongStore::list().size(), 0);
    EXPECT_FALSE (e.window.previousEnabled || e.window.nextEnabled);
    EXPECT_EQ (e.window.sheet.size(), 0);
    EXPECT_FALSE (e.window.sheetHasSong);
}

TEST (SongKeeper, StepsThroughTheLibraryAndOpensItsSongs)
{
    TemporaryHome home;
    Editor e;
    juce::StringArray ids;   // oldest first
    for (const auto* title : { "One", "Two", "Three" })
    {
        e.keeper.openMidiAt (midiFile (home.folder.getChildFile (juce::String (title) + ".mid"), songCalled ("x")));
        ASSERT_TRUE (e.keeper.keepNow());
        ids.add (e.id());
        // Moves the clock a second on after each save, so the three songs have different times and
        // the newest-first order is certain.
        e.wall += 1000;
    }

    // Newest first: Three, Two, One; Three is shown.
    EXPECT_FALSE (e.window.previousEnabled);
    EXPECT_TRUE (e.window.nextEnabled);
    // At the newest song a step back does nothing, just as a step past the oldest does further
    // down.
    e.keeper.previousSong();
    EXPECT_EQ (e.id(), ids[2]);

    e.keeper.nextSong();
    EXPECT_EQ (e.id(), ids[1]);
    EXPECT_EQ (e.processor->meta.title, "Two");
    // Opening a song is not a change to it, so stepping through the library must leave no save
    // owed or scheduled.
    EXPECT_FALSE (e.keeper.keepPending);
    EXPECT_EQ (e.keeper.keepAt, 0u);
    EXPECT_TRUE (e.window.previousEnabled && e.window.nextEnabled);

    e.keeper.nextSong();
    EXPECT_EQ (e.id(), ids[0]);
    EXPECT_FALSE (e.window.nextEnabled);
    e.keeper.nextSong();
    EXPECT_EQ (e.id(), ids[0]);

    // A song not in the list: SONG › opens the newest.
    e.keeper.blankPage (false);
    EXPECT_TRUE (e.window.nextEnabled);
    e.keeper.nextSong();
    EXPECT_EQ (e.id(), ids[2]);

    // A damaged song file says so and keeps the shown song; a take of one beat time opens as none.
    SongStore::folderOf (ids[1]).getChildFile ("song.quorbel").replaceWithText ("{");
    e.keeper.openSong (ids[1]);
    EXPECT_EQ (e.window.notices.joinIntoString ("|"), "COULD NOT OPEN THAT SONG.");
    EXPECT_EQ (e.id(), ids[2]);

    // One time gives no distance between beats, so it makes no grid; the smallest grid in these
    // tests has two times.
    SongStore::folderOf (ids[0]).getChildFile ("take.json").replaceWithText ("{\"times\": [1.5]}");
    e.keeper.openSong (ids[0]);
    EXPECT_EQ (e.id(), ids[0]);
    EXPECT_FALSE (e.processor->getTake().hasGrid());
}

// A file is read and judged before anything on the page is touched. Each failure gives an alert
// and leaves the song, its file name and the running recorder as they were.
TEST (SongKeeper, FilesThatCannotBeOpenedChangeNothing)
{
    TemporaryHome home;
    Editor e;
    e.keeper.openMidiAt (midiFile (home / "Blue.mid", songCalled ("x")));
    // Armed after the good file was opened, so the check at the end shows that failed opens do not
    // stop a recording.
    e.processor->capture.arm (true);

    (home / "bad.mid").replaceWithText ("MThd nonsense");
    e.keeper.openMidiAt (home / "bad.mid");
    ChartProject::Project empty;
    // A track without notes: the file itself can be read, but there is no song in it, which gives
    // a message of its own.
    empty.song.tracks.add ({ "Keys", 0, false, {}, 0 });
    (home / "empty.quorbel").replaceWithText (ChartProject::toJson (empty, "1.9.1"));
    e.keeper.openQuorbelFile (home / "empty.quorbel");
    (home / "bad.quorbel").replaceWithText ("[]");
    e.keeper.openQuorbelFile (home / "bad.quorbel");

    ASSERT_EQ (e.window.alerts.size(), 3);
    // Only the start is compared here, because the reason that follows comes from the reader of
    // the file.
    EXPECT_TRUE (e.window.alerts[0].startsWith ("COULD NOT READ THAT FILE: "));
    EXPECT_EQ (e.window.alerts[1], "COULD NOT OPEN THAT FILE: There is no song in it.");
    EXPECT_TRUE (e.window.alerts[2].startsWith ("COULD NOT OPEN THAT FILE: ")) << e.window.alerts[2];
    EXPECT_TRUE (e.processor->capture.armed.load());
    EXPECT_EQ (e.processor->meta.title, "Blue");
    EXPECT_EQ (e.processor->file, "Blue.mid");
}

TEST (SongKeeper, CopiesAHeardRecordingIntoTheSong)
{
    TemporaryHome home;
    Editor e;
    ChartTake take;
    take.times = { 0.0, 0.5, 1.0 };
    for (const auto* name : { "mix.wav", "drums.wav" })
    {
        (home / name).replaceWithText (name);
        take.recordings.add ({ (home / name).getFullPathName(), {}, name });
    }
    // This file is never made. It must be passed over without stopping the copies of the other
    // two.
    take.recordings.add ({ (home / "gone.wav").getFullPathName(), {}, "gone.wav" });

    e.show (songCalled ("Heard"), take);
    ASSERT_TRUE (e.keeper.keepNow());
    // The song has to be in the library before its recording is copied; the last part of this test
    // shows that no folder is made for one that is not.
    e.keeper.keepRecordingOf (e.id(), take);
    SongKeeper::waitForCopies();

    const auto recording = e.folder().getChildFile ("recording");
    // A copy's name starts with its place in the take, in two digits, so the order shows and two
    // recordings of the same name would not collide.
    EXPECT_EQ (recording.getChildFile ("01 mix.wav").loadFileAsString(), "mix.wav");
    EXPECT_EQ (recording.getChildFile ("02 drums.wav").loadFileAsString(), "drums.wav");
    // Folders are counted too, so nothing is left over from the missing file or from the copying.
    EXPECT_EQ (recording.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // A song that is not in the library gets none.
    const auto other = SongStore::newId();
    e.keeper.keepRecordingOf (other, take);
    SongKeeper::waitForCopies();
    EXPECT_FALSE (SongStore::folderOf (other).exists());
}

// Needs a real file system that can run full, and is skipped where none can be mounted. The first
// save fits; the second must fail without harming it.
TEST (SongKeeper, AFullDiskKeepsTheLastGoodSave)
{
    TemporaryHome home;
    songs_test::TinyDisk disk (home / "disk", "256k");
    if (! disk.mounted)
        GTEST_SKIP() << "needs root to mount a tiny file system";

    Editor e (juce::AudioProcessor::wrapperType_VST3, disk.folder);
    e.show (songCalled ("Blue", 2));
    ASSERT_TRUE (e.keeper.keepNow());
    const auto folder = SongStore::folderOf (e.id(), disk.folder);
    const auto song = text (folder.getChildFile ("song.quorbel"));
    const auto row = text (folder.getChildFile ("row.json"));

    {
        // Up to 400 blocks of 1 KiB are more than the 256k disk can hold, so it is full however
        // the loop ends. Flushing after each block makes the space really be used instead of
        // staying in the stream's buffer.
        juce::FileOutputStream filler (disk.folder.getChildFile ("filler"));
        const juce::String block = juce::String::repeatedString ("f", 1024);
        for (int i = 0; i < 400 && filler.write (block.toRawUTF8(), 1024); ++i)
            filler.flush();
    }

    // 64 bars in place of 2 make a much larger song file, one that needs space the full disk does
    // not have.
    e.show (songCalled ("Blue", 64));
    e.keeper.keepSong (true);
    EXPECT_TRUE (e.keeper.keepPending);
    EXPECT_EQ (text (folder.getChildFile ("song.quorbel")), song);
    EXPECT_EQ (text (folder.getChildFile ("row.json")), row);
    // The failed attempt must not leave its partial file beside the last good one.
    EXPECT_FALSE (folder.getChildFile ("song.quorbel.part").exists());
}

// Copies belong to no single editor: closing a window must not cut them short, while stopCopies
// must end them without leaving a partial recording.
TEST (SongKeeper, RecordingCopiesOutliveTheWindowAndStopCleanly)
{
    TemporaryHome home;
    const auto big = home / "mix.wav";
    {
        // Writes 64 blocks of 1 MiB, so the copy has 64 MiB to do and is likely still running when
        // the window closes. The inner scope closes the stream, so the file is complete before it
        // is copied.
        juce::FileOutputStream out (big);
        juce::HeapBlock<char> block (1 << 20, true);
        for (int i = 0; i < 64; ++i)
            out.write (block, 1 << 20);
    }

    ChartTake take;
    take.times = { 0.0, 0.5 };
    take.recordings.add ({ big.getFullPathName(), {}, "mix.wav" });

    // The window closes while the copy runs: the copy goes on to its end.
    juce::File folder;
    {
        // The editor lives in this scope only. The folder is kept outside it, because the result
        // is checked after the editor has gone.
        Editor e;
        e.show (songCalled ("Heard"), take);
        ASSERT_TRUE (e.keeper.keepNow());
        folder = e.folder();
        e.keeper.keepRecordingOf (e.id(), take);
    }
    SongKeeper::waitForCopies();
    const auto copy = folder.getChildFile ("recording").getChildFile ("01 mix.wav");
    EXPECT_EQ (copy.getSize(), big.getSize());

    // Stopped, as when the code is unloaded: either the whole copy is in place or nothing is.
    Editor e;
    e.show (songCalled ("Heard again"), take);
    ASSERT_TRUE (e.keeper.keepNow());
    e.keeper.keepRecordingOf (e.id(), take);
    SongKeeper::stopCopies();
    EXPECT_FALSE (e.folder().getChildFile ("recording.part").exists());
    const auto stopped = e.folder().getChildFile ("recording").getChildFile ("01 mix.wav");
    // The copy may have finished before the stop reached it, so both outcomes are allowed; a
    // shorter file is not.
    EXPECT_TRUE (! stopped.exists() || stopped.getSize() == big.getSize());
}

// What makes two songs the same is the id in a song file, or the full path of the MIDI file or
// recording. An equal title or file name is not enough, or one band's "song.mid" would overwrite
// another's.
TEST (SongKeeper, OneSongHasOneLibraryEntry)
{
    using Step = std::function<void (Editor&, const TemporaryHome&)>;

    // A song heard from a recording at that path.
    const auto hear = [] (Editor& e, const juce::File& recording, const juce::String& title)
    {
        recording.getParentDirectory().createDirectory();
        recording.replaceWithText (title);
        ChartTake take;
        take.times = { 0.0, 0.5, 1.0, 1.5 };
        take.recordings.add ({ recording.getFullPathName(), {}, recording.getFileName() });
        auto song = songCalled (title);
        song.heard = true;
        e.keeper.useHeard (song, take);
    };
    const auto openMidi = [] (Editor& e, const juce::File& file, int bars)
    {
        file.getParentDirectory().createDirectory();
        e.keeper.openMidiAt (midiFile (file, songCalled ("x", bars)));
    };

    struct Case
    {
        const char* what;
        // "shown" puts the first song on the page and "incoming" brings the next one over it,
        // after the first has been saved and transposed.
        Step shown, incoming;
        int rows;           // in the library once both are kept
        bool sameId;
        int transpose;      // set to 2 on the shown song: a re-opened file keeps it, a new song or hearing does not
    };
    // "live/song.mid" and "demo/song.mid" share a name and get two entries, while "live/song.mid"
    // opened again with 6 bars instead of 4 keeps its one entry. Its own recording heard again
    // also keeps the entry, but its transpose falls back to 0, as with any hearing.
    const Case cases[] = {
        { "a shared take titled Untitled over your take",
          [] (Editor& e, const TemporaryHome&) { e.play (8); e.window.rebuild(); },
          [] (Editor& e, const TemporaryHome& home)
          {
              // A bandmate's take, kept in their library under their id.
              ChartProject::Project theirs;
              theirs.song = songCalled ("Untitled", 2);
              // An id of its own, so the title is all that this file could share with the shown
              // take.
              theirs.id = SongStore::newId (1600000000000);
              (home / "take.quorbel").replaceWithText (ChartProject::toJson (theirs, SongKeeper::kAppVersion));
              e.keeper.openQuorbelFile (home / "take.quorbel");
          },
          2, false, 0 },
        { "two song.mid from two folders",
          [&] (Editor& e, const TemporaryHome& home) { openMidi (e, home / "live/song.mid", 4); },
          [&] (Editor& e, const TemporaryHome& home) { openMidi (e, home / "demo/song.mid", 6); },
          2, false, 0 },
        { "two mix.wav",
          [&] (Editor& e, const TemporaryHome& home) { hear (e, home / "live/mix.wav", "mix"); },
          [&] (Editor& e, const TemporaryHome& home) { hear (e, home / "demo/mix.wav", "mix"); },
          2, false, 0 },
        { "the shown song's own MIDI re-opened",
          [&] (Editor& e, const TemporaryHome& home) { openMidi (e, home / "live/song.mid", 4); },
          [&] (Editor& e, const TemporaryHome& home) { openMidi (e, home / "live/song.mid", 6); },
          1, true, 2 },
        { "its own MIDI re-opened after SONGS opened it",
          [&] (Editor& e, const TemporaryHome& home)
          {
              openMidi (e, home / "live/song.mid", 4);
              // Another file is opened in between, so the link back to "live/song.mid" has to come
              // from the song's library copy and not from what the page still remembers.
              const auto live = e.id();
              EXPECT_TRUE (e.keeper.keepNow());
              openMidi (e, home / "demo/other.mid", 4);
              e.keeper.openSong (live);
          },
          [&] (Editor& e, const TemporaryHome& home) { openMidi (e, home / "live/song.mid", 6); },
          2, true, 2 },
        { "its own song file re-opened",
          [&] (Editor& e, const TemporaryHome& home) { openMidi (e, home / "live/song.mid", 4); },
          [] (Editor& e, const TemporaryHome& home)
          {
              // As SHARE writes it.
              e.keeper.keepNow();
              (home / "shared.quorbel").replaceWithText (ChartProject::toJson (e.keeper.currentProject(), SongKeeper::kAppVersion));
              e.keeper.openQuorbelFile (home / "shared.quorbel");
          },
          1, true, 2 },
        { "its own recording heard again",
          [&] (Editor& e, const TemporaryHome& home) { hear (e, home / "live/mix.wav", "mix"); },
          [&] (Editor& e, const TemporaryHome& home) { hear (e, home / "live/mix.wav", "mix take 2"); },
          1, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryHome home;
        Editor e;
        c.shown (e, home);
        ASSERT_TRUE (e.keeper.keepNow());
        // Read after the save, when the song is sure to have its place in the library.
        const auto shownId = e.id();
        // Set after the save, so the stored copy does not have it yet. It is 2 afterwards only if
        // the incoming step carried it over for the same song.
        e.processor->meta.transpose = 2;
        e.window.rebuild();

        c.incoming (e, home);
        ASSERT_TRUE (e.keeper.keepNow());
        // Copies still running would write into the temporary home while it is being removed at
        // the end of the round.
        SongKeeper::waitForCopies();

        EXPECT_EQ (SongStore::list().size(), c.rows);
        EXPECT_EQ (e.id() == shownId, c.sameId);
        EXPECT_EQ (e.processor->meta.transpose, c.transpose);
    }
}

// The row is written last, so an interrupted first save leaves a song file without one.
// listLibrary has to rebuild the row from the song, with the title and info that the normal save
// gave.
TEST (SongKeeper, AWindowOpeningListsASongWhoseFirstSaveWasCutShortAsItWouldHaveBeen)
{
    TemporaryHome home;
    Editor e;
    e.keeper.openMidiAt (midiFile (home / "Band.mid", songCalled ("x")));
    ASSERT_TRUE (e.keeper.keepNow());
    const auto folder = e.folder();
    // Read before the row is deleted, as the model for the rebuilt one.
    const auto lost = juce::JSON::parse (folder.getChildFile ("row.json"));

    // The save was cut short before its row, well over an hour before the next window opens.
    folder.getChildFile ("row.json").deleteFile();
    for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        item.setLastModificationTime (juce::Time (e.wall - 2 * 60 * 60 * 1000));
    // The search above gives what is inside the folder but not the folder itself, whose own time
    // was renewed when the row was deleted.
    folder.setLastModificationTime (juce::Time (e.wall - 2 * 60 * 60 * 1000));

    Editor later;
    later.keeper.listLibrary();
    ASSERT_EQ (later.keeper.rows.size(), 1);
    const auto& row = later.keeper.rows.getReference (0);
    EXPECT_EQ (row.id, e.id());
    EXPECT_EQ (row.title, lost["title"].toString());
    EXPECT_EQ (row.info, lost["info"].toString());
    // The rebuilt row is also written back to disk and not just listed in memory.
    EXPECT_TRUE (folder.getChildFile ("row.json").existsAsFile());
}
