/*
 * Paints a button whose glyph and caption are centred together as one group, over the background
 * of the current look-and-feel. Captions without a glyph go to the look's drawButtonText. The
 * skin's look takes its caption colour from captionColour too, so both routes match.
 */
#include "PlayButton.h"

namespace skin
{

PlayButton::~PlayButton() = default;

juce::Colour captionColour (const juce::TextButton& button)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    // An opaque caption goes from alpha 255 to 128; red, green and blue stay as they are.
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.5)));

    return colour;
}

void PlayButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& look = getLookAndFeel();
    const auto background = findColour (getToggleState() ? juce::TextButton::buttonOnColourId
                                                         : juce::TextButton::buttonColourId);
    look.drawButtonBackground (g, *this, background, highlighted, down);

    const auto caption = getButtonText();
    const bool play = caption == "PLAY" || caption == "CHECK";

    if (! play && caption != "PAUSE" && caption != "STOP")
    {
        look.drawButtonText (g, *this, highlighted, down);
        return;
    }

    const auto font = look.getTextButtonFont (*this, getHeight());
    const float w = font.getStringWidthFloat (caption);
    const float h = font.getHeight(), a = font.getAscent(), d = font.getDescent();
    // t is the glyph's height, scaled from the font's ascent: with ascent 11, descent 3 and height
    // 14 it is 7.92.
    const float t = a / (a + d) * h * 0.72f;
    const float glyph = 0.95f * t, gap = 0.55f * t;
    // A group wider than the button gets a negative x0 and runs over both edges, as nothing here
    // narrows it.
    const float x0 = ((float) getWidth() - (glyph + gap + w)) / 2.0f;
    // y is the text baseline and the glyph's bottom; at height 30 and t 8 the glyph spans 11 to
    // 19.
    const float y = (float) getHeight() / 2.0f + t / 2.0f;

    g.setColour (captionColour (*this));

    if (play)
    {
        juce::Path triangle;
        triangle.addTriangle (x0, y - t, x0, y, x0 + 0.9f * glyph, y - t / 2.0f);
        g.fillPath (triangle);
    }
    else if (caption == "PAUSE")
    {
        g.fillRect (juce::Rectangle<float> (x0, y - t, 0.32f * glyph, t));
        // The second bar ends at 0.9 of the glyph's width, where the triangle's tip is.
        g.fillRect (juce::Rectangle<float> (x0 + 0.58f * glyph, y - t, 0.32f * glyph, t));
    }
    else
    {
        // The square leaves 0.08 t free above and below, so it stays centred on the caption's
        // band.
        g.fillRect (juce::Rectangle<float> (x0, y - 0.92f * t, 0.84f * glyph, 0.84f * t));
    }

    g.setFont (font);
    g.drawSingleLineText (caption, juce::roundToInt (x0 + glyph + gap), juce::roundToInt (y));
}

} // namespace skin
