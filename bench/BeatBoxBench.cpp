// The beat box on takes made in code (the tests' take maker, the play-in synth's click): accuracy per
// sound at the right sixteenth in BEAT BOX and TABLE over seeds the tests never use, onset timing
// before quantising, the click delay the take measures against the 25 ms put in, and the CPU cost of
// one 30 ms pump of 48 kHz audio.

#include "ClickTake.h"
#include "ListenTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace
{
// Scores the beat box on takes whose notes are known, then times it. main calls report and
// outsideSet before handing over to the benchmark library. report passes one running seed through
// study for each mode and sample rate. study makes takes with a click, runs them, compares the
// notes with the score and fills a Tally, which report prints and sums over the two rates.
// outsideSet does the same comparison on drum renders, and pumpOf30ms times a single push.
constexpr uint32_t kFirstHeldOutSeed = 100000;
constexpr int kTakesPerCase = 24;

// Holds the results of one mode at one rate. report also keeps one per mode as a running sum,
// where only perSound and extra are filled.
struct Tally
{
    std::map<std::string, std::pair<int, int>> perSound;   // right, scored
    // Placed sixteenth and pitch pairs that match nothing in the score. A sound read as the wrong
    // pitch therefore costs twice: a miss in perSound and one here.
    int extra = 0;
    // The first two are signed, positive when the hit is late, so report takes absolute values
    // itself for the error sizes. The third gains an entry only from a take that measured a click
    // delay.
    std::vector<double> onsetMs, gridMs, offsetsMs;
};

// Nearest rank with no averaging, for p from 0 to 1. Of ten values, p = 0.5 gives index 5 (0.5 * 9
// + 0.5), the upper of the middle two, and p = 0.95 gives index 9. The vector comes by value, so
// sorting leaves the caller's order alone.
double percentile (std::vector<double> v, double p)
{
    // Without this, size() - 1 would wrap round to a huge index.
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, static_cast<size_t> (p * static_cast<double> (v.size() - 1) + 0.5))];
}

void study (double rate, bool table, Tally& tally, uint32_t& seed)
{
    // Meters and tempi share the index i % 4, so each meter keeps one tempo: 4/4 is at 90 and 7/8
    // at 190.
    const char* meters[] { "4/4", "3/4", "6/8", "7/8" };
    const double tempi[] { 90, 100, 66, 190 };
    for (int i = 0; i < kTakesPerCase; ++i)
    {
        BeatBoxTake::Settings s;
        s.mode = table ? BeatBoxTake::Settings::table : BeatBoxTake::Settings::beatBox;
        s.meter = meters[i % 4];
        s.bpm = tempi[i % 4];
        // Four takes with one bar of count-in, then four with two, so each meter meets both
        // lengths.
        s.countInBars = 1 + (i / 4) % 2;
        // Two takes in three have speakers. With 24 takes, each pairing of meter and count-in
        // comes up three times, twice with speakers and once without. Another kTakesPerCase can
        // upset that balance.
        const bool speakers = i % 3 != 2;
        const double roundTrip = 0.012;
        // The seed is the caller's and moves on with each take, so the two modes at two rates use
        // 96 different seeds, 100000 to 100095.
        auto plan = clicktake::planFor (s, rate, seed++, speakers, roundTrip);
        plan.bars = 6;
        const auto made = clicktake::make (plan, speakers);

        BeatBoxTake take (s, rate);
        const auto hits = clicktake::run (take, made.samples, plan.zero, roundTrip);

        // Notes are compared by sixteenth and pitch: a start at beat 1.49 gives 5.96 and rounds to
        // sixteenth 6. Being a set, it counts two notes on the same spot once.
        std::set<std::pair<int, int>> placed;
        for (const auto& n : take.notes)
            placed.insert ({ static_cast<int> (std::lround (n.startBeat * 4)), n.pitch });
        int right = 0;
        for (const auto& h : made.score)
        {
            // Looking up a name creates its entry with zero counts, and the next line raises the
            // scored count, so report never divides by zero for a sound.
            auto& count = tally.perSound[takemaker::voiceName (h.voice)];
            ++count.second;
            if (placed.count ({ h.sixteenth, h.note }) > 0)
            {
                ++count.first;
                ++right;
            }
        }
        tally.extra += static_cast<int> (placed.size()) - right;

        // The delay for the grid error is the take's own measurement, or the round trip when it
        // has none. For example, a hit 2 ms late in a take that measured 27 ms against 25 ms put
        // in has a grid error of 2 - 27 + 25 = 0 ms.
        const double lat = take.listener.clickOffset.value_or (roundTrip);
        if (take.listener.clickOffset.has_value())
            tally.offsetsMs.push_back (*take.listener.clickOffset * 1000.0);
        for (const auto& h : made.score)
        {
            // Looks for the hit closest in time, whatever sound it was taken for, so timing is
            // judged apart from recognition.
            const auto nearest = std::min_element (hits.begin(), hits.end(), [&] (const auto& a, const auto& b)
                                                   { return std::abs (a.time - h.time) < std::abs (b.time - h.time); });
            // The end test must come first, since with no hits there is nothing to dereference. A
            // sound with no hit within 100 ms (4800 samples at 48 kHz) is left out of the timing
            // figures and shows only in the accuracy.
            if (nearest == hits.end() || std::abs (nearest->time - h.time) > static_cast<int64_t> (0.1 * rate))
                continue;
            tally.onsetMs.push_back (static_cast<double> (nearest->time - h.time) / rate * 1000.0);
            // Against the grid: the hit less the delay the take uses, the sound less the delay put in.
            tally.gridMs.push_back ((static_cast<double> (nearest->time) - lat * rate - (static_cast<double> (h.time) - plan.delay * rate))
                                    / rate * 1000.0);
        }
    }
}

