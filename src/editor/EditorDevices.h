#pragma once

// What the app's audio and MIDI devices let the window do: sound needs an audio output open, PLAY IN
// also a MIDI input turned on. Where one is missing the window says so, and where to choose it, instead
// of starting something that would never move.

#include <juce_audio_devices/juce_audio_devices.h>

namespace EditorDevices
{

struct Open
{
    bool output = true;      // an audio output device runs with at least one output channel
    bool midiInput = true;   // at least one MIDI input is turned on
};

// What a device manager has open.
Open of (juce::AudioDeviceManager& manager);

// Why nothing can be heard (PLAY, the audio sheet's PLAY and CHECK); empty when sound can play.
juce::String whyNoSound (const Open& open);

// Why PLAY IN cannot start: no output first, then no MIDI input; empty when it can.
juce::String whyNoPlayIn (const Open& open);

} // namespace EditorDevices
