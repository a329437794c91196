// The window's 166 ms tick: a due library save, the record button, the chart while a take grows, a host's
// restore, and the status line.

#include "QuorbelEditor.h"

#include "EditorStatus.h"
#include "Skin.h"
#include "XEventQueue.h"

namespace
{
constexpr juce::uint32 kNoticeMs = 3500;
} // namespace

void QuorbelEditor::notify (const juce::String& text)
{
    notifyText = text;
    notifyUntil = editorclock::after (clock(), kNoticeMs);
    statusLabel.setText (text, juce::dontSendNotification);
}

void QuorbelEditor::timerCallback()
{
    // Keys that came in while the last rebuild and its repaint ran are handled within a tick, from a
    // call of their own rather than inside this one.
    if (xqueue::eventsWaiting())
        juce::MessageManager::callAsync (xqueue::handleWaitingEvents);

    if (songs != nullptr)
        songs->tick();

    const bool armed = processorRef.capture.armed.load();
    const bool app = processorRef.isApp();
    const juce::String caption = armed ? "STOP" : app ? "PLAY IN" : "RECORD";
    if (recordButton.getButtonText() != caption)
    {
        recordButton.setButtonText (caption);
        recordButton.setColour (juce::TextButton::buttonColourId, armed ? skin::red : skin::raised);
        recordButton.setColour (juce::TextButton::textColourOffId, armed ? juce::Colours::black : skin::red);
    }

    if (armed)
    {
        const int count = processorRef.capture.noteCount.load();
        if (count != lastNoteCount)
        {
            lastNoteCount = count;
            rebuild();
        }
    }

    // A host's restore tells no one: the fields would stay stale and the next keystroke would copy them
    // over the restored credits.
    if (const int restores = processorRef.restores.load(); restores != seenRestores)
    {
        seenRestores = restores;
        loadFields();
        songChanged();
        rebuild();
    }

    const auto& synth = processorRef.synth;
    EditorStatus::Inputs in;
    in.notice = notifyText;
    in.noticeShowing = notifyText.isNotEmpty() && ! editorclock::reached (clock(), notifyUntil);
    in.armed = armed;
    in.app = app;
    in.clickOn = synth.clickOn.load();
    in.beat = synth.beatNow.load();
    in.instrument = synth.instrument.load();
    in.clickBpm = synth.clickBpm.load();
    in.beatsPerBar = synth.beatsPerBar.load();
    in.noteCount = processorRef.capture.noteCount.load();
    in.hostSeen = processorRef.hostSeen.load();
    in.hostPlaying = processorRef.hostPlaying.load();
    if (const auto work = songs != nullptr ? songs->working() : juce::String(); work.isNotEmpty() && ! in.noticeShowing)
    {
        statusLabel.setText (work, juce::dontSendNotification);
        return;
    }
    if (beatBoxRun != nullptr && beatBoxNameSheet == nullptr && ! in.noticeShowing)
    {
        statusLabel.setText (beatBoxStatus(), juce::dontSendNotification);
        return;
    }
    statusLabel.setText (EditorStatus::text (in, shownChart), juce::dontSendNotification);
}
