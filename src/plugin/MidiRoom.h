#pragma once

// MIDI added on the audio thread must never grow its buffer: an event goes in only when the room
// reserved beforehand (juce::MidiBuffer::ensureSize) still holds it.

#include <juce_audio_basics/juce_audio_basics.h>

namespace MidiRoom
{
// The bytes an event of numBytes takes in a juce::MidiBuffer: its sample position, its size, its data.
constexpr int bytesFor (int numBytes) noexcept
{
    return numBytes + (int) (sizeof (juce::int32) + sizeof (juce::uint16));
}

// Adds the event when `room` bytes hold the buffer with it and `keep` bytes to spare; false when left out.
inline bool add (juce::MidiBuffer& buffer, int room, const juce::uint8* data, int numBytes, int samplePosition,
                 int keep = 0)
{
    if (buffer.data.size() + bytesFor (numBytes) + keep > room)
        return false;
    buffer.addEvent (data, numBytes, samplePosition);
    return true;
}
} // namespace MidiRoom
