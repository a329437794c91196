#pragma once

// A rendered groove heard as a dropped full mix is heard (the note model on, the meter chosen, tempo
// and bar one left to the engine), and the result checked against what was played: the tempo within
// 2 % (a half-time feel may read at half), the meter, bar one within 50 ms (after a lead-in also the
// bar line before, which keeps the lead-in as the end of a first bar), and the bars.

#include "AudioFixtures.h"

#include "Listen.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fixtures
{
// The groove heard as one dropped file: a full mix, so the note model runs.
inline std::shared_ptr<quorbel::listen::Heard> hearGroove (const Groove& g, std::string* error)
{
    namespace listen = quorbel::listen;
    const auto audio = render (g);
    const float* channels[] { audio.data() };
    listen::Input input;
    input.samples = listen::toModelRate (channels, 1, audio.size(), 44100.0);
    input.name = "Groove.wav";
    return listen::hear ({ input }, {}, {}, {}, error);
}

// Assembled as the audio sheet assembles: the groove's meter chosen (or left to the engine), everything
// else automatic.
inline quorbel::listen::ListenResult listenTo (const Groove& g, bool meterHeard = false)
{
    namespace listen = quorbel::listen;
    std::string error;
    const auto heard = hearGroove (g, &error);
    if (heard == nullptr)
    {
        listen::ListenResult failed;
        failed.error = error;
        return failed;
    }
    listen::ListenOptions options;
    options.meter = meterHeard ? "auto" : g.meter;
    options.tempoFromName = true;
    return listen::assemble (*heard, options);
}

struct Verdict
{
    std::vector<std::string> failures; // "not ok", "meter", "tempo", "octave", "bar one", "bars"
    std::string detail;
};

inline Verdict check (const Groove& g, const quorbel::listen::ListenResult& r)
{
    Verdict v;
    const int pulses = pulsesOf (g.meter).first;
    const double ratio = r.pulseBpm / g.bpm;
    const bool right = std::abs (ratio - 1.0) <= 0.02;
    const bool octave = std::abs (ratio - 0.5) <= 0.01 || std::abs (ratio - 2.0) <= 0.04;
    // A half-time feel is as rightly heard at half its tempo: its backbeat then falls on two and four.
    const bool halfTimeRead = g.kicks == Groove::halfTime && std::abs (ratio - 0.5) <= 0.01;
    if (! r.ok)
        v.failures.push_back ("not ok");
    if (r.meter != std::string (g.meter) || r.pulsesPerBar != pulses)
        v.failures.push_back ("meter");
    if (! right && ! halfTimeRead)
        v.failures.push_back (octave ? "octave" : "tempo");
    const double bar = (halfTimeRead ? 2.0 : 1.0) * pulses * 60.0 / g.bpm;
    const double off = r.barOneSec - barOneOf (g);
    const bool onDownbeat = std::abs (off) <= 0.05;
    const bool barBefore = g.leadBeats > 0.0 && std::abs (off + bar) <= 0.05;
    if ((right || halfTimeRead) && ! onDownbeat && ! barBefore)
        v.failures.push_back ("bar one");
    const int bars = (halfTimeRead ? (g.bars + 1) / 2 : g.bars) + (barBefore ? 1 : 0);
    if ((right || halfTimeRead) && (onDownbeat || barBefore) && r.bars != bars)
        v.failures.push_back ("bars");
    char text[200];
    std::snprintf (text, sizeof text, "read %.2f %s, bar one %.3f s (played %.3f), %d bars%s", r.pulseBpm,
                   r.steady ? "steady" : "moving", r.barOneSec, barOneOf (g), r.bars, barBefore ? " (bar before)" : "");
    v.detail = text;
    return v;
}
} // namespace fixtures
