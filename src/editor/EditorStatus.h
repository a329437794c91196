#pragma once

// The status line's own text (what the tick shows when no notice is up): the chart's notice, its
// summary, or the line of a take that is recording.

#include "ChartBuild.h"

namespace EditorStatus
{

// What the line is written from, read once per tick.
struct Inputs
{
    juce::String notice;            // the last notice
    bool noticeShowing = false;     // its time is not over
    bool armed = false;             // the take recorder records
    bool app = false;
    bool clickOn = false;           // PLAY IN's click runs
    double beat = 0.0;              // the click's beat, negative during the count-in
    int instrument = 0;
    double clickBpm = 120.0;
    int beatsPerBar = 4;
    int noteCount = 0;
    bool hostSeen = false;
    bool hostPlaying = false;
};

// The whole number a tempo is shown as: nearest, ties to even.
int wholeTempo (double bpm);

// The summary of a written chart: title, key, meter, tempo and length.
juce::String summary (const OstrelChart::Chart& chart);

juce::String text (const Inputs& in, const OstrelChart::Chart& chart);

} // namespace EditorStatus
