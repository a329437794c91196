// RECORD against a host's beats and PLAY IN against the app's click, over real processors whose audio
// callback the test runs.

#include "EditorFixtures.h"
#include "EditorLibrary.h"
#include "KeeperFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using editor_test::noteOff;
using editor_test::noteOn;
using editor_test::renderFrom;

// Scans the whole voice pool for an active voice on this pitch. It looks at the synth itself, so
// it can show a note being heard even when the capture has written nothing down.
bool sounding (const PlayInSynth& synth, int pitch)
{
    for (int v = 0; v < PlayInSynth::numVoices; ++v)
        if (synth.voice (v).active && synth.voice (v).note == pitch)
            return true;
    return false;
}

// Runs one timer tick by hand before reading the label, since no timer is waited for here. The
// tick does more than refresh text: the RECORD test also calls this just to have new notes counted
// and the chart rewritten.
juce::String status (QuorbelEditor& w)
{
    w.timerCallback();
    return w.statusLabel.getText();
}

// At 100 BPM and 44.1 kHz a beat lasts 26460 samples.
constexpr double kSamplesPerBeat = 26460.0;
} // namespace

TEST (PlayIn, TempoMustLieBetween20And300)
{
    const auto song = fourPartSong (4);
    struct Case { const char* text; bool accepted; };
    // Both limits are accepted and values just outside them are refused. The expected tempo comes
    // from getDoubleValue(), which reads a leading number: "100 bpm" gives 100, while "" and
    // "fast" give 0 and so fall below 20.
    const Case cases[] = { { "300", true }, { "20", true }, { "100 bpm", true }, { "300.5", false },
                           { "19.9", false }, { "", false }, { "fast", false } };
    for (const auto& c : cases)
    {
        // A new window for each case, because an accepted tempo unloads the song and the next case
        // has to start with one loaded.
        Window w (true, &song);
        auto& synth = w.processor->synth;
        w->playInChosen (1, c.text, PlayInSynth::keys, 0);
        EXPECT_EQ (synth.clickOn.load(), c.accepted) << c.text;
        EXPECT_EQ (w.processor->capture.armed.load(), c.accepted) << c.text;
        // A refused tempo has to leave the loaded song in place, so this flag is the reverse of
        // the other two.
        EXPECT_EQ (w.processor->hasLoadedSong, ! c.accepted) << c.text;
        EXPECT_EQ (w->notifyText, c.accepted ? "" : "TEMPO HAS TO BE BETWEEN 20 AND 300") << c.text;
        if (c.accepted)
        {
            EXPECT_DOUBLE_EQ (synth.clickBpm.load(), juce::String (c.text).getDoubleValue()) << c.text;
        }
    }

    // CANCEL changes nothing.
    Window w (true, &song);
    // The first argument is the dialog's result: 1 is GO, 0 is CANCEL. The tempo is a valid one,
    // so only the result can be what stops the click.
    w->playInChosen (0, "120", PlayInSynth::keys, 0);
    EXPECT_FALSE (w.processor->synth.clickOn.load());
    EXPECT_TRUE (w.processor->hasLoadedSong);
}

TEST (PlayIn, GoStartsANewSongWithoutTheShownSongsTitleChordsOrEdits)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    auto& p = *w.processor;
    {
        // meta and overrides are changed under settingsLock. The lock is let go at the end of this
        // block, before the window is called.
        const juce::ScopedLock sl (p.settingsLock);
        p.meta.title = "Blue";
        p.meta.composer = "Ann";
        p.meta.transpose = 3;
        p.meta.grid[OstrelChart::drumChart] = 16;
        p.overrides.appendChild (juce::ValueTree ("BAR").setProperty ("n", 2, nullptr).setProperty ("root", "F", nullptr), nullptr);
    }
    // The part choice is held by the window and not by the processor, so starting a new song has
    // to clear it separately from meta and overrides.
    w->partChoice[OstrelChart::bassPart] = 1;
    w->loadFields();

    w->playInChosen (1, "100", PlayInSynth::keys, 0);

    const auto meta = w->metaCopy();
    EXPECT_EQ (meta.title, "");
    EXPECT_EQ (w->fieldEditors[0]->getText(), "");
    // The composer is kept for the new song, while title, transpose and grid go back to their
    // defaults.
    EXPECT_EQ (meta.composer, "Ann");
    EXPECT_EQ (meta.transpose, 0);
    EXPECT_TRUE (meta.grid.empty());
    EXPECT_EQ (p.overrides.getNumChildren(), 0);
    EXPECT_TRUE (w->partChoice.empty());
}

