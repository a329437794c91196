// The chord symbols over a line of any chart kind, fitted so that none runs into the next.

#include "ChartPages.h"

namespace ChartRenderer
{

namespace
{

// The room between two symbols of a row, and between a symbol and the push mark that follows it, in
// units of the symbols' size.
constexpr float kChordGap = 0.8f;
constexpr float kPushGap = 0.2f;

} // namespace

std::vector<SymbolFit> fitChordRow (const std::vector<RowChord>& row, float size, float start, float limit, bool pushAfter)
{
    std::vector<SymbolWant> wants;
    wants.reserve (row.size());

    for (const auto& chord : row)
    {
        float width = chordSymbolWidth (size, chord.root, chord.quality);

        if (pushAfter && chord.push)
            width += kPushGap * size + pushMarkWidth (size);

        wants.push_back ({ chord.anchor, width });
    }

    return fitSymbols (wants, kChordGap * size, start, limit);
}

void drawChordRow (juce::Graphics& g, const std::vector<RowChord>& row, const std::vector<SymbolFit>& fits, float size,
                   bool pushAfter)
{
    for (size_t i = 0; i < row.size() && i < fits.size(); ++i)
    {
        const auto& chord = row[i];
        const auto& fit = fits[i];
        const float end = chordSymbol (g, fit.x, chord.y, size, fit.scale, chord.root, chord.quality);

        if (! chord.push)
            continue;

        if (pushAfter)
            pushMark (g, end + kPushGap * size * fit.scale, chord.y + 1.25f * size, size * fit.scale);
        else
            pushMark (g, fit.x, chord.y, size);
    }
}

} // namespace ChartRenderer
