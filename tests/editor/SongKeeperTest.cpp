#include "KeeperFixture.h"

using namespace editor_test;
using namespace OstrelChart;

namespace
{

juce::String text (const juce::File& f) { return f.loadFileAsString(); }

juce::var rowOf (const juce::File& folder)
{
    return juce::JSON::parse (folder.getChildFile ("row.json").loadFileAsString());
}

} // namespace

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

    for (juce::uint32 t = 5666; t < 6200; t += 166)
    {
        e.counter = t;
        e.keeper.tick();
        EXPECT_FALSE (folder.getChildFile ("row.json").exists()) << t;
    }

    e.counter = 6330;
    e.keeper.tick();
    EXPECT_TRUE (folder.getChildFile ("row.json").existsAsFile());
    EXPECT_EQ (e.keeper.keepAt, 0u);
    EXPECT_FALSE (e.keeper.keepPending);
    EXPECT_EQ (e.keeper.rows.size(), 1);
}

TEST (SongKeeper, TheDeadlineSurvivesTheCounterWrapping)
{
    TemporaryHome home;
    Editor e;
    e.counter = 0xffffff00u;
    e.show (songCalled ("Blue"));
    EXPECT_EQ (e.keeper.keepAt, 0xffffff00u + 700u);   // wrapped past 0, not 0

    e.counter = 0xffffffa0u;
    e.keeper.tick();
    EXPECT_TRUE (e.keeper.keepPending);

    e.counter = 0xffffff00u + 700u;
    e.keeper.tick();
    EXPECT_FALSE (e.keeper.keepPending);

    e.counter = 0xfffffd44u;                             // 700 before 0 gives a sum of 0, read as 1
    e.keeper.keepSong (false);
    EXPECT_EQ (e.keeper.keepAt, 1u);
}

TEST (SongKeeper, NothingIsKeptWithoutNotesOrWhileATakeRecords)
{
    TemporaryHome home;
    Editor e;
    e.window.rebuild();
    e.keeper.keepSong (true);
    EXPECT_FALSE (e.keeper.keepNow());
    EXPECT_TRUE (e.id().isEmpty());
    EXPECT_FALSE (SongStore::root().exists());

    e.keeper.saveSong();
    EXPECT_EQ (e.window.notices.joinIntoString ("|"), "NOTHING TO SAVE YET - OPEN A SONG FIRST.");

    e.play (8);
    e.processor->capture.arm (true);
    e.window.rebuild();
    EXPECT_EQ (e.keeper.keepAt, 0u);
    EXPECT_FALSE (e.keeper.keepPending);

    e.processor->capture.arm (false);               // STOP: the rebuild after it schedules the save
    e.window.rebuild();
    EXPECT_EQ (e.keeper.keepAt, 5700u);
}

TEST (SongKeeper, InfoTexts)
{
    const auto dot = " " + middleDot() + " ";
    auto endingAt = [] (double end)
    {
        Song song;
        song.tracks.add ({ "Keys", 0, false, { { 60, 100, 0.0, end } }, 0 });
        return song;
    };

    Chart written;
    written.header.num = 6;
    written.header.den = 8;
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

    struct Case { const Chart& chart; Song song; Meta meta; ChartTake take; juce::String info; };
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
    changing.meters.add ({ 16.0, 3, 4 });
    EXPECT_EQ (SongKeeper::barsOf (changing), 7);
}

TEST (SongKeeper, KeepsCreatedAndWritesTheRowLast)
{
    TemporaryHome home;
    Editor e;
    e.show (songCalled ("Blue"));
    ASSERT_TRUE (e.keeper.keepNow());
    const auto folder = e.folder();
    EXPECT_EQ ((juce::int64) rowOf (folder)["created"], e.wall);
    EXPECT_EQ ((juce::int64) rowOf (folder)["saved"], e.wall);
    EXPECT_EQ (rowOf (folder)["title"].toString(), "Blue");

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
    folder.getChildFile ("song.quorbel").deleteFile();
    folder.getChildFile ("song.quorbel").createDirectory();
    e.processor->meta.title = "Green";
    e.keeper.keepSong (true);
    EXPECT_TRUE (e.keeper.keepPending);
    EXPECT_EQ (text (folder.getChildFile ("row.json")), rowBefore);
    EXPECT_EQ (e.keeper.rows.getFirst().title, "Blue");
}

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
    folder.getChildFile ("recording").getChildFile ("01 mix.wav").create();

    e.processor->setLoadedSong (e.processor->currentSong(), {});
    ASSERT_TRUE (e.keeper.keepNow());
    EXPECT_FALSE (folder.getChildFile ("take.json").exists());
    EXPECT_FALSE (folder.getChildFile ("recording").exists());
    EXPECT_FALSE ((bool) rowOf (folder)["audio"]);
}

TEST (SongKeeper, AFailedSaveKeepsTheTake)
{
    TemporaryHome home;
    const auto plainFile = home / "Songs";
    plainFile.replaceWithText ("not a folder");

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        Editor e (wrapper, plainFile);
        e.play (8);
        e.processor->meta.title = "Take";
        e.window.rebuild();

        e.keeper.clearPage();
        e.keeper.blankPage (true);
        EXPECT_FALSE (e.keeper.keepBeforeClearing());   // PLAY IN's GO asks the same

        EXPECT_EQ (e.processor->capture.takeSong().tracks.size(), 1);
        EXPECT_EQ (e.processor->meta.title, "Take");
        EXPECT_EQ (e.window.notices, juce::StringArray ({ "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE.",
                                                          "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE.",
                                                          "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE." }));

        e.keeper.saveSong();
        EXPECT_EQ (e.window.notices[3], "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE.");
        EXPECT_TRUE (e.keeper.keepPending);
        EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
    }
}
