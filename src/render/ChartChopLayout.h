#pragma once

// The layout of the sample chop chart. Its lines of four bars differ in what they must hold:
// the labels of high keys, the ledger lines of low ones and a label row and a bracket row for every
// further chop that shares a bar. Each system gets the height its own chops need and a page holds as
// many systems as fit, so one crowded bar no longer spreads its room over the whole chart.

#include "ChartLayout.h"

#include <vector>

namespace ChartRenderer
{

// Each further chop of a bar takes a label row above the staff and a bracket row below it.
constexpr float kChopLabelRow = 1.9f;
constexpr float kChopBracketRow = 2.0f;
constexpr float kChopStack = kChopLabelRow + kChopBracketRow;

// A line's bars start after room for the clef; each is a quarter of the rest.
constexpr float kChopLead = 34.0f;
float chopBarWidth (float lineWidth);

// Where an accidental stands, in staff spaces left of its note: a quarter space further out beside
// ledger lines, clear of them.
float chopAccidentalOffset (int staffPos);

// How far, in staff spaces, a chop's note name moves down to stay clear of the notehead and ledger
// lines of a key below the staff: 0 on and near the staff (down to one step below it), then half a
// space a step lower. The brackets of a system move down by the most that a chop of it needs.
float chopDrop (int staffPos);

// Room above a chop chart's staff for the labels, in staff spaces, for the highest key of a system:
// 3.2, half a space more for each step the key lies above the top line, at least 2.6.
float chopLabelSpaces (int highestStaffPos);

// The bars the chop chart shows: the song's, and on to the bar of a chop that starts after its end
// (a note too short to count for the song's length), within the engine's limit; but no line after
// the one where the last phrase ends. At least 1.
int chopBarCount (const OstrelChart::Chart& chart);

// One system of the chop chart: a line of four bars, or, where a bar holds more chops than one page
// can stack or one bar can set side by side, one share of them. The chops of a bar go, in chart
// order, to the line's first system until it holds as many as fit, then to the next (a line split
// anyway takes systems of at most half a page where they leave less of a page used). Side by side,
// a bar's notes stand at least 2.4 spaces apart, further where a sharp must keep clear of the head
// or ledger lines before it, between 0.08 of the bar (or far enough in for the first note's sharp to
// keep clear of the barline) and 0.92 of it.
struct ChopSystem
{
    int line = 0;                 // bars 4 x line + 1 to 4 x line + 4
    int rows = 1;                 // the most chops a bar of the system stacks, at least 1
    float labelSpaces = 3.2f;     // room for the first label row above the staff, in staff spaces
    float drop = 0.0f;            // how far the system's brackets move down, in staff spaces
    float height = 0.0f;          // the vertical step to the next system, in points
};

struct ChopLayout
{
    std::vector<ChopSystem> systems;
    std::vector<int> pageStarts;     // index of the first system of each page; one entry at least
    std::vector<int> systemOfChop;   // for each chop of the chart, its system, or -1 when not shown
    std::vector<int> rowOfChop;      // for each chop, its row in its system (0 next to the staff), -1 not shown
    std::vector<float> placeOfChop;  // for each chop, its note's x from its bar's left edge, in points
};

// The height of a system with the given label room, stacked rows and drop, in points.
float chopSystemHeight (float labelSpaces, int rows, float drop);

// The height of the tallest line of the chart as one system, however tall (the page layout splits
// a line that a page cannot hold).
float tallestChopLine (const OstrelChart::Chart& chart);

ChopLayout chopLayout (const OstrelChart::Chart& chart, juce::Rectangle<float> page);

// The systems that page pageIndex shows, as a range of indices into layout.systems (empty past the end).
juce::Range<int> chopSystemsOnPage (const ChopLayout& layout, int pageIndex);

} // namespace ChartRenderer
