#pragma once

// The look-and-feel of the window and its sheets: the skin colours on JUCE's controls, rounded buttons
// and fields, label captions on buttons, and a default sans typeface that carries every character the
// window prints (JUCE draws a missing character as nothing).

#include <juce_gui_basics/juce_gui_basics.h>

namespace skin
{

// The Linux families tried for the default sans typeface, first installed wins.
inline const juce::StringArray kDefaultSansFamilies { "DejaVu Sans" };

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getPopupMenuFont() override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
};

// The text-button caption font for a button of that height (what the top bar measures its captions in).
juce::Font buttonFont (int buttonHeight);

} // namespace skin
