// Playback and the playhead over real processors: notes through the app's synth, recordings written
// by the test and opened on the window's worker, the host's transport through a play head.

#include "EditorFixtures.h"
#include "OutlivingWork.h"
#include "Playhead.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::String kNoBar = juce::String::fromUTF8 ("BAR \xe2\x80\x94");

// Runs the processor's audio callback for blocks of 512 samples, as a host would.
void render (QuorbelProcessor& p, int blocks, const juce::MidiBuffer& midi = {})
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumOutputChannels()), 512);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer events (midi);
        p.processBlock (buffer, events);
    }
}

// Pumps messages until the window has opened (or failed to open) its song's recording.
void waitForRecording (QuorbelEditor& w)
{
    for (int i = 0; i < 400 && w.recordingLoading == 1; ++i)
        pumpMessages (5);
}

// A take at 120 BPM: a beat every half second from 0.5 s, bar one on the first beat.
ChartTake halfSecondTake (int beats = 40)
{
    ChartTake take;
    for (int i = 0; i < beats; ++i)
        take.times.push_back (0.5 + 0.5 * i);
    return take;
}
} // namespace

TEST (Playhead, BarAndFractionOfABeat)
{
    using K = Playhead::Place;
    OstrelChart::Rhythm::BarMap fourFour;
    OstrelChart::Rhythm::BarMap changing;
    changing.append (3, 3, 4);   // bars 1-2 in 4/4 (beats 0-8), then 3/4

    struct Case { const OstrelChart::Rhythm::BarMap* bars; double beat; K::Kind kind; int bar; double fraction; };
    const Case cases[] = {
        { &fourFour, 0.0, K::inBar, 1, 0.0 },
        { &fourFour, 3.79, K::inBar, 1, 3.79 / 4.0 },
        { &fourFour, 3.81, K::inBar, 2, 0.0 },       // a twentieth of a bar early counts as the next bar
        { &fourFour, 6.0, K::inBar, 2, 0.5 },
        { &fourFour, -0.01, K::inBar, 1, 0.0 },
        { &fourFour, -0.03, K::before, -1, -1.0 },
        { &fourFour, 1e300, K::inBar, OstrelChart::kMaxBars + 1, 1.0 },   // bounded, never an overflow
        { &fourFour, std::nan (""), K::none, -1, -1.0 },
        { &fourFour, HUGE_VAL, K::none, -1, -1.0 },
        { &fourFour, -HUGE_VAL, K::none, -1, -1.0 },
        { &changing, 8.0, K::inBar, 3, 0.0 },
        { &changing, 7.9, K::inBar, 3, 0.0 },
        { &changing, 12.5, K::inBar, 4, 0.5 },
    };
    for (const auto& c : cases)
    {
        const auto at = Playhead::place (*c.bars, c.beat);
        EXPECT_EQ (at.kind, c.kind) << c.beat;
        EXPECT_EQ (at.bar, c.bar) << c.beat;
        EXPECT_NEAR (at.fraction, c.fraction, 1e-9) << c.beat;
    }
}

TEST (Playhead, PageOfABar)
{
    juce::Array<juce::Array<int>> pages;
    for (const auto& list : { juce::Array<int> { 1, 2, 3 }, juce::Array<int> { 3, 4, 5 }, juce::Array<int>(), juce::Array<int> { 8, 9 } })
        pages.add (list);
    struct Case { int bar, page; };
    for (const auto c : { Case { 1, 0 }, Case { 3, 0 }, Case { 5, 1 }, Case { 6, 1 }, Case { 9, 3 }, Case { 40, 3 }, Case { 0, -1 } })
        EXPECT_EQ (Playhead::pageOf (pages, c.bar), c.page) << c.bar;
}

