#pragma once

// The palette and label font the bar rhythm editor draws with.

#include <juce_graphics/juce_graphics.h>

namespace theme
{

inline const juce::Colour appBackground { 0xFF04060Bu };
inline const juce::Colour panelBase { 0xFF0B101Bu };
inline const juce::Colour panelRaised { 0xFF121A2Au };
inline const juce::Colour panelStroke { 0x387DA5DCu };
inline const juce::Colour strongStroke { 0x6B78C3FFu };
inline const juce::Colour cyan { 0xFF39D8FFu };
inline const juce::Colour violetBright { 0xFFA584FFu };
inline const juce::Colour textActive { 0xFFF2F6FFu };
inline const juce::Colour textSecondary { 0xFF9EABC2u };
inline const juce::Colour textMuted { 0xFF66738Au };
inline const juce::Colour record { 0xFFFF5D75u };
inline const juce::Colour gold { 0xFFFFD166u };

inline const juce::StringArray kLabelFamilies { "DIN Alternate", "Avenir Next", "Helvetica Neue", "DejaVu Sans" };

// The first installed family of the list at that size, in bold (the style flags are ignored: the rhythm
// editor's labels are always bold); the default typeface in bold when none is installed.
juce::Font fontWithFallback (const juce::StringArray& families, float size, int styleFlags);

// Bold label half a point larger than asked, letters spread by 4 % of the height.
juce::Font labelFont (float size);

} // namespace theme