TEST (PlayIn, CountsInThenRecordsAtTheClicksBeats)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    auto& p = *w.processor;
    w->playInChosen (1, "100", PlayInSynth::keys, 1);   // 2 BARS

    // Beats before the recording starts are negative. Two bars of four beats put the clock at -8,
    // and recording begins when it reaches 0.
    EXPECT_EQ (p.synth.beatNow.load(), -8.0);
    EXPECT_EQ (p.synth.countInBeats.load(), 8.0);
    EXPECT_EQ (p.synth.instrument.load(), (int) PlayInSynth::keys);
    {
        const juce::ScopedLock sl (p.capture.lock);
        // Names are indexed by channel counted from 0, so the piano is at 0 and the drums, on MIDI
        // channel 10, are at 9.
        EXPECT_EQ (p.capture.names[0], "PIANO");
    }
    EXPECT_EQ (p.capture.noteCount.load(), 0);
    EXPECT_TRUE (status (*w).startsWith ("COUNT-IN  8   PIANO   100 BPM"));
    EXPECT_EQ (w->recordButton.getButtonText(), "STOP");

    // A note in the count-in sounds but is not written down.
    renderFrom (p, 1, noteOn (64));
    EXPECT_TRUE (sounding (p.synth, 64));
    renderFrom (p, 10, noteOff (64));
    renderFrom (p, 1);
    // Collected before the count is read, so that zero means the note was left out and not that it
    // was still waiting.
    p.capture.collect();
    EXPECT_EQ (p.capture.noteCount.load(), 0);

    // The count runs down to 1 just before beat 0.
    const int toLastBeat = (int) (7.5 * kSamplesPerBeat / 512.0) - 12;
    renderFrom (p, toLastBeat);
    EXPECT_TRUE (status (*w).startsWith ("COUNT-IN  1")) << status (*w);

    // Past beat 0: recording, and a note played at beat 1 is written at beat 1.
    const int toBeatOne = (int) std::ceil ((9.0 * kSamplesPerBeat) / 512.0) - 12 - toLastBeat;
    renderFrom (p, toBeatOne);
    const double at = p.synth.beatNow.load();
    ASSERT_GE (at, 1.0);
    // Rounding up overshoots by less than one block, which is about 0.019 beat at this tempo.
    ASSERT_LT (at, 1.0 + 512.0 / kSamplesPerBeat);
    EXPECT_TRUE (status (*w).startsWith ("RECORDING PIANO   BAR 1")) << status (*w);
    renderFrom (p, 1, noteOn (60));
    renderFrom (p, 20, noteOff (60));

    w->recordClicked();   // STOP
    EXPECT_FALSE (p.capture.armed.load());
    EXPECT_FALSE (p.synth.clickOn.load());
    const auto take = p.currentSong();
    ASSERT_EQ (take.tracks.size(), 1);
    ASSERT_EQ (take.tracks[0].notes.size(), 1);
    EXPECT_EQ (take.tracks[0].notes[0].pitch, 60);
    // The note-on goes into the block that starts at the beat read above, so that beat is the
    // expected start and not exactly 1.0.
    EXPECT_NEAR (take.tracks[0].notes[0].startBeat, at, 1e-6);
    // The button's text follows on the next tick, not in the click itself.
    w->timerCallback();
    EXPECT_EQ (w->recordButton.getButtonText(), "PLAY IN");
}