TEST (Playback, ShowBeatLabelsTheBarAndTurnsThePage)
{
    const auto song = fourPartSong (160);
    Window w (true, &song);
    w->selectType (7);   // the longest chart
    auto& view = w.page();
    ASSERT_GE (view.pageCount, 3);

    struct Case { double beat; const char* label; int playBar; };
    const Case cases[] = { { 3.79, "BAR 1", 1 }, { 3.81, "BAR 2", 2 }, { -0.01, "BAR 1", 1 } };
    for (const auto& c : cases)
    {
        w->showBeat (c.beat);
        EXPECT_EQ (w->barLabel.getText(), c.label) << c.beat;
        EXPECT_EQ (view.playBar, c.playBar) << c.beat;
    }

    // Not a number: ignored, the playhead stays where it was.
    for (const double beat : { std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        w->showBeat (beat);
        EXPECT_EQ (view.playBar, 1);
    }

    w->showBeat (-0.03);
    EXPECT_EQ (w->barLabel.getText(), kNoBar);
    EXPECT_EQ (view.playBar, -1);

    // A bar on the third page, half way through: the page turns there.
    ASSERT_GE (view.pageBars.size(), 3);
    ASSERT_FALSE (view.pageBars[2].isEmpty());
    const int bar = view.pageBars[2][0];
    w->showBeat ((bar - 1) * 4.0 + 2.0);
    EXPECT_EQ (view.page, 2);
    EXPECT_EQ (w->pageLabel.getText(), "3 / " + juce::String (view.pageCount));
    EXPECT_EQ (view.playBar, bar);
    EXPECT_DOUBLE_EQ (view.playFraction, 0.5);
    EXPECT_EQ (w->barLabel.getText(), "BAR " + juce::String (bar));

    // NaN never reaches the page from a host without a position.
    for (const double beat : { std::nan (""), HUGE_VAL })
    {
        w->showBeat (beat);
        EXPECT_EQ (view.playBar, bar);
    }
}

TEST (Playback, NoPlayheadWithoutNotes)
{
    Window w (true);
    w->showBeat (5.0);
    EXPECT_EQ (w->barLabel.getText(), "");
    EXPECT_EQ (w.page().playBar, -1);
    w->togglePlay();
    EXPECT_FALSE (w.processor->player.playing.load());
}

TEST (Playback, PlayheadOutlineAndLineOnThePage)
{
    const auto song = fourPartSong (8);
    Window w (true, &song);
    w->setBounds (0, 0, 1320, 880);
    auto& view = w.page();
    w->showBeat (4.0);   // bar 2 at its start: the line at the box's left
    view.createComponentSnapshot (view.getLocalBounds());
    ASSERT_FALSE (view.playRect.isEmpty());

    const auto box = view.playRect * view.paintScale;
    const auto at = view.paintOrigin;
    // The pixels whose centres lie nearest the box's edges, inside the two-pixel strokes.
    const auto pixel = [] (float x) { return (int) std::floor (x); };
    const int midY = pixel (at.y + box.getCentreY());
    const int left = pixel (at.x + box.getX());
    const int right = pixel (at.x + box.getRight());

    // The right edge is the outline over the box's fill; what lies under it shows without a playhead.
    w->showBeat (-1.0);
    const auto under = pixelAt (view, right, midY);
    w->showBeat (4.0);
    const auto expected = under.overlaidWith (juce::Colour (0x21FFBE32u)).overlaidWith (juce::Colour (0xF2FFBE32u));
    EXPECT_TRUE (near (pixelAt (view, right, midY), expected, 8)) << pixelAt (view, right, midY).toString();
    EXPECT_TRUE (near (pixelAt (view, left, midY), juce::Colour (0xFFD99400u), 8)) << pixelAt (view, left, midY).toString();

    // Half way through the bar the line is half way across.
    w->showBeat (6.0);
    const int middle = pixel (at.x + box.getCentreX());
    EXPECT_TRUE (near (pixelAt (view, middle, midY), juce::Colour (0xFFD99400u), 8)) << pixelAt (view, middle, midY).toString();
}

TEST (Playback, NotesPauseAndResumeAtThePausedBeatAndTheEndForgetsIt)
{
    const auto song = fourPartSong (2, 120.0);
    Window w (true, &song);
    auto& player = w.processor->player;

    w->togglePlay();
    ASSERT_TRUE (player.playing.load());
    EXPECT_EQ (player.mode.load(), 2);
    EXPECT_EQ (w->playButton->getButtonText(), "PAUSE");

    render (*w.processor, 100);   // 51200 samples at 120 BPM and 44.1 kHz
    const double played = 51200.0 / 22050.0;
    EXPECT_NEAR (player.currentBeat.load(), played, 1e-9);
    w->followTick();
    EXPECT_EQ (w->barLabel.getText(), "BAR 1");

    w->togglePlay();
    EXPECT_FALSE (player.playing.load());
    ASSERT_TRUE (w->pausedBeat.has_value());
    EXPECT_NEAR (*w->pausedBeat, played, 1e-9);
    EXPECT_EQ (w->playButton->getButtonText(), "PLAY");

    w->togglePlay();
    EXPECT_NEAR (player.currentBeat.load(), played, 1e-9);

    // To the end: two bars and the last note's tail.
    for (int i = 0; i < 100 && ! player.finished.load(); ++i)
        render (*w.processor, 10);
    ASSERT_TRUE (player.finished.load());
    w->followTick();
    EXPECT_FALSE (w->pausedBeat.has_value());
    EXPECT_EQ (w.page().playBar, -1);
    EXPECT_EQ (w->barLabel.getText(), "");

    w->togglePlay();
    EXPECT_EQ (player.currentBeat.load(), 0.0);
}

TEST (Playback, APickedBarMovesPlayback)
{
    const auto song = fourPartSong (8, 120.0);
    Window w (true, &song);
    auto& player = w.processor->player;

    // Idle: playback will start there.
    w.page().onBar (3);
    ASSERT_TRUE (w->pausedBeat.has_value());
    EXPECT_EQ (*w->pausedBeat, 8.0);

    w->togglePlay();
    EXPECT_EQ (player.currentBeat.load(), 8.0);
    render (*w.processor, 20);
    w.page().onBar (6);
    EXPECT_EQ (player.currentBeat.load(), 20.0);
    EXPECT_EQ (w->barLabel.getText(), "BAR 6");
    render (*w.processor, 1);
    EXPECT_NEAR (player.currentBeat.load(), 20.0 + 512.0 / 22050.0, 1e-9);
}

TEST (Playback, ARecordingResumesAtTheSecondsOfThePausedBeat)
{
    testaudio::ScratchFolder folder;
    const auto wav = testaudio::writeWav (folder.dir.getChildFile ("mix.wav"), 44100.0, 2, 44100 * 20,
                                          [] (int, int) { return 0.1f; });
    auto take = halfSecondTake();
    take.recordings.add ({ wav.getFullPathName(), {}, "mix.wav" });
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    processor->prepareToPlay (44100.0, 512);
    const auto song = fourPartSong (8, 120.0);
    processor->setLoadedSong (song, take);

    TestClock time;
    auto w = std::make_unique<QuorbelEditor> (*processor, time.clock());
    EXPECT_EQ (w->recordingLoading, 1);
    EXPECT_EQ (w->playButton->getButtonText(), juce::String::fromUTF8 ("LOADING\xe2\x80\xa6"));
    EXPECT_FALSE (w->playButton->isEnabled());
    waitForRecording (*w);
    ASSERT_EQ (w->recordingLoading, 0);
    EXPECT_FALSE (w->recordingMissing);
    EXPECT_EQ (processor->player.stemCount.load(), 1);

    auto& player = processor->player;
    w->pausedBeat = 4.0;   // bar 2: 2.5 s into the recording
    w->togglePlay();
    EXPECT_EQ (player.mode.load(), 1);
    EXPECT_DOUBLE_EQ (player.position.load(), 2.5);
    EXPECT_DOUBLE_EQ (w->nowBeat(), 4.0);

    juce::Thread::sleep (200);   // the read-ahead fills
    render (*processor, 43);     // about half a second
    const double beat = w->nowBeat();
    EXPECT_NEAR (beat, 4.0 + 2.0 * player.position.load() - 2.0 * 2.5, 1e-9);
    EXPECT_GT (beat, 4.5);

    w->togglePlay();
    EXPECT_DOUBLE_EQ (*w->pausedBeat, beat);
    w->togglePlay();
    EXPECT_NEAR (player.position.load(), 0.5 + 0.5 * beat, 1e-9);

    // A beat before the recording starts plays from 0 seconds.
    w->togglePlay();
    w->pausedBeat = -4.0;
    w->togglePlay();
    EXPECT_EQ (player.position.load(), 0.0);

    w.reset();
    processor->releaseResources();
}

TEST (Playback, TwoRecordingsOneMissingOpenNeitherAndTheAppSaysSoOnce)
{
    testaudio::ScratchFolder folder;
    const auto wav = testaudio::writeWav (folder.dir.getChildFile ("a.wav"), 44100.0, 2, 44100, [] (int, int) { return 0.1f; });
    auto take = halfSecondTake();
    take.recordings.add ({ wav.getFullPathName(), {}, "a.wav" });
    take.recordings.add ({ folder.dir.getChildFile ("gone.wav").getFullPathName(), {}, "gone.wav" });

    const auto song = fourPartSong (4, 120.0);
    Window w (true, &song);
    w.processor->setLoadedSong (song, take);
    w->songChanged();
    waitForRecording (*w);
    EXPECT_TRUE (w->recordingMissing);
    EXPECT_EQ (w.processor->player.stemCount.load(), 0);

    const juce::String told = "THE RECORDING IS NOT WHERE IT WAS - PLAYING THE PLAY IN SOUNDS INSTEAD";
    w->togglePlay();
    EXPECT_EQ (w->notifyText, told);
    EXPECT_EQ (w.processor->player.mode.load(), 2);

    w->notifyText = {};
    w->togglePlay();
    w->togglePlay();
    EXPECT_TRUE (w.processor->player.playing.load());
    EXPECT_EQ (w->notifyText, "");
}

TEST (Playback, ALateRecordingOfAnEarlierSongIsDropped)
{
    testaudio::ScratchFolder folder;
    const auto wav = testaudio::writeWav (folder.dir.getChildFile ("a.wav"), 44100.0, 2, 44100, [] (int, int) { return 0.1f; });
    auto take = halfSecondTake();
    take.recordings.add ({ wav.getFullPathName(), {}, "a.wav" });

    const auto song = fourPartSong (4, 120.0);
    Window w (true, &song);
    w.processor->setLoadedSong (song, take);
    w->songChanged();
    EXPECT_EQ (w->recordingLoading, 1);

    // Another song before the opening is handed back (hand-backs wait for the message loop).
    w.processor->setLoadedSong (fourPartSong (2, 90.0, "Other"), {});
    w->songChanged();
    EXPECT_EQ (w->recordingLoading, 0);
    EXPECT_EQ (w->playButton->getButtonText(), "PLAY");

    outliving::waitAll();   // the opening has ended
    pumpMessages (20);
    EXPECT_EQ (w.processor->player.stemCount.load(), 0);
    EXPECT_EQ (w->recordingLoading, 0);
    EXPECT_FALSE (w->recordingMissing);
}

TEST (Playback, AStalledOpeningHoldsUpNeitherTheNextSongNorClosing)
{
    testaudio::ScratchFolder folder;
    const auto slow = testaudio::writeWav (folder.dir.getChildFile ("slow.wav"), 44100.0, 2, 44100, [] (int, int) { return 0.1f; });
    const auto quick = testaudio::writeWav (folder.dir.getChildFile ("quick.wav"), 44100.0, 2, 2 * 44100, [] (int, int) { return 0.1f; });
    auto onSlow = halfSecondTake();
    onSlow.recordings.add ({ slow.getFullPathName(), {}, "slow.wav" });
    auto onQuick = halfSecondTake();
    onQuick.recordings.add ({ quick.getFullPathName(), {}, "quick.wav" });

    // The slow file sits on a disk that answers only when the test lets it.
    struct Disk
    {
        juce::WaitableEvent answer;
        std::atomic<int> asked { 0 }, answered { 0 };
    };
    auto disk = std::make_shared<Disk>();
    struct Release
    {
        std::shared_ptr<Disk> disk;
        ~Release()
        {
            disk->answer.signal();
            outliving::waitAll();
        }
    } release { disk };
    const auto until = [] (const std::function<bool()>& ready)
    {
        for (int i = 0; i < 2000 && ! ready(); ++i)
            pumpMessages (5);
        return ready();
    };

    const auto song = fourPartSong (4, 120.0);
    Window w (true, &song);
    w->openRecording = [disk] (const juce::Array<juce::File>& files, juce::String& error)
    {
        const bool stalls = files[0].getFileName() == "slow.wav";
        if (stalls)
        {
            ++disk->asked;
            disk->answer.wait (60000);
        }
        auto opened = SongPlayer::open (files, error);
        if (stalls)
            ++disk->answered;
        return opened;
    };

    w.processor->setLoadedSong (song, onSlow);
    w->songChanged();
    ASSERT_TRUE (until ([&] { return disk->asked == 1; }));

    // The next song's recording opens and plays while the first opening still waits on its disk.
    w.processor->setLoadedSong (fourPartSong (2, 90.0, "Other"), onQuick);
    w->songChanged();
    ASSERT_TRUE (until ([&] { return w->recordingLoading == 0; }));
    EXPECT_EQ (disk->answered, 0);
    EXPECT_EQ (w.processor->player.stemCount.load(), 1);
    EXPECT_NEAR (w.processor->player.recordingLength(), 2.0, 1e-6);

    // The first opening answers late: the shown song keeps its own recording.
    disk->answer.signal();
    ASSERT_TRUE (until ([&] { return disk->answered == 1; }));
    pumpMessages (50);
    EXPECT_NEAR (w.processor->player.recordingLength(), 2.0, 1e-6);
    EXPECT_EQ (w->recordingLoading, 0);
    EXPECT_FALSE (w->recordingMissing);

    // The window closes while an opening waits: it goes at once, and what comes back is dropped.
    w.processor->setLoadedSong (song, onSlow);
    w->songChanged();
    ASSERT_TRUE (until ([&] { return disk->asked == 2; }));
    w.editor.reset();
    EXPECT_EQ (disk->answered, 1);
    disk->answer.signal();
    ASSERT_TRUE (until ([&] { return disk->answered == 2; }));
    pumpMessages (50);
    EXPECT_EQ (w.processor->player.stemCount.load(), 0);
}

TEST (Playback, FollowPlacesThePlayheadFromTheHostOnlyWhenOn)
{
    const auto song = fourPartSong (8, 120.0);
    Window w (false, &song);
    FakePlayHead head;
    w.processor->setPlayHead (&head);

    w->followClicked();
    ASSERT_FALSE (w.processor->follow.load());
    head.set (9.0, 120.0);
    render (*w.processor, 1);
    w->followTick();
    EXPECT_EQ (w.page().playBar, -1);

    w->followClicked();
    ASSERT_TRUE (w.processor->follow.load());
    w->followTick();
    EXPECT_EQ (w->barLabel.getText(), "BAR 3");

    // With a beat grid the host's seconds place the playhead, not its beat position: 8.5 s is beat 16.
    w.processor->setLoadedSong (song, halfSecondTake());
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setPpqPosition (0.0);
    info.setTimeInSeconds (8.5);
    head.position = info;
    render (*w.processor, 1);
    w->followTick();
    EXPECT_EQ (w->barLabel.getText(), "BAR 5");

    // A host without a position leaves the page alone.
    head.position = juce::AudioPlayHead::PositionInfo {};
    head.position->setIsPlaying (true);
    render (*w.processor, 1);
    w->followTick();
    EXPECT_EQ (w->barLabel.getText(), "BAR 5");

    // FOLLOW off while the player is idle clears the playhead.
    w->followClicked();
    EXPECT_EQ (w.page().playBar, -1);
    EXPECT_EQ (w->barLabel.getText(), "");

    // A plug-in without a recording says where the sound is.
    w->togglePlay();
    EXPECT_FALSE (w.processor->player.playing.load());
    EXPECT_EQ (w->notifyText, "PLAY THE HOST - THE PAGE FOLLOWS IT. A SONG HEARD FROM A RECORDING PLAYS HERE.");
    w.processor->setPlayHead (nullptr);
}

TEST (Playback, NotesToPlayTakeTheirSoundFromThePart)
{
    OstrelChart::Song song;
    const auto part = [&] (const juce::String& name, int channel, std::initializer_list<int> pitches, bool drums = false)
    {
        OstrelChart::SongPart p;
        p.name = name;
        p.channel = channel;
        p.isDrums = drums;
        double beat = 0.0;
        for (const int pitch : pitches)
            p.notes.add ({ pitch, 0, beat++, 1.0 });
        song.tracks.add (p);
    };
    part ("Kit", 9, { 36, 38 }, true);
    part ("Electric BASS", 0, { 60, 64 });       // named bass: bass whatever its pitches
    part ("Left hand", 0, { 40, 43, 50 });       // median 43, below 48: bass
    part ("Pad", 2, { 40, 60, 64 });             // median 60: keys

    Window w (true, &song);
    const auto notes = w->notesToPlay();
    ASSERT_EQ (notes.size(), 10u);

    // Sorted by start, parts in their order among equal starts.
    const int kinds[] = { PlayInSynth::drumKit, PlayInSynth::bass, PlayInSynth::bass, PlayInSynth::keys };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (notes[i].start, 0.0);
        EXPECT_EQ (notes[i].kind, kinds[i]) << i;
        EXPECT_EQ (notes[i].velocity, 96) << "a velocity below 1 plays at 96";
    }
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_LE (notes[i - 1].start, notes[i].start);
}
