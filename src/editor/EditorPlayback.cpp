// Playback of the shown song through the processor's song player (its recording, or its notes through
// the synth in the app), the host's transport followed in a plug-in, and the playhead on the page.

#include "QuorbelEditor.h"

#include "ChartKinds.h"
#include "OutlivingWork.h"
#include "PageView.h"
#include "Playhead.h"
#include "SongStore.h"

#include <cmath>

namespace
{

// The flags stay set until the player picks them up. Read the position before calling this,
// because nowBeat asks the player only while playing is true.
void stopPlayer (SongPlayer& player)
{
    player.playing.store (false);
    player.reset.store (true);
}

// Drums win first, then a name containing "bass", and only then the pitches decide. The part must
// have at least one note, since the middle pitch is read without a check; notesToPlay skips empty
// parts for this reason.
int kindOf (const OstrelChart::SongPart& part)
{
    if (part.isDrums || part.kit == 1)
        return PlayInSynth::drumKit;
    if (part.name.containsIgnoreCase ("bass"))
        return PlayInSynth::bass;

    std::vector<int> pitches;
    for (const auto& note : part.notes)
        pitches.push_back (note.pitch);
    // The upper middle pitch decides: for 40, 43, 50 and 55 it is index 2, pitch 50, which is not
    // below 48, so the part plays as keys.
    std::sort (pitches.begin(), pitches.end());
    return pitches[pitches.size() / 2] < 48 ? PlayInSynth::bass : PlayInSynth::keys;
}
} // namespace

std::vector<SongPlayer::Note> QuorbelEditor::notesToPlay() const
{
    // Transposing comes before kindOf, so the pitch test for a bass part sees the pitches that
    // will sound.
    const auto song = OstrelChart::transposeSong (processorRef.currentSong(), metaCopy().transpose);
    std::vector<SongPlayer::Note> notes;
    for (const auto& part : song.tracks)
    {
        if (part.notes.isEmpty())
            continue;
        const int kind = kindOf (part);
        // A velocity below 1 is replaced by 96, so a note stored without one still gets a usable
        // level.
        for (const auto& note : part.notes)
            notes.push_back ({ note.startBeat, note.lengthBeats, note.pitch, note.velocity < 1 ? 96 : note.velocity, kind });
    }
    // Parts were appended one after another, so their notes are merged by start beat here. The
    // stable sort keeps part order among notes that start together.
    std::stable_sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    return notes;
}

// Sources are tried in order: the running player, the paused position when the app is idle or the
// host is stopped, then the host's clock. The result may be non-finite when the host's own
// position is, which followTick checks.
double QuorbelEditor::nowBeat() const
{
    const auto& player = processorRef.player;
    if (player.playing.load())
    {
        // Mode 1 keeps its position in seconds and needs the take's beat grid to become a beat;
        // other modes already count in beats.
        if (player.mode.load() != 1)
            return player.currentBeat.load();
        return processorRef.getTake().beatAtSeconds (player.position.load());
    }

    if (processorRef.isApp() || ! processorRef.hostPlaying.load())
        return pausedBeat.value_or (0.0);

    // Host seconds are preferred when the take has a grid, because the grid follows the
    // recording's real timing. Otherwise the host's own beat count is used.
    const double seconds = processorRef.hostSeconds.load();
    if (std::isfinite (seconds))
        if (const auto take = processorRef.getTake(); take.hasGrid())
            return take.beatAtSeconds (seconds);
    return processorRef.hostPpq.load();
}

void QuorbelEditor::clearPlayhead (const juce::String& label)
{
    // -1 in both fields means no playhead. Repainting only on a change keeps repeated calls from
    // redrawing an already clear page.
    if (pageView->playBar != -1 || pageView->playFraction != -1.0)
    {
        pageView->playBar = -1;
        pageView->playFraction = -1.0;
        pageView->repaint();
    }
    barLabel.setText (label, juce::dontSendNotification);
}

void QuorbelEditor::showBeat (double beat)
{
    if (shownChart.notice.isNotEmpty() || ! shownHasNotes)
    {
        clearPlayhead ({});
        return;
    }

    // Kind "none" leaves the last playhead and label as they were, while "before" clears them.
    const auto at = Playhead::place (bars, beat);
    if (at.kind == Playhead::Place::none)
        return;   // a host without a position, or a beat grid gone wrong: nothing to show
    if (at.kind == Playhead::Place::before)
    {
        clearPlayhead (juce::String::fromUTF8 ("BAR \xe2\x80\x94"));
        return;
    }

    barLabel.setText ("BAR " + juce::String (at.bar), juce::dontSendNotification);

    auto& view = *pageView;
    if (view.pageBars.isEmpty())
        view.pageBars = Playhead::barsOfPages (view.chart);

    // The page turns only when the bar is on another one, so scrolling within the current page is
    // left alone. The inner jmax keeps the index at 0 when there are no pages.
    if (const int found = Playhead::pageOf (view.pageBars, at.bar); found >= 0 && found != view.page)
    {
        view.page = juce::jmin (found, juce::jmax (0, view.pageCount - 1));
        view.scroll.y = 0.0f;
        view.settle();
        updatePageLabel();
    }

    // Movements under 0.0001 of a bar's fraction are not worth a repaint.
    if (at.bar != view.playBar || std::abs (at.fraction - view.playFraction) >= 0.0001)
    {
        view.playBar = at.bar;
        view.playFraction = at.fraction;
        view.repaint();
    }
    shownBar = at.bar;
}

