#pragma once

// Rhythm notation: meters and beat groups, the bar map of a song.
// Inside a bar time is counted in ticks, 24 to the quarter note (an eighth is 12, an eighth-note
// triplet 8, a whole note 96); outside it beats are quarter notes as doubles.

#include "ChartTheory.h"

#include <vector>

namespace OstrelChart
{

// A meter from a bar on.
struct MeterChange
{
    int bar = 1;
    int num = 4;
    int den = 4;
};

// The longest song the engine writes, in bars: over five hours of 4/4 at 120 BPM. Anything beyond it
// (a stray note at beat 10^9, a meter change a million bars in) is ignored, so no loop over bars can
// run away.
constexpr int kMaxBars = 10000;

namespace Rhythm
{

constexpr int kTicksPerQuarter = 24;

struct BeatGroup
{
    int start = 0;
    int length = 0;
};

struct Meter
{
    double beats = 4.0;                // quarter notes per bar, always ticks / 24
    int ticks = 96;                    // ticks per bar, the sum of the group lengths
    juce::Array<BeatGroup> groups;
    bool compound = false;             // counts in dotted quarters (6/8, 9/8, 12/8 ...)
    int split = 48;                    // the half-bar point that notes and rests must show, 0 for none
    bool simple = true;                // not compound
};

// True for a time signature the system can write: numerator 1-32 over 1, 2, 4, 8, 16 or 32.
bool isUsableMeter (int num, int den) noexcept;

// The meter of a time signature. A num or den of 0 or less counts as 4; any other unusable time
// signature gives 4/4.
Meter meterFor (int num, int den);

// The meter with the one dotted group of an odd eighth-note meter moved to where the bar's notes
// start. Onsets are tick positions inside the bar.
Meter groupedBy (const Meter& meter, const juce::Array<int>& onsets);

// Reads "7/8" or " 7 / 8 "; leaves num and den untouched when the text is no usable meter.
bool parseMeter (const juce::String& text, int& num, int& den);

// A song's meter segments with each bar's number, start beat and meter.
struct BarMap
{
    struct Seg
    {
        int firstBar = 1;
        double startBeat = 0.0;
        int num = 4;
        int den = 4;
        Meter meter;
    };

    juce::Array<Seg> segs;

    BarMap();
    explicit BarMap (const juce::Array<MeterChange>& changes);

    const Seg& segOf (int bar) const;
    double startOf (int bar) const;
    int barOf (double beat) const;

    // The bar of a song-wide tick (beat x 24) with no tolerance, and the tick inside that bar.
    int barOfTick (int tick, int* tickInBar = nullptr) const;
    static int startTickOf (const Seg&);
};

} // namespace Rhythm

// The bar map of a song: bar 1 in the song's time signature, the song's own meter changes moved onto
// bar lines, then the meters typed into the chart settings.
Rhythm::BarMap barsOf (const Song& song, const Meta& meta);

} // namespace OstrelChart
