#pragma once

// How the window and its panels colour their buttons and labels.

#include "Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorstyle
{

inline void styleButton (juce::TextButton& button, juce::Colour background, juce::Colour caption)
{
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::textColourOffId, caption);
}

// A button whose on state is set in code: its accent at the given alpha when on, the bright text then.
inline void styleToggle (juce::TextButton& button, juce::Colour caption, juce::Colour background = skin::raised,
                         juce::uint8 onAlpha = 0x47, juce::Colour onText = skin::text)
{
    styleButton (button, background, caption);
    button.setColour (juce::TextButton::buttonOnColourId, caption.withAlpha (onAlpha));
    button.setColour (juce::TextButton::textColourOnId, onText);
}

inline void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour,
                        juce::Justification justification = juce::Justification::centredLeft)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
}

// Takes up to `wanted` from what is left, never below 0.
inline int take (int& left, int wanted)
{
    const int got = juce::jlimit (0, juce::jmax (0, left), wanted);
    left -= got;
    return got;
}
} // namespace editorstyle
