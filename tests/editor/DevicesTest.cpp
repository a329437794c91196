// The app without its devices: PLAY, and PLAY IN's GO, say what is missing and where to choose it, and
// leave the button and the song as they were.

#include "EditorDevices.h"
#include "EditorFixtures.h"

#include <gtest/gtest.h>

namespace
{

const juce::String kNoOutput = "NO AUDIO OUTPUT IS OPEN - CHOOSE ONE IN OPTIONS, AUDIO/MIDI SETTINGS";
const juce::String kNoMidiInput = "NO MIDI INPUT IS ON - TURN ONE ON IN OPTIONS, AUDIO/MIDI SETTINGS";

// The status line's summary of the song below: its title first, its tempo and length last.
bool isSummary (const juce::String& status)
{
    return status.startsWith ("NIGHT TRAIN   ") && status.endsWith ("   4/4   120 BPM   4 BARS");
}

TEST (Devices, WhatIsMissingIsSaidBeforeAnythingStarts)
{
    struct Case
    {
        EditorDevices::Open open;
        juce::String play, go;   // what PLAY and GO say; empty: they start
    };
    const Case cases[] = {
        { { true, true }, {}, {} },
        { { false, true }, kNoOutput, kNoOutput },
        { { false, false }, kNoOutput, kNoOutput },
        { { true, false }, {}, kNoMidiInput },
    };

    const auto song = fourPartSong (4, 120.0, "Night Train");
    for (const auto& c : cases)
    {
        const auto what = juce::String ((int) c.open.output) + juce::String ((int) c.open.midiInput);
        EXPECT_EQ (EditorDevices::whyNoSound (c.open), c.play) << what;
        EXPECT_EQ (EditorDevices::whyNoPlayIn (c.open), c.go) << what;

        Window w (true, &song);
        auto& p = *w.processor;
        w->devices = [open = c.open] { return open; };

        w->playButton->triggerClick();
        pumpMessages();
        EXPECT_EQ (p.player.playing.load(), c.play.isEmpty()) << what;
        EXPECT_EQ (w->playButton->getButtonText(), c.play.isEmpty() ? "PAUSE" : "PLAY") << what;
        EXPECT_EQ (w->playButton->getToggleState(), c.play.isEmpty()) << what;
        w->timerCallback();
        if (c.play.isEmpty())
            EXPECT_TRUE (isSummary (w->statusLabel.getText())) << what << " " << w->statusLabel.getText();
        else
            EXPECT_EQ (w->statusLabel.getText(), c.play) << what;
        if (p.player.playing.load())
            w->togglePlay();

        w.time.advance (4000);
        w->playInChosen (1, "100", PlayInSynth::keys, 0);
        EXPECT_EQ (p.capture.armed.load(), c.go.isEmpty()) << what;
        EXPECT_EQ (p.synth.clickOn.load(), c.go.isEmpty()) << what;
        if (c.go.isEmpty())
            continue;

        // The song stays, and its summary comes back once the notice is over.
        w->timerCallback();
        EXPECT_EQ (w->statusLabel.getText(), c.go) << what;
        EXPECT_EQ (w->recordButton.getButtonText(), "PLAY IN") << what;
        EXPECT_EQ (p.currentSong().tracks.size(), 4) << what;
        w.time.advance (3500);
        w->timerCallback();
        EXPECT_TRUE (isSummary (w->statusLabel.getText())) << what << " " << w->statusLabel.getText();
    }
}

TEST (Devices, AManagerWithNothingOpenHasNoOutputAndNoMidiInput)
{
    juce::AudioDeviceManager manager;
    const auto open = EditorDevices::of (manager);
    EXPECT_FALSE (open.output);
    EXPECT_FALSE (open.midiInput);
}

TEST (Devices, ThePlugInAsksNothing)
{
    const auto song = fourPartSong (2, 120.0);
    Window w (false, &song);
    EXPECT_FALSE ((bool) w->devices);
    EXPECT_TRUE (w->devicesNow().output);
    EXPECT_TRUE (w->devicesNow().midiInput);
}

} // namespace