TEST (PlayIn, StopInTheCountInLeavesNoNotes)
{
    Window w (true);
    auto& p = *w.processor;
    w->playInChosen (1, "120", PlayInSynth::drumKit, 0);
    // With no song loaded the meter is 4/4, and choice 0 counts in one bar, hence -4.
    EXPECT_EQ (p.synth.beatNow.load(), -4.0);
    {
        const juce::ScopedLock sl (p.capture.lock);
        EXPECT_EQ (p.capture.names[9], "DRUMS");
    }
    renderFrom (p, 2, noteOn (36, 10));
    renderFrom (p, 2, noteOff (36, 10));
    w->recordClicked();
    EXPECT_FALSE (p.capture.armed.load());
    EXPECT_FALSE (p.synth.clickOn.load());
    EXPECT_EQ (p.capture.noteCount.load(), 0);
    EXPECT_TRUE (p.currentSong().tracks.isEmpty());
}

TEST (PlayIn, WithoutRunningAudioGoSaysSoInsteadOfCountingForEver)
{
    Window w (true);
    auto& p = *w.processor;

    // Blocks run: the count-in goes on.
    w->playInChosen (1, "120", PlayInSynth::keys, 0);
    renderFrom (p, 3);
    // The window's clock is moved by hand. Two seconds pass here as in the silent case below, so
    // the rendered blocks are what keeps the click going.
    w.time.advance (2000);
    w->followTick();
    EXPECT_TRUE (p.synth.clickOn.load());
    EXPECT_EQ (w->notifyText, "");
    w->recordClicked();

    // No blocks: the click stops and the window says why.
    w->playInChosen (1, "120", PlayInSynth::keys, 0);
    // Half a second without a block is too early to give up; two seconds in all are enough. The
    // three blocks rendered for the earlier GO must not count for this one.
    w.time.advance (500);
    w->followTick();
    EXPECT_TRUE (p.synth.clickOn.load());
    w.time.advance (1500);
    w->followTick();
    EXPECT_FALSE (p.synth.clickOn.load());
    EXPECT_FALSE (p.capture.armed.load());
    EXPECT_EQ (w->notifyText, "NO SOUND IS RUNNING - CHOOSE AN AUDIO OUTPUT IN OPTIONS, AUDIO/MIDI SETTINGS, THEN PLAY IN AGAIN");
}

TEST (PlayIn, AFailedSaveKeepsTheTake)
{
    editor_test::TemporaryHome home;
    const auto blocked = home / "library-is-a-file";
    // A plain file stands where the library folder should be, so nothing can be saved beneath it.
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));

    Window w (true);
    auto& p = *w.processor;
    juce::Array<ChartCapture::CapturedNote> notes;
    notes.add ({ 60, 100, 0, 0.0, 1.0 });
    p.capture.replaceTake (notes, { { 0, "PIANO" } }, 100.0, 4, 4);
    w->setSongs (std::make_unique<EditorLibrary> (*w, blocked));

    // GO would replace the take, so it is saved first. When that fails, neither the click nor the
    // capture starts and the take stays as it was.
    w->playInChosen (1, "100", PlayInSynth::keys, 0);
    EXPECT_EQ (w->notifyText, "COULD NOT SAVE IT IN SONGS - SHARE SAVES IT AS A FILE.");
    EXPECT_FALSE (p.synth.clickOn.load());
    EXPECT_FALSE (p.capture.armed.load());
    EXPECT_EQ (p.capture.noteCount.load(), 1);
    EXPECT_EQ (p.currentSong().tracks.size(), 1);
}

