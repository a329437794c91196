#pragma once

// One running beat-box take: brings the source's samples to the ear, anchors the beat grid where the
// click clock stood at 0, and places every classified hit on the nearest sixteenth note as a drum note
// of a song. Message thread.

#include "BeatBoxListener.h"
#include "ChartListen.h"
#include "ChartTheory.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class BeatBoxTake
{
public:
    struct Settings
    {
        enum Mode : std::uint8_t { beatBox = 0, table = 1 };

        std::uint8_t mode = beatBox;
        double bpm = 90.0;                  // pulses a minute; the pulse is the meter's counted beat
        juce::String meter { "4/4" };       // a name of ChartListen::meters(); others read as 4/4
        int countInBars = 1;
    };

    BeatBoxTake (const Settings& settings, double sourceRate);
    BeatBoxTake (const BeatBoxTake&) = delete;
    BeatBoxTake& operator= (const BeatBoxTake&) = delete;

    // Analyses n new source samples and places the hits classified meanwhile.
    void push (const float* data, int n);

    // The end of the take: tests and classifies what is still open and places it.
    void finish();

    // Anchors the grid at the source position where the click clock stood at 0; the first call counts.
    void clickStarted (double zero);

    void place (const beatbox::Hit& hit);

    // Bar of the pushed stream from 1 after the count-in; 0 before it or before the click started.
    int bar() const;

    OstrelChart::SongPart part (const juce::String& name) const;
    OstrelChart::Song song (const juce::String& name) const;

    // The listed meter a song is in, if any; signatures below 1 read as 4.
    static std::optional<juce::String> meterOfSong (const OstrelChart::Song& song);

    double samplesPerPulse() const { return rate * 60.0 / settings.bpm; }
    int countInPulses() const { return settings.countInBars * meter->pulses; }

    const Settings settings;
    const ChartListen::Meter* meter;
    const double rate;
    beatbox::Listener listener;
    std::vector<beatbox::Hit> hits;          // classified during the current push
    std::optional<double> anchor;
    double latency = 0.0;                    // the source's round trip, seconds
    int64_t pushed = 0;
    juce::Array<OstrelChart::SongNote> notes;
    std::set<std::pair<int, int>> placed;    // (sixteenth, GM note)
    std::vector<beatbox::Sound> fresh;       // sounds heard since the run last took them
    bool changed = false;

private:
    void placeHits();
};
