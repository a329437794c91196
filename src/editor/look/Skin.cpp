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
    return isListedFamily (font) ? font.withExtraKerningFactor (0.08f) : font;
}

juce::Font body (float size)
{
    return ChartRenderer::chartFont (kBodyFamilies, size, juce::Font::plain);
}

} // namespace skin
