#pragma once

// The dark look of the window and its sheets: the named colours and the two font helpers. A colour
// wanted at another alpha keeps its red, green and blue: use juce::Colour::withAlpha (juce::uint8).

#include <juce_graphics/juce_graphics.h>

namespace skin
{

inline const juce::Colour ground { 0xFF04060Bu };
inline const juce::Colour shell { 0xFF070A12u };
inline const juce::Colour panel { 0xFF0B101Bu };
inline const juce::Colour raised { 0xFF121A2Au };
inline const juce::Colour stroke { 0x387DA5DCu };
inline const juce::Colour gold { 0xFFFFD166u };
inline const juce::Colour mint { 0xFF35E0B3u };
inline const juce::Colour red { 0xFFFF5D75u };
inline const juce::Colour blue { 0xFF3478FFu };
inline const juce::Colour violet { 0xFF8B5CFFu };
inline const juce::Colour text { 0xFFF2F6FFu };
inline const juce::Colour text2 { 0xFF9EABC2u };
inline const juce::Colour text3 { 0xFF66738Au };

// The label families, first installed wins; the Linux families close the list. They carry every
// character the window prints (‹ › ♭ ♯ − → · … ½ — ×).
inline const juce::StringArray kLabelFamilies { "DIN Condensed", "Avenir Next Condensed", "Helvetica Neue", "DejaVu Sans" };
inline const juce::StringArray kBodyFamilies { "Avenir Next", "Helvetica Neue", "Arial", "DejaVu Sans" };

// The label families the look was drawn for; their letters are spread. The Linux family that closes
// the list is wider and stands in for the default typeface, so it is not.
inline constexpr int kSpreadLabelFamilies = 3;

// Bold condensed captions, letters spread by 8 % of the height in one of the spread families.
juce::Font label (float size);

// Plain running text.
juce::Font body (float size);

// True when the font is one of the installed families, not the default typeface.
bool isListedFamily (const juce::Font& font);

} // namespace skin
