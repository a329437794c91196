/*
 * Picks the rhythm editor's bold fonts from a family list through chartFont.
 */
#include "Theme.h"

#include "ChartFonts.h"

namespace theme
{

juce::Font fontWithFallback (const juce::StringArray& families, float size, int)
{
    return ChartRenderer::chartFont (families, size, juce::Font::bold);
}

juce::Font labelFont (float size)
{
    // Asked for 12, this gives 12.5 with 0.5 added between letters.
    return fontWithFallback (kLabelFamilies, size + 0.5f, juce::Font::bold).withExtraKerningFactor (0.04f);
}

} // namespace theme
