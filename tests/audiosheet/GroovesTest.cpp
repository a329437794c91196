// Grooves played by the play-in synth and heard as a dropped file is heard: the cases the listening
// sweep (bench/ListenSweepBench.cpp) found read wrongly, in four bars each.

#include "GrooveListening.h"

#include <gtest/gtest.h>

namespace
{
using G = fixtures::Groove;

G groove (const char* meter, double bpm, G::Kicks kicks, double silence)
{
    G g;
    g.meter = meter;
    g.bpm = bpm;
    g.kicks = kicks;
    g.silence = silence;
    g.bars = 4;
    return g;
}

G swung (G g)
{
    g.swing = 0.62;
    return g;
}
} // namespace

TEST (Grooves, TempoBarOneAndBarsAsPlayed)
{
    // Pulse tempi: quarters in 3/4 and 4/4, dotted quarters in 6/8, eighths in 7/8.
    const G cases[] = {
        // The last bass note rings to the end of the file, a few milliseconds past the last bar line as
        // the grid places it: that made one bar more.
        groove ("3/4", 70.0, G::syncopated, 0.9),
        groove ("3/4", 155.0, G::oneAndThree, 0.0),
        // Silence and the grid's pulses before the file weighed on some positions of the bar and not
        // on others: bar one fell on the pulses before the first sound.
        groove ("7/8", 224.0, G::oneAndThree, 3.0),
        // Syncopated kicks (one, the "and" of two and of three) repeat every beat and a half as well as
        // every beat: read at 120.
        groove ("4/4", 180.0, G::syncopated, 0.0),
        // Read right before as after.
        groove ("4/4", 120.0, G::oneAndThree, 1.0),
        // Kicks on every beat: only the bass's root on one tells one from three, and bar one fell in the
        // silence two beats before the music.
        swung (groove ("4/4", 97.0, G::fourOnTheFloor, 3.0)),
        // The first kick on the file's first sample was not heard: bar one fell a bar before the file.
        groove ("6/8", 56.0, G::oneAndThree, 0.0),
    };
    for (const auto& g : cases)
    {
        const auto v = fixtures::check (g, fixtures::listenTo (g));
        std::string failures;
        for (const auto& f : v.failures)
            failures += f + " ";
        EXPECT_TRUE (v.failures.empty()) << g.meter << " at " << g.bpm << " after " << g.silence << " s of silence: " << failures
                                         << "- " << v.detail;
    }
}
