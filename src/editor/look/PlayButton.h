#pragma once

// A text button that draws a transport glyph before its caption: "PLAY" and "CHECK" a triangle,
// "PAUSE" two bars, "STOP" a square. Any other caption draws as a plain text button; the caption alone
// decides the glyph.

#include <juce_gui_basics/juce_gui_basics.h>

namespace skin
{

class PlayButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    ~PlayButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

// The caption colour of a button as drawn: the "on" caption colour while toggled on, at half its alpha
// while the button or a parent is disabled.
juce::Colour captionColour (const juce::TextButton& button);

} // namespace skin
