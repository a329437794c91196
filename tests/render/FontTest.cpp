/*
 * Checks how the chart pages choose fonts, draw label text with flat signs and wrap text into
 * lines. Font choice is judged by the typeface name that comes back and by glyph outlines. The
 * label tests draw on a small image with sketch and measure the ink with inkBounds at the same
 * scale, taking their expected sizes from the measured letter B and not from fixed pixels. The
 * tests of family names depend on the fonts installed on the machine.
 */
#include "TestPages.h"

#include <gtest/gtest.h>

using namespace ChartRenderer;
using TestPages::inkBounds;
using TestPages::sketch;

namespace
{

// The baseline lies on y 0, so ink above it has negative y. A glyph without ink gives empty
// bounds.
juce::Rectangle<float> outlineOf (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    juce::Path path;
    arrangement.createPath (path);
    return path.getBounds();
}

// JUCE draws a character the font lacks as the font's missing-glyph shape (or as nothing), the same
// for every missing character; a private-use character of the last plane stands for one.
bool carries (const juce::Font& font, juce::juce_wchar c)
{
    // Only bounds are compared, and exactly, which works because both outlines have the same font
    // and origin. A blank glyph such as a space counts as not carried.
    const auto glyph = outlineOf (font, c);
    return ! glyph.isEmpty() && glyph != outlineOf (font, 0x10fffd);
}

const juce::juce_wchar kMiddleDot = 0xb7, kEllipsis = 0x2026, kFlat = 0x266d;

juce::String flat() { return OstrelChart::flatSign(); }

} // namespace

TEST (ChartFonts, EachListResolvesToItsInstalledLinuxFamily)
{
    const struct
    {
        const juce::StringArray& families;
        const char* expected;
    } cases[] = { { kSerifFamilies, "Liberation Serif" }, { kSansFamilies, "Liberation Sans" },
                  { kLabelFamilies, "Roboto Condensed" }, { kNumberFamilies, "Roboto" } };

    for (const auto& c : cases)
    {
        const auto font = chartFont (c.families, 13.5f, juce::Font::bold);
        EXPECT_EQ (font.getTypefaceName(), c.expected);
        EXPECT_FLOAT_EQ (font.getHeight(), 13.5f);
        EXPECT_TRUE (font.isBold());
    }

    // The label font adds letter spacing of 0.06 of its height, about 0.52 points at 8.6.
    const auto label = fonts::label (8.6f);
    EXPECT_EQ (label.getTypefaceName(), "Roboto Condensed");
    EXPECT_TRUE (label.isBold());
    EXPECT_FLOAT_EQ (label.getExtraKerningFactor(), 0.06f);
}

// Names match by exact case: the lower-case spelling of Liberation Serif must not find the family
// the test above expects to be installed. Without a match the size and style asked for still
// apply.
TEST (ChartFonts, UnknownOrMiscasedFamiliesFallBackToTheDefaultTypeface)
{
    const auto font = chartFont ({ "No Such Family", "liberation serif", "ROBOTO" }, 12.0f, juce::Font::italic);
    EXPECT_EQ (font.getTypefaceName(), juce::Font (12.0f, juce::Font::italic).getTypefaceName());
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_TRUE (font.isItalic());

    // The fallback still draws text.
    const auto image = sketch (60, 20, 2, [&] (juce::Graphics& g)
    {
        g.setFont (font);
        g.drawText ("Text", juce::Rectangle<float> (0, 0, 60, 20), juce::Justification::centredLeft, false);
    });
    EXPECT_FALSE (inkBounds (image, 2, { 0, 0, 60, 20 }).isEmpty());
}

// The assertion comes first because a check that found every sign everywhere would make the loop
// meaningless. The loop leaves out the flat, which the labelText tests size by the capitals.
TEST (ChartFonts, FamiliesCarryTheSignsThePagesPrint)
{
    // The check itself: the condensed fallback family is known to lack the flat sign.
    ASSERT_FALSE (carries (juce::Font ("Nimbus Sans Narrow", 20.0f, juce::Font::bold), kFlat));

    for (const auto* families : { &kSerifFamilies, &kSansFamilies, &kLabelFamilies, &kNumberFamilies })
        for (const int style : { juce::Font::plain, juce::Font::bold, juce::Font::italic })
            for (const auto c : { kMiddleDot, kEllipsis })
                EXPECT_TRUE (carries (chartFont (*families, 20.0f, style), c))
                    << families->joinIntoString (",") << " style " << style << " char " << (int) c;
}

// With a cap height of 31 points the flat's size is 31 / 1.55 = 20, so its top stands 37.8 above
// the baseline and 6.8 above the B. The B has no descender, so its lowest ink serves as the
// baseline.
TEST (LabelText, FlatSitsOnTheBaselineAndRisesFromTheCapHeightOfB)
{
    const auto font = fonts::label (60.0f);
    const juce::Rectangle<float> area (5, 5, 300, 80);
    const float scale = 2.0f;
    const auto image = sketch (320, 90, scale, [&] (juce::Graphics& g) { labelText (g, font, "B" + flat(), area); });

    // Text starts at the area's left edge, so one advance of B parts the letter's ink from the
    // sign's.
    const float advance = textWidth (font, "B");
    const auto letter = inkBounds (image, scale, area.withWidth (advance));
    const auto sign = inkBounds (image, scale, area.withTrimmedLeft (advance));
    ASSERT_FALSE (letter.isEmpty());
    ASSERT_FALSE (sign.isEmpty());

    // The flat's size is the cap height / 1.55; its stem rises 1.89 sizes above the baseline.
    const float cap = letter.getHeight();
    const float size = cap / 1.55f;
    EXPECT_NEAR (sign.getBottom(), letter.getBottom(), 1.0f);
    EXPECT_NEAR (sign.getY(), letter.getBottom() - 1.89f * size, 1.5f);
    EXPECT_GT (sign.getX(), letter.getRight());
}

