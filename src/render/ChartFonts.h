#pragma once

// The fonts of the chart pages: four family lists tried first to last, the label font, and label lines
// whose flat signs are drawn as vector glyphs (not every label family carries the sign).

#include <juce_graphics/juce_graphics.h>

namespace ChartRenderer
{

// The first installed family of a list wins; the Linux families close each list.
inline const juce::StringArray kSerifFamilies { "Georgia", "Times New Roman", "Palatino",
                                                "Liberation Serif", "DejaVu Serif" };
inline const juce::StringArray kSansFamilies { "Avenir Next", "Helvetica Neue", "Arial",
                                               "Liberation Sans", "DejaVu Sans" };
inline const juce::StringArray kLabelFamilies { "DIN Condensed", "Avenir Next Condensed", "Helvetica Neue",
                                                "Roboto Condensed", "Nimbus Sans Narrow" };
inline const juce::StringArray kNumberFamilies { "DIN Alternate", "Avenir Next", "Helvetica Neue",
                                                 "Roboto", "Liberation Sans" };

// The first family of the list that is installed (exact, case-sensitive names), else the default
// typeface, at a height in page points and a juce::Font style flag set. The installed families are
// read once per process.
juce::Font chartFont (const juce::StringArray& families, float size, int style);

namespace fonts
{
    // The bold condensed label font, letters spread by 6 % of the height.
    juce::Font label (float size);
}

// One line of text, left-aligned and vertically centred in the area, in the context's colour; leaves
// the font set on the context. Each "♭" is drawn as a vector flat glyph; only a text without one is
// shortened with an ellipsis.
void labelText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                juce::Rectangle<float> area);

// Height of the capital letters: the top of the outline of "B" laid out on the baseline.
float capHeight (const juce::Font& font);

// The baseline of a line of text drawn vertically centred on centreY.
float baselineIn (const juce::Font& font, float centreY);

// The family lists in the styles the pages use them in.
inline constexpr int kChartFaces = 7;

// Loads the printable ASCII glyphs and the signs the pages use in one of those faces, once per process,
// and the glyphs of `also` (a song's own texts) on every call. The framework loads a typeface's glyphs
// on first use without a lock: call this for every face on the message thread, with every text the
// pages will print, before pages are drawn on another thread while the window paints.
void loadChartGlyphs (int face, const juce::String& also = {});

// Laid-out width of a text: the glyphs' bounding box, spaces included.
float textWidth (const juce::Font& font, const juce::String& text);

// The text broken between words into at most maxLines lines no wider than width; the last line takes
// whatever is left (the caller cuts it with an ellipsis). A word wider than width has a line of its own.
juce::StringArray wrapLines (const juce::Font& font, const juce::String& text, float width, int maxLines);

} // namespace ChartRenderer
