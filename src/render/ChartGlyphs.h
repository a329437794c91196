#pragma once

// Staff geometry and the music glyphs of the chart pages, all vector paths sized from the staff space.
// Glyphs draw in the context's current colour unless a colour is named.

#include <juce_graphics/juce_graphics.h>

#include <limits>

namespace ChartRenderer
{

// Staff positions count half spaces up from the bottom line: 0 bottom line, 4 middle line, 8 top line.
struct Staff
{
    juce::Graphics& g;
    float x = 0.0f;       // left end of the staff lines
    float top = 0.0f;     // y of the top line
    float width = 0.0f;   // length of the staff lines
    float sp = 7.6f;      // staff space

    float y (float pos) const noexcept { return top + 4.0f * sp - pos * sp / 2.0f; }
    float bottom() const noexcept { return top + 4.0f * sp; }
    float right() const noexcept { return x + width; }
};

enum class Head
{
    filled = 0,
    open = 1,
    cross = 2,
    diamond = 3
};

void barNumber (const Staff& staff, int n);
// A boxed section name raise spaces above the staff from x, and a cue text after it; a box wider than
// room (up to the next label or the line's end) is cut to it and its name ends in an ellipsis.
void sectionLabel (const Staff& staff, float x, const juce::String& name, const juce::String& cue, float raise,
                   float room = std::numeric_limits<float>::max());
void timeSignature (const Staff& staff, float x, int num, int den);
void notehead (const Staff& staff, float x, float pos, Head kind);
void accidental_ (juce::Graphics& g, float x, float y, float s, bool sharp);
void naturalSign (juce::Graphics& g, float x, float y, float s);   // a natural of size s centred on (x, y)
// A chord symbol whose letter stands on the baseline y from x; the result is where its text ends.
float chordSymbol (juce::Graphics& g, float x, float y, float size,
                   const juce::String& root, const juce::String& quality);
// The chord symbol drawn at scale times size, standing on the baseline it has at full size.
float chordSymbol (juce::Graphics& g, float x, float y, float size, float scale,
                   const juce::String& root, const juce::String& quality);
// How wide chordSymbol draws a symbol at a size.
float chordSymbolWidth (float size, const juce::String& root, const juce::String& quality);
// The push mark (an accent in the mark colour) over a chord symbol drawn at (x, y) in a staff space s.
void pushMark (juce::Graphics& g, float x, float y, float s);
float pushMarkWidth (float s);
void bassClef (const Staff& staff, float x);

// The glyphs the page code draws inline.
void staffLines (const Staff& staff);
void barline (const Staff& staff, float x, float thickness);
void finalBarline (const Staff& staff, float right);
void openSystem (const Staff& staff, int firstBar);   // in black: the lines, the first bar's number, the opening barline
void systemEnd (const Staff& staff, bool last);       // the final barline on the chart's last system, else a heavy one
void rhythmSlash (juce::Graphics& g, float x, float low, float high, float s);   // a slash centred on x, from y low up to y high
// Ledger lines for a head at x, reaching halfWidth staff spaces to each side of it.
void ledgerLines (const Staff& staff, float x, int pos, float halfWidth = 0.95f);
void trebleClef (const Staff& staff, float x);
void percussionClef (const Staff& staff, float x);
void wholeBarRest (const Staff& staff, float barX, float barWidth);
void repeatSign (const Staff& staff, float barX, float barWidth);

} // namespace ChartRenderer
