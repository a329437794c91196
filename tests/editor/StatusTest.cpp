/*
 * Tests the editor's status line and what is refreshed along with it: the record button, the
 * credit fields and the chart. The wording is checked first as a plain function of some inputs and
 * a chart. After that, real windows are driven by calling timerCallback by hand, because a change
 * made in the processor reaches the editor on such a tick. Recording is started by arming the
 * processor's capture directly.
 */
#include "EditorFixtures.h"
#include "EditorStatus.h"

#include <gtest/gtest.h>

namespace
{

// Title, key and meter are fixed, so the summaries in the cases differ only by tempo, notice and
// number of bars.
OstrelChart::Chart chartWith (double bpm, const juce::String& notice = {}, int bars = 24)
{
    OstrelChart::Chart chart;
    chart.header.title = "Blue in Green";
    chart.header.key = "A minor";
    chart.header.num = 6;
    chart.header.den = 8;
    chart.header.bpm = bpm;
    chart.header.bars = bars;
    chart.notice = notice;
    return chart;
}

TEST (Status, LinesFollowTheFirstRuleThatApplies)
{
    struct Case
    {
        const char* what;
        EditorStatus::Inputs in;
        OstrelChart::Chart chart;
        const char* expected;
    };

    auto inputs = [] (bool armed, bool app, bool click, double beat, int instrument, int notes, bool seen, bool playing)
    {
        EditorStatus::Inputs in;
        in.armed = armed;
        in.app = app;
        in.clickOn = click;
        in.beat = beat;
        in.instrument = instrument;
        // Lies on a half on purpose: the count-in shows 90, because halves round to the even
        // neighbour. The chart tempos agree, with 92.5 shown as 92 and 93.5 as 94.
        in.clickBpm = 90.5;
        // Bars of a take are counted with this value and not with the chart's 6/8: beat 9.0 is
        // 2.25 bars in, which is BAR 3.
        in.beatsPerBar = 4;
        in.noteCount = notes;
        in.hostSeen = seen;
        in.hostPlaying = playing;
        return in;
    };
    auto noticed = inputs (true, true, true, 3.0, 2, 7, false, false);
    noticed.notice = "SAVED IN SONGS.";
    noticed.noticeShowing = true;
    // Has a notice text but does not set noticeShowing, so the text alone must not bring the
    // notice up.
    auto expired = inputs (false, false, false, 0.0, 0, 0, false, false);
    expired.notice = "SAVED IN SONGS.";

    // A showing notice comes before the recording line, and a chart's own notice before the
    // summary. Negative beats are the count-in, rounded up to whole beats left: -8.0 gives 8 and
    // -0.25 gives 1, while 0.0 is already BAR 1. Instrument 7 is unknown and reads as PIANO. The
    // call to press play needs a host that has been seen and is not playing.
    const Case cases[] = {
        { "notice over a take", noticed, chartWith (120.0), "SAVED IN SONGS." },
        { "expired notice", expired, chartWith (92.5), "BLUE IN GREEN   A MINOR   6/8   92 BPM   24 BARS" },
        { "half up to even", inputs (false, true, false, 0.0, 0, 0, false, false), chartWith (93.5),
          "BLUE IN GREEN   A MINOR   6/8   94 BPM   24 BARS" },
        { "chart notice", inputs (false, false, false, 0.0, 0, 0, false, false),
          chartWith (120.0, "Record something first."), "RECORD SOMETHING FIRST." },
        { "count-in of two bars", inputs (true, true, true, -8.0, 2, 0, false, false), chartWith (120.0),
          "COUNT-IN  8   PIANO   90 BPM" },
        { "count-in last beat", inputs (true, true, true, -0.25, 0, 0, false, false), chartWith (120.0),
          "COUNT-IN  1   DRUMS   90 BPM" },
        { "first bar", inputs (true, true, true, 0.0, 1, 0, false, false), chartWith (120.0),
          "RECORDING BASS   BAR 1   0 NOTES   PRESS STOP WHEN DONE" },
        { "third bar, unknown instrument", inputs (true, true, true, 9.0, 7, 12, false, false), chartWith (120.0),
          "RECORDING PIANO   BAR 3   12 NOTES   PRESS STOP WHEN DONE" },
        { "host never seen", inputs (true, false, false, 0.0, 0, 5, false, false), chartWith (120.0),
          "RECORDING  -  5 NOTES" },
        { "host stopped", inputs (true, false, false, 0.0, 0, 5, true, false), chartWith (120.0),
          "RECORDING  -  5 NOTES  -  PRESS PLAY IN YOUR HOST" },
        { "host playing", inputs (true, false, false, 0.0, 0, 5, true, true), chartWith (120.0),
          "RECORDING  -  5 NOTES" },
        { "app without click", inputs (true, true, false, 0.0, 0, 1, false, false), chartWith (120.0),
          "RECORDING  -  1 NOTE" },
        { "one bar", inputs (false, true, false, 0.0, 0, 0, false, false), chartWith (120.0, {}, 1),
          "BLUE IN GREEN   A MINOR   6/8   120 BPM   1 BAR" },
        { "first note", inputs (true, true, true, 2.0, 2, 1, false, false), chartWith (120.0),
          "RECORDING PIANO   BAR 1   1 NOTE   PRESS STOP WHEN DONE" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorStatus::text (c.in, c.chart), juce::String::fromUTF8 (c.expected)) << c.what;
}

TEST (Status, ANoticeHoldsThreeAndAHalfSecondsOverTheRecordingLineAcrossTheCounterWrap)
{
    for (const juce::uint32 start : { 100000u, 0xFFFFF000u })
    {
        Window w (false);
        *w.time.now = start;
        // Arming puts a recording line underneath, so the test sees both that the notice covers it
        // and that it returns.
        w.processor->capture.arm (true);

        w->notify ("SAVED IN SONGS.");
        w->timerCallback();
        EXPECT_EQ (w->statusLabel.getText(), "SAVED IN SONGS.");

        // The window's clock is moved by hand, which pins the limit to the millisecond: the notice
        // still shows at 3499 and is gone at 3500.
        w.time.advance (3499);
        w->timerCallback();
        EXPECT_EQ (w->statusLabel.getText(), "SAVED IN SONGS.") << start;

        w.time.advance (1);
        w->timerCallback();
        EXPECT_EQ (w->statusLabel.getText(), "RECORDING  -  0 NOTES") << start;
        w.processor->capture.arm (false);
    }
}

TEST (Status, RecordButtonFollowsTheRecorder)
{
    // The idle caption depends on where the editor runs: PLAY IN in the app, RECORD in a host.
    // While recording both say STOP.
    for (const bool app : { true, false })
    {
        Window w (app);
        w->timerCallback();
        EXPECT_EQ (w->recordButton.getButtonText(), app ? "PLAY IN" : "RECORD");
        EXPECT_EQ (w->recordButton.findColour (juce::TextButton::buttonColourId), skin::raised);

        // Armed without touching the button, so its new text and colours can only come from the
        // recorder's state on the next tick.
        w.processor->capture.arm (true);
        w->timerCallback();
        EXPECT_EQ (w->recordButton.getButtonText(), "STOP");
        EXPECT_EQ (w->recordButton.findColour (juce::TextButton::buttonColourId), skin::red);
        EXPECT_EQ (w->recordButton.findColour (juce::TextButton::textColourOffId), juce::Colours::black);
        w.processor->capture.arm (false);
    }
}

TEST (Status, AHostRestoreWhileOpenReloadsFieldsAndChart)
{
    const auto song = fourPartSong (8, 92.0, "Blue");
    Window w (false, &song);

    // The state a host saved from another instance, with its own credits and tempo.
    auto other = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // The song says Green at 120 BPM, but the settings below say otherwise. The checks expect the
    // settings for title and tempo, and the song for its 12 bars.
    other->setLoadedSong (fourPartSong (12, 120.0, "Green"), {});
    other->meta.title = "Restored";
    other->meta.composer = "Ann Lee";
    other->meta.bpm = 100.0;
    juce::MemoryBlock state;
    other->getStateInformation (state);

    // The state goes into the processor behind the open window; the tick that follows is what
    // makes the editor reload.
    w.processor->setStateInformation (state.getData(), (int) state.getSize());
    w->timerCallback();

    EXPECT_EQ (w->fieldEditors[0]->getText(), "Restored");
    EXPECT_EQ (w->fieldEditors[2]->getText(), "Ann Lee");
    EXPECT_EQ (w->tempoEditor.getText(), "100");
    EXPECT_EQ (w->shownChart.header.title, "Restored");
    EXPECT_EQ (w->shownChart.header.bars, 12);

    // The next keystroke copies the restored credits back, not stale ones.
    w->fieldEditors[1]->setText ("Band", true);
    // The text editor reports its change through the message queue, so the settings are up to date
    // only after this.
    pumpMessages();
    const auto meta = w->metaCopy();
    EXPECT_EQ (meta.title, "Restored");
    EXPECT_EQ (meta.composer, "Ann Lee");
    EXPECT_EQ (meta.forWhom, "Band");
}

} // namespace

namespace
{

TEST (Status, ATakeRedrawsItsChartOnTheTickAfterANoteIsFinished)
{
    Window w (false);
    FakePlayHead head;
    w.processor->setPlayHead (&head);
    w.processor->capture.arm (true);
    w->timerCallback();
    // With no finished note the chart carries a notice instead of music; its disappearance below
    // shows that the chart was redrawn.
    EXPECT_FALSE (w->shownChart.notice.isEmpty());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double beat = 0.0;
    // Feeds one block of 512 samples with all its messages at sample 0. The play head is set
    // before the processor runs, and the beat moves on afterwards.
    auto block = [&] (std::initializer_list<juce::MidiMessage> messages)
    {
        midi.clear();
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        head.set (beat, 120.0);
        buffer.clear();
        w.processor->processBlock (buffer, midi);
        // At 120 BPM there are two beats to the second, so a block lasts about 0.023 beats.
        beat += 512.0 / 44100.0 * 2.0;
    };

    // Both notes are held over 40 empty blocks and end at about beat 0.95. They overlap, and each
    // has to be counted by itself.
    block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });
    for (int i = 0; i < 40; ++i)
        block ({});
    block ({ juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (1, 64) });
    block ({});
    pumpMessages (50);
    ASSERT_EQ (w.processor->capture.noteCount.load(), 2);

