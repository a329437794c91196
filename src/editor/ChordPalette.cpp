/*
 * Turns button presses into chord and action reports for the window. A root, accidental or quality
 * press updates the shared letter, accidental and quality, then goes through fire() to onPick; an
 * action press leaves them alone and hands its caption to onAction.
 */
#include "ChordPalette.h"

#include "EditorStyle.h"

namespace
{

// The twelve qualities wrap at six, which makes five lines. A gap follows each of the four rows,
// so the two quality lines touch.
constexpr int kLine = 32, kGap = 3, kLines = 5, kGaps = 4;

} // namespace

QuorbelEditor::Palette::Palette()
{
    const auto flat = juce::String::fromUTF8 ("♭"), sharp = juce::String::fromUTF8 ("♯");

    addRow (rootButtons, { "C", "D", "E", "F", "G", "A", "B" }, skin::violet);
    addRow (accidentalButtons, { flat, sharp }, skin::violet);
    addRow (qualityButtons, { "maj", "m", "m7", "7", "maj7", "m9", "9", "sus4", "dim", "aug", "6", "add9" }, skin::blue);
    addRow (actionButtons, { "HOLD", "PUSH", "CLEAR", "RESET BAR" }, skin::gold);

    for (auto* button : rootButtons)
        button->onClick = [this, button]
        {
            // A new root drops the accidental but keeps the quality: after F, sharp and m7,
            // pressing G reports G with m7.
            letter = button->getButtonText();
            accidental.clear();
            fire();
        };

    for (auto* button : accidentalButtons)
        button->onClick = [this, button, flat]
        {
            // The sign on the button is stored as plain "b" or "#". Pressing the same one again
            // clears it, and pressing the other replaces it.
            const juce::String wanted = button->getButtonText() == flat ? "b" : "#";
            accidental = accidental == wanted ? juce::String() : wanted;
            fire();
        };

    for (auto* button : qualityButtons)
        button->onClick = [this, button]
        {
            const auto caption = button->getButtonText();
            quality = caption == "maj" ? juce::String() : caption;
            fire();
        };

    for (auto* button : actionButtons)
        button->onClick = [this, button]
        {
            if (onAction)
                onAction (button->getButtonText());
        };
}

void QuorbelEditor::Palette::addRow (juce::OwnedArray<juce::TextButton>& row, const juce::StringArray& captions,
                                     juce::Colour colour)
{
    for (const auto& caption : captions)
    {
        auto* button = row.add (new juce::TextButton (caption));
        editorstyle::styleButton (*button, skin::raised, colour);
        addAndMakeVisible (button);
    }
}

void QuorbelEditor::Palette::fire()
{
    // A quality pressed before any root is kept silently and goes out with the first root.
    if (onPick && letter.isNotEmpty())
        onPick (letter + accidental, quality);
}

void QuorbelEditor::Palette::setButtonsEnabled (bool on)
{
    for (auto* row : { &rootButtons, &accidentalButtons, &qualityButtons, &actionButtons })
        for (auto* button : *row)
            button->setEnabled (on);
}

void QuorbelEditor::Palette::resized()
{
    const int width = getWidth();
    // At height 150 the gaps use 12, so each line gets (150 - 12) / 5 = 27; at 172 it reaches the
    // full 32.
    int left = getHeight();
    int y = 0;

    // The window gives the palette less than its five full lines (150 of 172): the lines share what the
    // gaps leave, so the actions row stays as usable as the others instead of shrinking to a sliver.
    const int line = juce::jlimit (0, kLine, (left - kGaps * kGap) / kLines);

    // Accidentals are divided by seven like the roots, so both rows have buttons of equal width.
    const std::pair<juce::OwnedArray<juce::TextButton>*, int> rows[] = {
        { &rootButtons, 7 }, { &accidentalButtons, 7 }, { &qualityButtons, 6 }, { &actionButtons, 4 }
    };

    for (const auto& [row, perLine] : rows)
    {
        const int buttonWidth = width / juce::jmax (1, perLine);
        int lineY = 0, lineHeight = 0, lineLeft = 0, x = 0;

        for (int i = 0; i < row->size(); ++i)
        {
            if (i % perLine == 0)
            {
                lineY = y;
                lineHeight = editorstyle::take (left, line);
                y += lineHeight;
                lineLeft = width;
                x = 0;
            }
            const int got = editorstyle::take (lineLeft, buttonWidth);
            (*row)[i]->setBounds (x + 1, lineY + 1, juce::jmax (0, got - 2), juce::jmax (0, lineHeight - 2));
            x += got;
        }
        y += editorstyle::take (left, kGap);
    }
}