void QuorbelEditor::syncPlayButton()
{
    if (playButton == nullptr || processorRef.getTotalNumOutputChannels() < 1)
        return;

    // recordingLoading is 1 while a recording is being opened, 2 once play has started and 0
    // otherwise. Only 1 changes the caption and blocks the button.
    const bool playing = processorRef.player.playing.load();
    const juce::String caption = recordingLoading == 1 ? juce::String::fromUTF8 ("LOADING\xe2\x80\xa6")
                                                       : playing ? "PAUSE" : "PLAY";
    if (playButton->getButtonText() != caption)
        playButton->setButtonText (caption);
    // The toggle state also records what was last shown: followTick compares it with the player to
    // notice a change made elsewhere.
    playButton->setToggleState (playing, juce::dontSendNotification);
    playButton->setEnabled (! beatBoxLockOn && recordingLoading != 1 && shownChart.notice.isEmpty()
                            && ! processorRef.capture.armed.load());
}

void QuorbelEditor::togglePlay()
{
    auto& player = processorRef.player;
    if (processorRef.getTotalNumOutputChannels() < 1 || recordingLoading == 1)
        return;

    if (! player.playing.load())
    {
        startPlay();
        return;
    }

    // Must come before stopPlayer: once playing is false, nowBeat no longer reads the player and
    // the pause position would be lost.
    pausedBeat = nowBeat();
    stopPlayer (player);
    recordingLoading = 0;
    syncPlayButton();
}

void QuorbelEditor::startPlay()
{
    auto& player = processorRef.player;
    if (! shownHasNotes || shownChart.notice.isNotEmpty() || processorRef.capture.armed.load())
        return;

    // Without an output the player would never move: PLAY says where to choose one and stays PLAY.
    if (const auto why = EditorDevices::whyNoSound (devicesNow()); why.isNotEmpty())
    {
        notify (why);
        syncPlayButton();
        return;
    }

    // A recording is used only with a beat grid, since the paused beat must become seconds here
    // and seconds must become beats again in nowBeat. A start before the recording is raised to 0.
    const auto take = processorRef.getTake();
    if (player.stemCount.load() >= 1 && take.hasGrid())
    {
        const double start = pausedBeat.has_value() ? juce::jmax (0.0, take.secondsAtBeat (*pausedBeat)) : 0.0;
        player.playRecording (start, {}, -1.0);
    }
    else if (! processorRef.isApp())
    {
        notify (recordingMissing ? "THE RECORDING IS NOT WHERE IT WAS - PLAY THE HOST AND THE PAGE FOLLOWS IT"
                                 : "PLAY THE HOST - THE PAGE FOLLOWS IT. A SONG HEARD FROM A RECORDING PLAYS HERE.");
        return;
    }
    else
    {
        // Told once per song; songChanged clears the mark.
        if (recordingMissing && ! missingToldOnce)
        {
            missingToldOnce = true;
            notify ("THE RECORDING IS NOT WHERE IT WAS - PLAYING THE PLAY IN SOUNDS INSTEAD");
        }
        const double songTempo = processorRef.currentSong().bpm;
        // The chart's tempo comes first, then the song's, then 120. With a header tempo of 0 and a
        // song at 92, the notes play at 92.
        const double tempo = shownChart.header.bpm > 0.0 ? shownChart.header.bpm : songTempo > 0.0 ? songTempo : 120.0;
        player.playNotes (notesToPlay(), tempo, pausedBeat.value_or (0.0));
    }

    recordingLoading = 2;
    playStarted = true;
    shownBar = -1;
    syncPlayButton();
    // Places the playhead at once instead of waiting for the next tick.
    followTick();
}

EditorDevices::Open QuorbelEditor::devicesNow() const
{
    return devices ? devices() : EditorDevices::Open {};
}