    w->timerCallback();
    EXPECT_EQ (w->lastNoteCount, 2);
    EXPECT_TRUE (w->shownChart.notice.isEmpty()) << w->shownChart.notice;
    EXPECT_EQ (w->statusLabel.getText(), "RECORDING  -  2 NOTES");

    w.processor->capture.arm (false);
    // The play head is a local declared after the window and is destroyed first, so the processor
    // must let go of it here.
    w.processor->setPlayHead (nullptr);
}

} // namespace

TEST (Status, KeyNamesKeepTheirSigns)
{
    struct Case { const char* key; const char* shown; };
    // Only a b that follows the note letter becomes a flat sign. The B of "B major" stays a
    // letter, and a sharp keeps its plain #.
    const Case cases[] = {
        { "Ab major", "A\xe2\x99\xad MAJOR" },
        { "Bb minor", "B\xe2\x99\xad MINOR" },
        { "F# minor", "F# MINOR" },
        { "B major", "B MAJOR" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        auto chart = chartWith (120.0);
        chart.header.key = c.key;
        // An empty key keeps its place in the line, which leaves the separators on both sides of
        // it next to each other.
        EXPECT_EQ (EditorStatus::summary (chart), "BLUE IN GREEN   " + juce::String::fromUTF8 (c.shown) + "   6/8   120 BPM   24 BARS") << c.key;
    }
}
