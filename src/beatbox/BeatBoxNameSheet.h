#pragma once

// The overlay that names a finished beat-box take, and the rules for its default name, its summary
// and the part name it gets in a song. Message thread.

#include "BeatBoxTake.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class BeatBoxNameSheet : public juce::Component
{
public:
    BeatBoxNameSheet (const juce::String& defaultName, const juce::String& songTitle, const juce::String& summary);
    ~BeatBoxNameSheet() override;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void save();

    std::function<void (const juce::String&)> onSave;
    juce::String defaultName;
    juce::Rectangle<int> card;
    juce::Label title, summary, nameCaption, hint;
    juce::TextEditor nameField;
    juce::TextButton saveButton { "SAVE" };
};

// "Take done: 4 bars, 6/8, 80 BPM · DOTTED QUARTERS."
juce::String beatBoxSummary (const BeatBoxTake& take);

// "Beat box " + the first n from 1 whose lower-case form no existing name has (case ignored).
juce::String beatBoxDefaultName (const juce::StringArray& existing);

// Tabs and line breaks become spaces, the ends are trimmed and runs of spaces become one.
juce::String tidyBeatBoxName (const juce::String& typed);

// The name, or the name + " (k)" for the first k from 2 that no part bears; case counts.
juce::String uniquePartName (const juce::String& name, const OstrelChart::Song& song);