void QuorbelEditor::followTick()
{
    auto& player = processorRef.player;

    // GO counts in only while an audio device runs the processor; without one it would count for ever.
    if (goBlocks.has_value() && editorclock::reached (clock(), goAt))
    {
        // An unchanged block count since GO means the processor has not run. Clearing goBlocks
        // makes this a single check per GO, and a take already stopped or past its click is left
        // alone.
        const bool stalled = processorRef.blocks.load() == *goBlocks;
        goBlocks.reset();
        if (stalled && processorRef.synth.clickOn.load() && processorRef.capture.armed.load())
        {
            processorRef.endTake();
            notify ("NO SOUND IS RUNNING - CHOOSE AN AUDIO OUTPUT IN OPTIONS, AUDIO/MIDI SETTINGS, THEN PLAY IN AGAIN");
            rebuild();
        }
    }

    // The exchange reads and clears the flag in one step, so an ending is handled once. Dropping
    // pausedBeat makes the next PLAY start from the beginning.
    if (player.finished.exchange (false))
    {
        stopPlayer (player);
        pausedBeat.reset();
        recordingLoading = 0;
        clearPlayhead ({});
        syncPlayButton();
        return;
    }

    if (playButton != nullptr && playButton->getToggleState() != player.playing.load())
        syncPlayButton();

    if (player.playing.load())
    {
        showBeat (nowBeat());
        return;
    }

    // With the own player idle, a plug-in's page follows the host only while FOLLOW is on and the
    // host runs.
    if (! processorRef.isApp() && processorRef.follow.load() && processorRef.hostPlaying.load())
        if (const double beat = nowBeat(); std::isfinite (beat))
            showBeat (beat);
}

void QuorbelEditor::attachRecording()
{
    if (processorRef.getTotalNumOutputChannels() < 1)
        return;

    // Raised before the early return below, so a song without a recording also cancels an opening
    // in progress. If generation 4 is still opening when 5 begins, its result is dropped.
    ++attachGeneration;
    processorRef.player.install (nullptr);

    auto take = processorRef.getTake();
    if (! take.hasGrid() || take.recordings.isEmpty())
    {
        recordingLoading = 0;
        syncPlayButton();
        return;
    }

    recordingLoading = 1;
    syncPlayButton();

    juce::String id;
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        id = processorRef.songId;
    }

    // The opening may stall on a disk. Neither closing the window nor another song waits for it: what it
    // brings back is dropped unless this window still wants this attachment.
    const juce::Component::SafePointer<QuorbelEditor> window (this);
    // The work gets its own copies of the take, id, root and opener, so it never reads the
    // window's fields from its thread.
    outliving::start ([window, generation = attachGeneration, take = std::move (take), id,
                       root = songs != nullptr ? songs->libraryRoot() : SongStore::root(),
                       open = openRecording] (const std::atomic<bool>&)
    {
        // Stays null when no files are found or opening fails; both end as recordingMissing, which
        // chooses the notice in startPlay.
        std::shared_ptr<SongPlayer::Opened> opened;
        if (const auto files = SongStore::recordingFiles (id, take, root); ! files.isEmpty())
        {
            juce::String error;
            opened = open (files, error);
        }

        // The window and its buttons may be touched only on the message thread, so the result is
        // handed back there.
        juce::MessageManager::callAsync ([window, generation, opened]
        {
            auto* editor = window.getComponent();
            if (editor == nullptr || generation != editor->attachGeneration)
                return;
            if (opened != nullptr)
                editor->processorRef.player.install (opened.get());
            editor->recordingMissing = opened == nullptr;
            editor->recordingLoading = 0;
            editor->syncPlayButton();
        });
    });
}

void QuorbelEditor::followClicked()
{
    const bool on = ! processorRef.follow.load();
    processorRef.follow.store (on);
    followButton.setToggleState (on, juce::dontSendNotification);
    // The own player keeps its playhead when following is switched off.
    if (! on && ! processorRef.player.playing.load())
        clearPlayhead ({});
}

void QuorbelEditor::playFromBar (int bar)
{
    if (bar < 1 || ! shownHasNotes)
        return;

    auto& player = processorRef.player;
    // In a plug-in without a ready recording the host owns the position, so a bar cannot be played
    // from here.
    const bool recordingReady = player.stemCount.load() >= 1 && processorRef.getTake().hasGrid();
    if (! processorRef.isApp() && ! recordingReady)
        return;

    const double beat = bars.startOf (bar);
    if (! player.playing.load())
    {
        // While stopped, the bar is only remembered for the next startPlay. The playhead moves now
        // only if this song has been played before.
        pausedBeat = beat;
        if (playStarted)
            showBeat (beat);
        return;
    }

    // seekRecording takes seconds and seekNotes takes beats, so the bar's beat is converted only
    // in mode 1.
    if (player.mode.load() == 1)
        player.seekRecording (juce::jmax (0.0, processorRef.getTake().secondsAtBeat (beat)));
    else
        player.seekNotes (beat);
    showBeat (beat);
}
