#pragma once

// What a heard recording adds to a song: where each beat lies in the audio, which beat is bar one's
// downbeat, how many quarter notes a beat lasts, and the audio files themselves.

#include <juce_core/juce_core.h>

#include <vector>

struct ChartTake
{
    struct Recording
    {
        juce::String path;       // the file's full path when the take was made
        juce::String bookmark;   // ChartBookmark::make of the file, or empty
        juce::String name;       // the file's name with its extension
    };

    std::vector<double> times;               // seconds of each heard beat, ascending
    int barOne = 0;                          // index in times of bar one's downbeat (song beat 0)
    double quarters = 1.0;                   // quarter notes per entry of times
    juce::Array<Recording> recordings;

    // A take carries a beat grid when it has two or more beat times.
    bool hasGrid() const noexcept { return times.size() >= 2; }

    // Seconds into the recording of a song beat; 0 without a beat grid. Before the first and after
    // the last beat the nearest interval is extended.
    double secondsAtBeat (double beat) const;

    // The song beat at seconds into the recording, the inverse of secondsAtBeat; 0 without a beat grid.
    double beatAtSeconds (double seconds) const;

    // Whether times can be a beat grid: every time finite and each later than the one before. Others
    // would divide by zero or run backwards when seconds become beats.
    static bool isRising (const std::vector<double>& times);
};
