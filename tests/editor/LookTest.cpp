/*
 * Checks the editor's fonts and its play button by what they draw. The font tests compare font
 * properties and turn glyphs into outlines, so a character without a shape shows up. The button
 * tests render a button at a fixed size and read single pixels, whose places are worked out here
 * from the look's own font measures. The factors 0.72, 0.95 and 0.55 stand for the button's
 * drawing geometry, so a change to that layout has to be carried over here.
 */
#include "EditorTestSupport.h"
#include "PlayButton.h"
#include "Skin.h"
#include "SkinLookAndFeel.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{

// Every character the window and its sheets print beyond ASCII.
const char* const kPrinted[] = { "‹", "›", "♭", "♯", "−", "→", "·", "…", "½", "—", "×" };

// A glyph without contours, such as a space, leaves the path empty and counts as not drawn.
bool drawsSomething (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return ! outline.isEmpty();
}

TEST (Look, FontsComeFromTheLinuxFamiliesWithTheirStyleAndSpacing)
{
    struct Case { juce::Font font; juce::String family; bool bold; float kerning; float height; };
    // The last two rows expect something other than they ask for: labelFont at 11 comes out 11.5
    // high, and fontWithFallback is bold although plain is passed.
    const Case cases[] = {
        { skin::label (13.0f), "DejaVu Sans", true, 0.0f, 13.0f },
        { skin::body (16.0f), "DejaVu Sans", false, 0.0f, 16.0f },
        { theme::labelFont (11.0f), "DejaVu Sans", true, 0.04f, 11.5f },
        { theme::fontWithFallback ({ "DejaVu Sans" }, 11.5f, juce::Font::plain), "DejaVu Sans", true, 0.0f, 11.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family.toStdString());
        EXPECT_EQ (c.font.getTypefaceName(), c.family);
        EXPECT_EQ (c.font.isBold(), c.bold);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }
}

TEST (Look, NoListedFamilyGivesTheDefaultTypefaceInBold)
{
    // Family names are matched with their case, so "dejavu sans" must not find DejaVu Sans and the
    // list runs out.
    const auto font = theme::fontWithFallback ({ "No Such Family", "dejavu sans" }, 11.5f, juce::Font::plain);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (font.isBold());
}

TEST (Look, EveryFontDrawsEveryPrintedCharacter)
{
    skin::LookAndFeel look;
    // Fonts without a named family get their typeface through the default look, so it is set
    // before the two plain juce::Font entries are drawn. It is cleared at the end because look is
    // a local.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    const juce::Font fonts[] = { skin::label (13.0f), skin::body (13.0f), theme::labelFont (13.0f),
                                 juce::Font (13.0f), juce::Font (13.0f, juce::Font::bold) };

    for (const auto& font : fonts)
        for (const auto* character : kPrinted)
            EXPECT_TRUE (drawsSomething (font, juce::String::fromUTF8 (character)))
                << character << " in " << font.getTypefaceName() << (font.isBold() ? " bold" : "");

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// A play button 160 by 40 in the look, caption colour mint on a raised background.
struct Button
{
    skin::LookAndFeel look;
    skin::PlayButton button;

    explicit Button (const juce::String& caption, bool enabled = true)
    {
        button.setLookAndFeel (&look);
        button.setButtonText (caption);
        button.setColour (juce::TextButton::textColourOffId, skin::mint);
        button.setBounds (0, 0, 160, 40);
        button.setEnabled (enabled);
    }

    // The look is detached before the members go: JUCE does not allow a look to be destroyed while
    // a component still uses it.
    ~Button() { button.setLookAndFeel (nullptr); }

    // The middle of the glyph's place, from the glyph and caption geometry of the look's button font.
    juce::Point<int> glyphCentre()
    {
        const auto font = look.getTextButtonFont (button, 40);
        const float w = font.getStringWidthFloat (button.getButtonText());
        const float t = font.getAscent() / (font.getAscent() + font.getDescent()) * font.getHeight() * 0.72f;
        // Glyph (0.95 t), gap (0.55 t) and caption (w) are centred as one group in 160. With t =
        // 12 and w = 50 the group is 68 wide, x0 is 46, and the sampled x is 48.4, rounded to 48.
        const float x0 = (160.0f - (0.95f * t + 0.55f * t + w)) / 2.0f;
        return { juce::roundToInt (x0 + 0.2f * t), juce::roundToInt (20.0f) };
    }
};

TEST (Look, PlayButtonDrawsTheGlyphItsCaptionNames)
{
    struct Case { const char* caption; bool glyph; };
    const Case cases[] = { { "PLAY", true }, { "CHECK", true }, { "STOP", true }, { "LOADING…", false } };

    for (const auto& c : cases)
    {
        Button b (juce::String::fromUTF8 (c.caption));
        const auto at = b.glyphCentre();
        EXPECT_EQ (near (pixelAt (b.button, at.x, at.y), skin::mint), c.glyph) << c.caption;
    }
}

TEST (Look, PauseDrawsTwoBarsWithAGapBetween)
{
    Button b ("PAUSE");
    const auto font = b.look.getTextButtonFont (b.button, 40);
    const float t = font.getAscent() / (font.getAscent() + font.getDescent()) * font.getHeight() * 0.72f;
    const float g = 0.95f * t;
    const float x0 = (160.0f - (g + 0.55f * t + font.getStringWidthFloat ("PAUSE"))) / 2.0f;

    // The bars are under 3 pixels wide at this size: a pixel they cross is mostly mint, the gap dark.
    auto green = [&b] (float x) { return pixelAt (b.button, (int) x, 20).getGreen(); };
    // The samples at 16, 45 and 74 percent of the glyph's width fall on the left bar, the gap and
    // the right bar.
    EXPECT_GT (green (x0 + 0.16f * g), 0x80);
    EXPECT_LT (green (x0 + 0.45f * g), 0x50);
    EXPECT_GT (green (x0 + 0.74f * g), 0x80);
}

TEST (Look, DisabledPlayButtonDrawsAtHalfTheCaptionAlpha)
{
    Button on ("PLAY"), off ("PLAY", false);
    EXPECT_EQ (skin::captionColour (off.button).getAlpha(), 128);

    const auto at = off.glyphCentre();
    const auto lit = pixelAt (on.button, at.x, at.y), dim = pixelAt (off.button, at.x, at.y);
    EXPECT_LT (dim.getGreen(), lit.getGreen() - 60);
}

} // namespace
