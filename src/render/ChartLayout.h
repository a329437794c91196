#pragma once

// How much of a written chart goes on one page: page counts, lines per page, the packing of the staff
// kinds' bars into systems and the spacing of the onsets inside one bar. Pure functions of the chart
// and the page rectangle, in page points.

#include "ChartBuild.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace ChartRenderer
{

// One line of bars of a staff kind.
struct System
{
    int first = 0;               // index of the line's first bar (bar number - 1 in the score)
    int count = 0;               // bars on the line, 1 to 6
    juce::Array<float> widths;   // drawn width of each bar; they add up to the line width
};

struct Slot
{
    double beat = 0.0;   // onset in beats from the bar start, on the 1/96 grid
    float lead = 0.0f;   // room before the onset (accidentals, ghost brackets, grace notes)
    float width = 0.0f;  // room the onset takes up to the next one
    float x = 0.0f;      // position of the onset from the bar's left edge
};

// The horizontal layout of one bar's onsets, in units of the staff space it was made for.
struct SlotLayout
{
    juce::Array<Slot> slots;
    float total = 0.0f;
    float start = 0.0f;  // room the layout gives before the first onset
    float clear = 0.0f;  // room drawn before the first onset however the bar is squeezed
};

// The common view of one written note or drum hit, so that one spacing rule and one voice drawing
// serve both.
struct GlyphItem
{
    double beat = 0.0;
    int value = 4;
    int dots = 0;
    bool rest = false;
    bool barRest = false;
    int beam = -1;
    int staffPos = 4;
    bool xHead = false;
    bool accent = false;
    bool ghost = false;
    bool tieToNext = false;
    bool tiedFromPrev = false;
    juce::String accidental;
    int pitch = -1;
    bool feet = false;
    int tuplet = 0;
    int tupletIndex = -1;
    bool grace = false;
};

// Page margins and the staff kinds' bar spacing, in points.
constexpr float kMargin = 40.0f;
constexpr float kLineIndent = 26.0f;       // the line area starts this far right of the margin
constexpr float kStaffSpace = 7.6f;
constexpr float kScoreStaffSpace = 7.0f;
constexpr float kMeterLead = 22.0f;        // room for a time signature before a bar's notes
constexpr float kRoadMapRow = 20.0f;       // one row of the road map's table
constexpr int kBarsPerTextLine = 4;        // bars on a line of the chord, Nashville and chop charts
constexpr int kMaxSlashes = 32;            // the largest numerator a meter can have

// A chord symbol over a bass or melody bar sits 0.95 staff spaces above the staff unless the notes
// under it (heads, accidentals, ledger lines, ties, stems up and their beams and tuplet brackets) reach
// higher: then it is raised so that its lowest ink stays half a space clear of theirs. The lift is in
// staff spaces; the chart's systems grow by the most any bar with a symbol needs, or any bar without
// one whose notes reach higher than the room kept above the staff (chordSymbolsLift).
constexpr float kChordSymbolSpaces = 0.95f;
constexpr float kRoomAboveStaff = 32.0f;   // points from a bass or melody system's top to its staff
float chordSymbolLift (const OstrelChart::NoteBar& bar);
float chordSymbolsLift (const OstrelChart::Chart& chart);

// How many staff spaces the notes of a staff's bars reach, half a space clear, beyond the room of
// roomSpaces kept above it; 0 when they stay within it. A score's staff moves down by as much.
float notesRiseAbove (const juce::Array<OstrelChart::NoteBar>& bars, float roomSpaces);

// A row of symbols over a line (the chord symbols of a chart line or a system): each wants to start at
// its anchor and is width wide at full size.
struct SymbolWant
{
    float anchor = 0.0f;
    float width = 0.0f;
};

// Where a symbol of a row stands, at which fraction of its size, and how wide it is drawn.
struct SymbolFit
{
    float x = 0.0f;
    float scale = 1.0f;
    float width = 0.0f;
};

// Symbols shrink no further than this to fit before the next one; past it the next one moves right.
constexpr float kMinSymbolScale = 0.7f;

// Fits a row of symbols, in order, so that each ends at least gap before the next and the last at limit:
// a symbol stands at its anchor and shrinks (to kMinSymbolScale) to end a gap before the next one's
// anchor; if that is not enough, the next moves right. A row that then runs past limit moves back, and
// shrinks alike to fit between start and limit only when even that is not enough. No two overlap.
std::vector<SymbolFit> fitSymbols (const std::vector<SymbolWant>& row, float gap, float start, float limit);

// Height left for systems: page height less the header block, the footer and the gaps.
float usableHeight (juce::Rectangle<float> page);

// The vertical step from one line to the next (one table row for the road map). The chop chart's
// systems each have a height of their own (ChartChopLayout): this is its tallest line's.
float systemHeight (const OstrelChart::Chart& chart);

// Lines (table rows less the heading for the road map) that one page holds; for the chop chart, the
// fewest that a page holds.
int linesPerPage (const OstrelChart::Chart& chart, juce::Rectangle<float> page);

// Lines the whole chart needs: sections for the road map, lines of bars for the other kinds.
int lineCount (const OstrelChart::Chart& chart, juce::Rectangle<float> page);

// Beats of a bar that carries none: 4 x num / den of the header, at least 1.
double defaultBeats (const OstrelChart::Header& header);

// A bar's own beats, or the fallback when it carries none.
inline double barBeats (double beats, double fallback) noexcept
{
    return beats > 0.0 ? beats : fallback;
}

// The chart's length in bars as the chop chart and the score count it, bounded by the engine's limit.
int headerBars (const OstrelChart::Header& header);

// True when the chart's bar 1 is a pickup: its meter differs from the header's, which bar 2 begins. The
// opening time signature shows the header's meter, so neither bar 1's nor bar 2's is written again.
bool opensWithPickup (const OstrelChart::Chart& chart);

// The meter of one bar of the music director's score.
struct ScoreMeter
{
    int num = 4, den = 4;
    double beats = 4.0;                                   // 4 x num / den, at least 0.25
    const OstrelChart::MeterChange* change = nullptr;     // the change written at the bar (after bar 1)
};

// The meters of the score's bars 1 to max(1, header bars): the last of the chart's meter changes at or
// before each bar, else the header's meter (4 for a part that is 0 or less).
std::vector<ScoreMeter> scoreMeters (const OstrelChart::Chart& chart);

int pageCount (const OstrelChart::Chart& chart, juce::Rectangle<float> page);

juce::Array<System> systemsFor (const OstrelChart::Chart& chart, juce::Rectangle<float> page);
juce::Array<System> packBars (const juce::Array<float>& naturalWidths, float lineWidth);
SlotLayout slotLayout (const juce::Array<GlyphItem>& items, double beats, float staffSpace);

juce::Array<GlyphItem> itemsOf (const juce::Array<OstrelChart::Note>& notes);
juce::Array<GlyphItem> itemsOf (const juce::Array<OstrelChart::DrumHit>& hits);

// The index of the first bar of each bar number, so the score finds a part's bar without a search.
template <typename BarType>
std::map<int, int> firstIndexByBar (const juce::Array<BarType>& bars)
{
    std::map<int, int> index;

    for (int i = 0; i < bars.size(); ++i)
        index.emplace (bars.getReference (i).bar, i);

    return index;
}

// Onset key of a beat: beat x 96 rounded half to even.
int slotKey (double beat);

} // namespace ChartRenderer
