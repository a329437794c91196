/*
 * Asks the device manager what is open and turns a missing output or input into the notice to
 * show, with an empty string when nothing is missing.
 */
#include "EditorDevices.h"

namespace EditorDevices
{

namespace
{
const char* const kNoOutput = "NO AUDIO OUTPUT IS OPEN - CHOOSE ONE IN OPTIONS, AUDIO/MIDI SETTINGS";
const char* const kNoMidiInput = "NO MIDI INPUT IS ON - TURN ONE ON IN OPTIONS, AUDIO/MIDI SETTINGS";
} // namespace

Open of (juce::AudioDeviceManager& manager)
{
    Open open;
    auto* device = manager.getCurrentAudioDevice();
    // An open device can have all its output channels turned off, so the active ones are counted
    // too.
    open.output = device != nullptr && device->isOpen() && device->getActiveOutputChannels().countNumberOfSetBits() > 0;

    open.midiInput = false;
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        open.midiInput = open.midiInput || manager.isMidiInputDeviceEnabled (input.identifier);
    return open;
}

juce::String whyNoSound (const Open& open)
{
    return open.output ? juce::String() : juce::String (kNoOutput);
}

juce::String whyNoPlayIn (const Open& open)
{
    if (! open.output)
        return kNoOutput;
    return open.midiInput ? juce::String() : juce::String (kNoMidiInput);
}

} // namespace EditorDevices
