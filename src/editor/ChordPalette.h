#pragma once

// The chord palette: a root, an accidental and a quality build the chord a picked bar gets; HOLD, PUSH,
// CLEAR and RESET BAR act on the bar. It keeps only the chord it is building; the window stores what it
// reports as the bar's override and writes the chart again. Message thread only.

#include "QuorbelEditor.h"

class QuorbelEditor::Palette : public juce::Component
{
public:
    Palette();

    void resized() override;

    // Reports the chord built so far when it has a letter.
    void fire();

    // Every button of the four rows on or off: only pages written from chord bars take overrides.
    void setButtonsEnabled (bool on);

    std::function<void (const juce::String& root, const juce::String& quality)> onPick;
    std::function<void (const juce::String& caption)> onAction;

    juce::OwnedArray<juce::TextButton> rootButtons, accidentalButtons, qualityButtons, actionButtons;
    juce::String letter, accidental, quality;

private:
    void addRow (juce::OwnedArray<juce::TextButton>& row, const juce::StringArray& captions, juce::Colour colour);
};