void report()
{
    // Declared outside both loops so that no mode or rate repeats another's takes.
    uint32_t seed = kFirstHeldOutSeed;
    for (const bool table : { false, true })
    {
        Tally all;
        for (const double rate : { 44100.0, 48000.0 })
        {
            Tally tally;
            study (rate, table, tally, seed);
            std::vector<double> absOnset, absGrid;
            for (const double e : tally.onsetMs)
                absOnset.push_back (std::abs (e));
            for (const double e : tally.gridMs)
                absGrid.push_back (std::abs (e));
            std::printf ("%s at %.1f kHz: onset error (hit time less true onset) median %.1f ms, |error| median %.1f ms, "
                         "95th percentile %.1f ms; against the grid |error| median %.1f ms, 95th percentile %.1f ms\n",
                         table ? "TABLE" : "BEAT BOX", rate / 1000.0, percentile (tally.onsetMs, 0.5), percentile (absOnset, 0.5),
                         percentile (absOnset, 0.95), percentile (absGrid, 0.5), percentile (absGrid, 0.95));
            std::printf ("  measured click delay over %zu takes with speakers (25 ms put in): median %.1f ms, min %.1f, max %.1f\n",
                         tally.offsetsMs.size(), percentile (tally.offsetsMs, 0.5), percentile (tally.offsetsMs, 0.0),
                         percentile (tally.offsetsMs, 1.0));
            // Adds counts, not percentages, so each rate weighs by the number of sounds it scored.
            for (const auto& [name, counts] : tally.perSound)
            {
                all.perSound[name].first += counts.first;
                all.perSound[name].second += counts.second;
            }
            all.extra += tally.extra;
        }
        int right = 0, scored = 0;
        std::printf ("%s accuracy at the right sixteenth, %d takes at each rate, seeds from %u:\n", table ? "TABLE" : "BEAT BOX",
                     kTakesPerCase, kFirstHeldOutSeed);
        for (const auto& [name, counts] : all.perSound)
        {
            std::printf ("  %-11s %4d of %4d  %5.1f %%\n", name.c_str(), counts.first, counts.second, 100.0 * counts.first / counts.second);
            right += counts.first;
            scored += counts.second;
        }
        std::printf ("  overall     %4d of %4d  %5.1f %% (goal %s); notes placed that were not played: %d\n", right, scored,
                     100.0 * right / scored, table ? "98 %" : "95 %", all.extra);
    }
    std::fflush (stdout);
}

