/*
 * Builds the processor under test for a chosen wrapper type and supplies its transport position: a
 * test stores one with set() or directly, and getPosition() returns it unchanged until the next
 * store.
 */
#pragma once

// Processors made the way the framework's wrappers make them, and a play head to drive them.

#include "PluginProcessor.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

inline std::unique_ptr<QuorbelProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
{
    auto made = juce::createPluginFilterOfType (wrapper);
    // The cast is unchecked, so it holds as long as the factory creates a QuorbelProcessor.
    return std::unique_ptr<QuorbelProcessor> (static_cast<QuorbelProcessor*> (made.release()));
}

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void set (double ppq, double bpm, bool playing = true)
    {
        PositionInfo info;
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        // Assumes one tempo from zero: 8 quarters at 90 BPM are 5.33 s. A bpm of 0 would divide by
        // zero.
        info.setTimeInSeconds (ppq * 60.0 / bpm);
        info.setIsPlaying (playing);
        position = info;
    }
};
