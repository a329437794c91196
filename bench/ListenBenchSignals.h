#pragma once

// The 12-minute signal the listening benchmarks share: a drum groove under chords that change every
// bar, at 22050 Hz, made as the tests make their grooves.

#include "ListenTestSupport.h"

namespace listenbench
{

constexpr double kTwelveMinutes = 720.0;

inline const listentest::Groove& twelveMinuteGroove()
{
    static const listentest::Groove groove = []
    {
        listentest::Groove g;
        g.bpm = 112.0;
        g.bars = static_cast<int> (kTwelveMinutes / (4.0 * 60.0 / g.bpm)) - 1;
        return g;
    }();
    return groove;
}

inline const std::vector<float>& twelveMinuteSong()
{
    static const std::vector<float> song = []
    {
        const auto truth = listentest::makeGroove (twelveMinuteGroove());
        auto audio = listentest::render (truth.events, kTwelveMinutes);
        listentest::addChords (audio, truth, twelveMinuteGroove());
        return audio;
    }();
    return song;
}

} // namespace listenbench
