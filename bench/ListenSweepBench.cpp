// The listening engine over grooves rendered by the play-in synth (drums and bass, seeded noise),
// heard as a dropped full mix is heard: tempos 70-180, the meters 4/4, 3/4, 6/8 and 7/8, silence and
// lead-ins, pickups, kick patterns, straight and swung hats, ghost notes and a half-time feel. Each
// groove is checked for its tempo (within 2 %, or at half or twice it), meter, bar one (within 50 ms)
// and bar count, and for the onsets of its kicks, snares and hats; the failures are printed by kind and
// case with the mean F-measure of each drum, then the cost of assembling one groove.
//
// With --meter-heard the meter is left to the engine, as a dropped file is first heard.
//
//   listen_sweep_bench [--cases N] [--only SUBSTRING] [--meter-heard] [--no-figures] [benchmark options]

#include "GrooveListening.h"
#include "ListenTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

namespace
{

// Beat tempi are quarter-note tempi; 6/8 counts dotted quarters and 7/8 eighths, so that every meter
// plays its eighths as fast as x/4 does at the same beat tempo.
double pulseTempo (double beatTempo, const char* meter)
{
    const std::string m (meter);
    return m == "6/8" ? beatTempo * 2.0 / 3.0 : m == "7/8" ? beatTempo * 2.0 : beatTempo;
}

const char* kicksName (fixtures::Groove::Kicks k)
{
    switch (k)
    {
        case fixtures::Groove::fourOnTheFloor: return "four";
        case fixtures::Groove::syncopated: return "synco";
        case fixtures::Groove::halfTime: return "half-time";
        case fixtures::Groove::oneAndThree: break;
    }
    return "1&3";
}

std::string label (const fixtures::Groove& g)
{
    char text[200];
    std::snprintf (text, sizeof text, "%s %.1f %s%s%s silence %.1f lead %.1f%s seed %lld", g.meter, g.bpm, kicksName (g.kicks),
                   g.swing != 0.5 ? " swung" : "", g.ghosts > 0.0 ? " ghosts" : "", g.silence, g.leadBeats,
                   g.pickup ? " pickup" : "", (long long) g.seed);
    return text;
}

// The sweep: every tempo, meter, kick pattern and hat feel, with silence, lead-in and pickup turning
// through their values from one groove to the next, then ghost notes and half-time feels.
std::vector<fixtures::Groove> sweep()
{
    const double tempi[] { 70, 84, 97, 112, 126, 140, 155, 168, 180 };
    const char* meters[] { "4/4", "3/4", "6/8", "7/8" };
    const fixtures::Groove::Kicks kicks[] { fixtures::Groove::oneAndThree, fixtures::Groove::fourOnTheFloor,
                                            fixtures::Groove::syncopated };
    const double silences[] { 0.0, 0.4, 1.3, 3.0, 0.9, 2.2 };
    const double leads[] { 0.0, 0.5, 1.0, 2.0, 0.0 };
    std::vector<fixtures::Groove> out;
    int turn = 0;
    for (double tempo : tempi)
        for (const char* meter : meters)
            for (auto k : kicks)
                for (double swing : { 0.5, 0.62 })
                {
                    if (swing != 0.5 && fixtures::pulsesOf (meter).second != 2)
                        continue;
                    fixtures::Groove g;
                    g.meter = meter;
                    g.bpm = pulseTempo (tempo, meter);
                    g.kicks = k;
                    g.swing = swing;
                    g.silence = silences[turn % 6];
                    g.leadBeats = leads[turn % 5];
                    g.pickup = g.leadBeats >= 1.0 && turn % 2 == 0;
                    g.seed = 1 + turn;
                    ++turn;
                    out.push_back (g);
                }
    for (double tempo : tempi)
    {
        fixtures::Groove g;
        g.bpm = tempo;
        g.kicks = fixtures::Groove::syncopated;
        g.ghosts = 0.8;
        g.silence = silences[turn % 6];
        g.leadBeats = leads[turn % 5];
        g.seed = 1 + turn++;
        out.push_back (g);
        g.kicks = fixtures::Groove::halfTime;
        g.ghosts = 0.0;
        g.seed = 1 + turn++;
        out.push_back (g);
    }
    return out;
}

// Onset F-measure (50 ms) of the heard hits of one drum against the groove's score.
double drumF1 (const fixtures::Groove& g, const quorbel::listen::ListenResult& r, quorbel::listen::KitPiece piece)
{
    std::vector<double> found;
    for (const auto& n : quorbel::listen::hitsOf (r, piece))
        found.push_back (n.startSec);
    return listentest::fMeasure (fixtures::hitsOf (g, static_cast<int> (piece)), found, 0.05);
}

void report (size_t limit, const std::string& only, bool meterHeard)
{
    std::map<std::string, int> byKind, byMeter, byKicks;
    const quorbel::listen::KitPiece pieces[] { quorbel::listen::KitPiece::Kick, quorbel::listen::KitPiece::Snare,
                                               quorbel::listen::KitPiece::Hat };
    double f1[3] {};
    int failed = 0, run = 0;
    for (const auto& g : sweep())
    {
        const auto name = label (g);
        if ((! only.empty() && name.find (only) == std::string::npos) || static_cast<size_t> (run) >= limit)
            continue;
        ++run;
        const auto r = fixtures::listenTo (g, meterHeard);
        double heard[3];
        for (int c = 0; c < 3; ++c)
            f1[c] += heard[c] = drumF1 (g, r, pieces[c]);
        if (heard[0] < 0.9 || heard[1] < 0.9 || heard[2] < 0.9)
            std::printf ("DRUMS %-57s kick %.2f snare %.2f hat %.2f\n", name.c_str(), heard[0], heard[1], heard[2]);
        const auto v = fixtures::check (g, r);
        if (v.failures.empty())
            continue;
        ++failed;
        ++byMeter[g.meter];
        ++byKicks[kicksName (g.kicks)];
        std::string kinds;
        for (const auto& f : v.failures)
        {
            ++byKind[f];
            kinds += (kinds.empty() ? "" : ", ") + f;
        }
        std::printf ("FAIL %-58s %-16s %s\n", name.c_str(), kinds.c_str(), v.detail.c_str());
        std::fflush (stdout);
    }
    std::printf ("%d of %d grooves failed (%.1f %%)\n", failed, run, run > 0 ? 100.0 * failed / run : 0.0);
    if (run > 0)
        std::printf ("mean F1 kick %.3f, snare %.3f, hat %.3f\n", f1[0] / run, f1[1] / run, f1[2] / run);
    for (const auto* table : { &byKind, &byMeter, &byKicks })
        for (const auto& [name, count] : *table)
            std::printf ("  %-10s %d\n", name.c_str(), count);
}

// Assembling a heard groove again, as the audio sheet does on every change of meter or tempo.
void assembleOneGroove (benchmark::State& state)
{
    fixtures::Groove g;
    g.bars = 16;
    g.silence = 1.0;
    const auto heard = fixtures::hearGroove (g, nullptr);
    quorbel::listen::ListenOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize (quorbel::listen::assemble (*heard, options));
}
} // namespace

BENCHMARK (assembleOneGroove)->Unit (benchmark::kMillisecond);

// The sweep first; "--no-figures" runs only the timing.
int main (int argc, char** argv)
{
    std::vector<char*> args;
    bool figures = true, meterHeard = false;
    size_t limit = std::numeric_limits<size_t>::max();
    std::string only;
    for (int i = 0; i < argc; ++i)
    {
        const std::string a (argv[i]);
        if (a == "--no-figures")
            figures = false;
        else if (a == "--meter-heard")
            meterHeard = true;
        else if (a == "--cases" && i + 1 < argc)
            limit = std::stoul (argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            args.push_back (argv[i]);
    }
    if (figures)
        report (limit, only, meterHeard);
    int count = static_cast<int> (args.size());
    benchmark::Initialize (&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