TEST (Record, TheChartGrowsAsTheHostPlays)
{
    Window w (false);
    auto& p = *w.processor;
    FakePlayHead head;
    p.setPlayHead (&head);

    w->recordClicked();
    ASSERT_TRUE (p.capture.armed.load());

    // No host position yet: no hint to press play.
    EXPECT_EQ (status (*w), "RECORDING  -  0 NOTES");
    EXPECT_EQ (w->recordButton.getButtonText(), "STOP");
    // The last argument says whether the host is playing. The hint needs a known position with the
    // transport stopped.
    head.set (0.0, 120.0, false);
    renderFrom (p, 1);
    EXPECT_EQ (status (*w), "RECORDING  -  0 NOTES  -  PRESS PLAY IN YOUR HOST");

    // A note in bar 1, then one in bar 5: each tick with a new count writes the chart again.
    head.set (0.0, 120.0);
    renderFrom (p, 1, noteOn (60));
    head.set (1.0, 120.0);
    renderFrom (p, 1, noteOff (60));
    head.set (1.1, 120.0);
    renderFrom (p, 1);
    status (*w);
    EXPECT_EQ (p.capture.noteCount.load(), 1);
    const int barsBefore = w->shownChart.header.bars;

    // In 4/4, beat 16 is the first beat of bar 5, so the chart has to reach at least five bars.
    head.set (16.0, 120.0);
    renderFrom (p, 1, noteOn (62));
    head.set (17.0, 120.0);
    renderFrom (p, 1, noteOff (62));
    renderFrom (p, 1);
    status (*w);
    EXPECT_EQ (p.capture.noteCount.load(), 2);
    EXPECT_GE (w->shownChart.header.bars, 5);
    EXPECT_GT (w->shownChart.header.bars, barsBefore);

    w->recordClicked();
    EXPECT_FALSE (p.capture.armed.load());
    w->timerCallback();
    EXPECT_EQ (w->recordButton.getButtonText(), "RECORD");
    // The play head is declared after the window and is destroyed before it, so the processor has
    // to let go of the pointer first.
    p.setPlayHead (nullptr);
}

TEST (Record, ALibrarySongIsSavedAndTheEarlierTakeComesBack)
{
    editor_test::TemporaryHome home;
    const auto library = home / "library";
    Window w (false);
    auto& p = *w.processor;
    w->setSongs (std::make_unique<EditorLibrary> (*w, library));

    // An earlier take of one note.
    juce::Array<ChartCapture::CapturedNote> notes;
    // This take lies beneath the opened song: currentSong() gives the loaded song while there is
    // one, and the take again once it is gone.
    notes.add ({ 60, 100, 0, 0.0, 1.0 });
    p.capture.replaceTake (notes, { { 0, "PIANO" } }, 120.0, 4, 4);

    // A song opened from the library.
    const auto song = fourPartSong (4, 100.0, "Opened");
    p.setLoadedSong (song, {});
    w->songChanged();
    w->rebuild();
    ASSERT_TRUE (p.hasLoadedSong);

    w->recordClicked();
    EXPECT_TRUE (p.capture.armed.load());
    EXPECT_FALSE (p.hasLoadedSong);
    {
        const juce::ScopedLock sl (p.settingsLock);
        // With the song unloaded its id must go too, or the take would still be tied to that
        // song's row.
        EXPECT_TRUE (p.songId.isEmpty());
    }
    const auto rows = SongStore::list (library);
    // One row only: the opened song was saved, and the earlier take was not stored as a song of
    // its own.
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0].title, "Opened");
    // The take is in no row yet: SONG › leads back into the library, and there is nothing newer.
    EXPECT_TRUE (w->nextSongButton.isEnabled());
    EXPECT_FALSE (w->prevSongButton.isEnabled());

    const auto now = p.currentSong();
    ASSERT_EQ (now.tracks.size(), 1);
    EXPECT_EQ (now.tracks[0].notes.size(), 1);
    EXPECT_EQ (now.tracks[0].notes[0].pitch, 60);
    w->recordClicked();
}
