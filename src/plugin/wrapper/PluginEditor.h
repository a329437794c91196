#pragma once

// The plug-in and app window, for now: the chord chart of the current song, first page, with its
// chord overrides, rebuilt while a take grows, under a line with the note count. The full editor
// replaces it.

#include "ChartBuild.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuorbelEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    explicit QuorbelEditor (QuorbelProcessor& owner);
    ~QuorbelEditor() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    void rebuild();

    QuorbelProcessor& quorbel;
    OstrelChart::Chart chart;
    int noteCount = -1;
    juce::String shownTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorbelEditor)
};