// A second, outside set: the listening tests' drum renders (22050 Hz, kick and snare, exact silence
// between them, no click) read at the table, a hit on a random sixteenth at least two apart.
void outsideSet()
{
    int right = 0, scored = 0, extra = 0;
    for (uint32_t seed = kFirstHeldOutSeed; seed < kFirstHeldOutSeed + 40; ++seed)
    {
        std::mt19937 rng (seed);
        BeatBoxTake::Settings s;
        s.mode = BeatBoxTake::Settings::table;
        // Times are in seconds, with one count-in bar of four beats before the first scored bar.
        // At 120 BPM, for instance, a sixteenth is 0.125 s and bar 1 starts at 2.5 s.
        const double zero = 0.5, sixteenth = 60.0 / s.bpm / 4.0, bar1 = zero + 4 * 60.0 / s.bpm;
        std::vector<listentest::DrumEvent> events;
        std::set<std::pair<int, int>> meant;
        for (int k = 0; k < 64; ++k)
            if (std::uniform_real_distribution<double> (0, 1) (rng) < 0.5)
            {
                const int note = std::uniform_int_distribution<int> (0, 1) (rng) == 0 ? 36 : 38;
                events.push_back ({ bar1 + k * sixteenth, note, std::uniform_real_distribution<double> (0.5, 1.0) (rng) });
                meant.insert ({ k, note });
                // Together with the loop's own step this skips the next sixteenth: after a hit on
                // 5 the next can fall on 7. It must follow the two uses of k above.
                ++k;
            }
        // The extra second leaves room after the last sixteenth for a late hit to ring and be
        // read.
        const auto audio = listentest::render (events, bar1 + 64 * sixteenth + 1.0);
        BeatBoxTake take (s, listentest::kRate);
        clicktake::run (take, audio, zero * listentest::kRate, 0.0);
        int found = 0;
        for (const auto& n : take.notes)
            found += meant.count ({ static_cast<int> (std::lround (n.startBeat * 4)), n.pitch }) > 0 ? 1 : 0;
        right += found;
        scored += static_cast<int> (meant.size());
        extra += static_cast<int> (take.notes.size()) - found;
    }
    std::printf ("TABLE on the listening tests' drum renders (outside set, 22.05 kHz, 40 takes): %d of %d, %.1f %%;"
                 " notes placed that were not played: %d\n", right, scored, 100.0 * right / scored, extra);
    std::fflush (stdout);
}

// One pump: 30 ms of audio at the given rate through a running take, over a 4/4 take with its click.
void pumpOf30ms (benchmark::State& state, double rate)
{
    BeatBoxTake::Settings s;
    auto plan = clicktake::planFor (s, rate, 7, true, 0.0);
    plan.bars = 16;
    const auto made = clicktake::make (plan, true);
    // 1440 samples at 48 kHz, 1323 at 44.1 kHz.
    const auto chunk = static_cast<size_t> (rate * 0.03);

    auto take = std::make_unique<BeatBoxTake> (s, rate);
    size_t at = 0;
    for (auto _ : state)
    {
        // When less than a whole chunk is left, a new take starts over from the first sample. The
        // clock is paused so that replacing the take isn't counted.
        if (at + chunk > made.samples.size())
        {
            state.PauseTiming();
            take = std::make_unique<BeatBoxTake> (s, rate);
            at = 0;
            state.ResumeTiming();
        }
        // Called before the push, and again on every later pump with the same start, beginning
        // with the first chunk that starts at or after the click's zero.
        if (static_cast<double> (at) >= plan.zero)
            take->clickStarted (plan.zero);
        take->push (made.samples.data() + at, static_cast<int> (chunk));
        at += chunk;
    }
    // Inverting the rate gives time per iteration divided by 0.03 s, so a pump of 300 us shows as
    // 0.01.
    state.counters["share_of_30ms"] = benchmark::Counter (0.03, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (pumpOf30ms, at48kHz, 48000.0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (pumpOf30ms, at44_1kHz, 44100.0)->Unit (benchmark::kMicrosecond);

// The figures first; "--no-figures" runs only the timing.
int main (int argc, char** argv)
{
    // Starts with argv[0], the program's name, which the library expects first, and leaves out the
    // one flag that is main's own.
    std::vector<char*> args;
    bool figures = true;
    for (int i = 0; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--no-figures")
            figures = false;
        else
            args.push_back (argv[i]);
    }
    if (figures)
    {
        report();
        outsideSet();
    }
    // Initialize takes the count by pointer because it removes the flags it recognises from the
    // list.
    int count = static_cast<int> (args.size());
    benchmark::Initialize (&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
