/*
 * Puts the skin on JUCE's controls. The constructor fills the colour table, and the draw methods
 * look colours up through the component being drawn, so a colour set on one control wins over the
 * table; button outlines are the exception and use stroke directly. Button captions take their
 * font from buttonFont and their colour from captionColour, which PlayButton shares. The combo
 * box's arrow and caption are placed by separate methods whose margins must agree.
 */
#include "SkinLookAndFeel.h"

#include "ChartFonts.h"
#include "PlayButton.h"
#include "Skin.h"

namespace skin
{

namespace
{
constexpr float kCorner = 6.0f;
// A squeezed button narrows its caption this far before cutting it short.
constexpr float kMinimumSqueeze = 0.7f;
} // namespace

// The caption is 0.6 of the button's height, capped at 14: a height of 20 gives 12, and a height
// of 30 would give 18 but gets 14.
juce::Font buttonFont (int buttonHeight)
{
    return label (juce::jmin (14.0f, (float) buttonHeight * 0.6f));
}

// The scheme takes its nine colours by position, so their order matters. The base class sets its
// defaults from them first, and the setColour calls below then replace single entries.
LookAndFeel::LookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::ColourScheme {
        panel, shell, ground, stroke, text2, raised, text, gold.withAlpha ((juce::uint8) 0x47), text })
{
    // Only the family name of this font is used, so its size does not matter.
    const auto sans = ChartRenderer::chartFont (kDefaultSansFamilies, 12.0f, juce::Font::plain);
    // When no listed family is installed, the name is JUCE's placeholder for its default, and
    // JUCE's own choice is left in place.
    if (isListedFamily (sans))
        setDefaultSansSerifTypefaceName (sans.getTypefaceName());

    setColour (juce::ResizableWindow::backgroundColourId, ground);
    setColour (juce::TextButton::buttonColourId, raised);
    setColour (juce::TextButton::buttonOnColourId, raised);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, text);
    setColour (juce::Label::textColourId, text2);
    setColour (juce::TextEditor::backgroundColourId, ground);
    setColour (juce::TextEditor::outlineColourId, stroke);
    setColour (juce::TextEditor::focusedOutlineColourId, gold.withAlpha ((juce::uint8) 0x99));
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::highlightColourId, blue.withAlpha ((juce::uint8) 0x66));
    setColour (juce::CaretComponent::caretColourId, gold);
    setColour (juce::ComboBox::backgroundColourId, ground);
    setColour (juce::ComboBox::outlineColourId, stroke);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::arrowColourId, text2);
    setColour (juce::PopupMenu::backgroundColourId, raised);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::headerTextColourId, gold);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, blue.withAlpha ((juce::uint8) 0x47));
    setColour (juce::PopupMenu::highlightedTextColourId, text);
    setColour (juce::TooltipWindow::backgroundColourId, raised);
    setColour (juce::TooltipWindow::textColourId, text);
    setColour (juce::TooltipWindow::outlineColourId, stroke);
    setColour (juce::AlertWindow::backgroundColourId, panel);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, stroke);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                        bool highlighted, bool down)
{
    // Half a pixel in, the 1 px outline covers whole pixels and stays inside the bounds: on a
    // button 80 wide it runs from 0.5 to 79.5.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    auto fill = background;

    // Disabled wins over pressed, and pressed over hovered. The toggle state is already in the
    // background colour passed in.
    if (! button.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);
    else if (down)
        fill = fill.brighter (0.2f);
    else if (highlighted)
        fill = fill.brighter (0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, kCorner);
    g.setColour (stroke);
    g.drawRoundedRectangle (area, kCorner, 1.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (captionColour (button));
    // One line only: a button 80 wide leaves 72 for the caption, so text up to about 102 wide
    // still fits at the 0.7 squeeze.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (4, 2),
                      juce::Justification::centred, 1, kMinimumSqueeze);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return buttonFont (buttonHeight);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat().reduced (0.5f), kCorner);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled field shows its background alone.
    if (! editor.isEnabled())
        return;

    // Focus in a child of the editor counts as well. A read-only editor keeps the plain outline
    // even when focused, as nothing can be typed there.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (juce::Rectangle<int> (width, height).toFloat().reduced (0.5f), kCorner, 1.0f);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    const auto area = juce::Rectangle<int> (width, height).toFloat().reduced (0.5f);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (area, kCorner);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, kCorner, 1.0f);

    // The arrow ignores the button rectangle JUCE passes and sits 16 px from the right edge: in a
    // box 120 wide it spans 100 to 108.
    const float cx = (float) width - 16.0f, cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 4.0f, cy - 2.0f);
    arrow.lineTo (cx, cy + 2.0f);
    arrow.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.5f));
    g.strokePath (arrow, juce::PathStrokeType (1.6f));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return label (14.0f);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& caption)
{
    // The caption ends 26 px before the right edge, at 94 in a box 120 wide, which keeps it clear
    // of the arrow starting at 100. Move one and the other must follow.
    caption.setBounds (6, 1, box.getWidth() - 32, box.getHeight() - 2);
    caption.setFont (getComboBoxFont (box));
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    // JUCE derives the height of menu rows from this font unless a standard height is set, so a
    // larger size also makes menus taller.
    return body (16.0f);
}

juce::Font LookAndFeel::getAlertWindowTitleFont()
{
    return label (18.0f);
}

juce::Font LookAndFeel::getAlertWindowMessageFont()
{
    return body (15.0f);
}

juce::Font LookAndFeel::getAlertWindowFont()
{
    // JUCE draws the names of an alert's text fields and combo boxes in this font, one point below
    // the message.
    return body (14.0f);
}

} // namespace skin
