/*
 * Builds the skin's fonts from its family lists and lets the family that was found decide whether
 * letters are spread.
 */
#include "Skin.h"

#include "ChartFonts.h"

namespace skin
{

bool isListedFamily (const juce::Font& font)
{
    return font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName();
}

juce::Font label (float size)
{
    const auto font = ChartRenderer::chartFont (kLabelFamilies, size, juce::Font::bold);
    const int index = kLabelFamilies.indexOf (font.getTypefaceName());
    // Indexes 0 to 2 are spread; 3, and -1 for a name outside the list, are not.
    return index >= 0 && index < kSpreadLabelFamilies ? font.withExtraKerningFactor (0.08f) : font;
}

juce::Font body (float size)
{
    return ChartRenderer::chartFont (kBodyFamilies, size, juce::Font::plain);
}

} // namespace skin