TEST (LabelText, EachFlatAdvancesByItsSize)
{
    const auto font = fonts::label (60.0f);
    const juce::Rectangle<float> area (5, 5, 300, 80);
    const auto one = sketch (320, 90, 1, [&] (juce::Graphics& g) { labelText (g, font, flat(), area); });
    const auto two = sketch (320, 90, 1, [&] (juce::Graphics& g) { labelText (g, font, flat() + flat(), area); });

    const auto first = inkBounds (one, 1, area);
    const auto both = inkBounds (two, 1, area);
    ASSERT_FALSE (first.isEmpty());

    // The second glyph is the first moved right by one size; the size comes from the outline of "B".
    juce::GlyphArrangement b;
    b.addLineOfText (font, "B", 0, 0);
    juce::Path outline;
    b.createPath (outline);
    // The top of the B is minus the cap height, hence the sign change: a top at -31 gives a size
    // of 20.
    const float size = -outline.getBounds().getY() / 1.55f;

    EXPECT_NEAR (both.getX(), first.getX(), 0.5f);
    EXPECT_NEAR (both.getRight(), first.getRight() + size, 1.0f);
    EXPECT_NEAR (both.getHeight(), first.getHeight(), 0.5f);
}

// A text holding a flat is drawn at full length past its area, so callers must give it enough
// room. Here the area ends at x 110: the plain text stops there, while the one with a flat runs
// beyond 210.
TEST (LabelText, OnlyATextWithoutFlatsIsShortenedToItsArea)
{
    const auto font = chartFont (kSansFamilies, 12.0f, juce::Font::plain);
    const juce::Rectangle<float> area (10, 5, 100, 16);
    const juce::String longText ("A LONG LINE OF TEXT THAT DOES NOT FIT IN ITS AREA");

    const auto cut = sketch (400, 30, 2, [&] (juce::Graphics& g) { labelText (g, font, longText, area); });
    const auto full = sketch (400, 30, 2, [&] (juce::Graphics& g) { labelText (g, font, longText + flat(), area); });

    EXPECT_LE (inkBounds (cut, 2, { 0, 0, 400, 30 }).getRight(), area.getRight() + 1.0f);
    EXPECT_GT (inkBounds (full, 2, { 0, 0, 400, 30 }).getRight(), area.getRight() + 100.0f);

    const auto nothing = sketch (400, 30, 2, [&] (juce::Graphics& g) { labelText (g, font, {}, area); });
    EXPECT_TRUE (inkBounds (nothing, 2, { 0, 0, 400, 30 }).isEmpty());
}

TEST (LabelText, SubtitleOfAHornLabelDrawsLetterFlatAndRestOnOneBaseline)
{
    const auto font = fonts::label (30.0f);
    const juce::Rectangle<float> area (5, 5, 500, 40);
    const auto withFlat = sketch (520, 50, 2, [&] (juce::Graphics& g) { labelText (g, font, "B" + flat() + " INSTRUMENTS", area); });
    const auto plain = sketch (520, 50, 2, [&] (juce::Graphics& g) { labelText (g, font, "B INSTRUMENTS", area); });

    const auto a = inkBounds (withFlat, 2, area);
    const auto b = inkBounds (plain, 2, area);
    EXPECT_NEAR (a.getBottom(), b.getBottom(), 0.5f);      // same baseline
    EXPECT_GT (a.getRight(), b.getRight() + 5.0f);          // the flat takes room between B and the rest
    EXPECT_LT (a.getY(), b.getY());                         // and rises above the capitals
}

// Words fill a line while they fit, but the last line allowed takes all that remain, however wide:
// five words in two lines with room for two words give two and then three. A run of spaces counts
// as one break.
TEST (WrapLines, BreaksBetweenWordsIntoAtMostTheLinesAsked)
{
    const auto font = chartFont (kSerifFamilies, 10.0f, juce::Font::plain);
    // Half a point of slack keeps rounding from pushing the second word down.
    const float twoWords = textWidth (font, "aaa bbb") + 0.5f;

    const struct
    {
        const char* text;
        float width;
        int lines;
        const char* expected;   // lines joined by "|"
    } cases[] = {
        { "aaa bbb ccc", twoWords, 2, "aaa bbb|ccc" },
        { "aaa bbb ccc ddd eee", twoWords, 2, "aaa bbb|ccc ddd eee" },   // the last line takes the rest
        { "aaa bbb ccc", twoWords, 1, "aaa bbb ccc" },
        { "aaa  bbb ccc", 1.0f, 3, "aaa|bbb|ccc" },                     // words wider than the line stand alone
        { "aaa bbb", 500.0f, 2, "aaa bbb" },
        { "", 100.0f, 2, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (wrapLines (font, c.text, c.width, c.lines).joinIntoString ("|"), c.expected) << c.text;
}
