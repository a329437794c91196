// The chart writer on a long song: every chart kind of a 200-bar song of drums, bass, keys and lead.

#include "ChartBuild.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace OstrelChart;

// Times buildChart on a made-up song of this many bars. longSong writes four parts and section
// markers from a four-bar chord loop, using note to build each entry. Both benchmarks build the
// song once before their loops, so only chart writing is timed: allEightKinds goes through the
// kinds in one iteration, while oneKind gives each a result of its own.
constexpr int kBars = 200;

// Takes velocity last, while SongNote wants it second, so the arguments are put in a different
// order here.
SongNote note (int pitch, double start, double length, int velocity)
{
    return { pitch, velocity, start, length };
}

Song longSong()
{
    Song song;
    song.title = "Long Song";

    SongPart drums, bass, keys, lead;
    drums.name = "DRUMS";
    drums.isDrums = true;
    drums.channel = 9;
    bass.name = "BASS";
    keys.name = "KEYS";
    lead.name = "LEAD";

    // Am | F | C | G, with a played feel: hats on the eighths, a ghost snare and a fill every fourth bar.
    const int roots[] = { 45, 41, 48, 43 };
    // Semitones from each root to its third: 3 for the minor chord on 45, 4 for the three major
    // ones.
    const int thirds[] = { 3, 4, 4, 4 };

    for (int bar = 0; bar < kBars; ++bar)
    {
        const double at = bar * 4.0;
        const int root = roots[bar % 4];

        // The off-beat hats come 0.01 beat late and softer, so starts don't all sit exactly on the
        // grid: e = 3 lands at 1.51.
        for (int e = 0; e < 8; ++e)
            drums.notes.add (note (42, at + e * 0.5 + (e % 2) * 0.01, 0.1, e % 2 == 0 ? 96 : 80));
        drums.notes.add (note (36, at, 0.1, 110));
        drums.notes.add (note (36, at + 2.5, 0.1, 100));
        drums.notes.add (note (38, at + 1, 0.1, 105));
        drums.notes.add (note (38, at + 3, 0.1, 105));
        drums.notes.add (note (38, at + 2.75, 0.1, 45));
        if (bar % 4 == 3)
        {
            drums.notes.add (note (38, at + 3.4, 0.1, 70));
            drums.notes.add (note (45, at + 3.5, 0.1, 100));
            // Beat 4 of this bar is the downbeat of the next. In the last bar, 199, it falls on
            // beat 800, just past the song's final bar.
            drums.notes.add (note (49, at + 4, 1.0, 127));
        }

        bass.notes.add (note (root, at, 1.5, 100));
        bass.notes.add (note (root, at + 1.5, 0.5, 90));
        bass.notes.add (note (root + 7, at + 2, 1.0, 95));
        // Lasts half a beat over the bar line, overlapping the next bar's root, and alternates
        // between 10 and 11 semitones above the root.
        bass.notes.add (note (root + 10 + (bar % 2), at + 3, 1.5, 95));

        // Root, third and fifth an octave above the bass root: 57, 60 and 64 in the first bar. A
        // length of 3.9 leaves a small gap before the next chord.
        for (int tone : { 12, 12 + thirds[bar % 4], 19 })
            keys.notes.add (note (root + tone, at, 3.9, 80));

        lead.notes.add (note (root + 36, at, 1.0, 100));
        lead.notes.add (note (root + 36 + thirds[bar % 4], at + 1, 0.5, 100));
        lead.notes.add (note (root + 43, at + 1.5, 2.0, 100));
        lead.notes.add (note (root + 42, at + 3.5, 0.5, 100));
    }

    song.tracks.add (drums);
    song.tracks.add (bass);
    song.tracks.add (keys);
    song.tracks.add (lead);
    // A marker every 16 bars, at beats 0, 64 and so on up to 768, which makes 13 sections, the
    // last one shorter.
    for (int m = 0; m < kBars; m += 16)
        song.markers.add ({ "Section " + juce::String (m / 16 + 1), m * 4.0 });
    return song;
}

void allEightKinds (benchmark::State& state)
{
    const auto song = longSong();
    Meta meta;
    meta.horn = "bb";

    for (auto _ : state)
        for (int kind = 0; kind < kTypeCount; ++kind)
            benchmark::DoNotOptimize (buildChart (song, (Type) kind, -1, meta));
}
BENCHMARK (allEightKinds)->Unit (benchmark::kMillisecond);

void oneKind (benchmark::State& state)
{
    const auto song = longSong();
    Meta meta;
    meta.horn = "bb";
    const auto kind = (Type) state.range (0);
    // The range argument is only a number in the results, so the label says which kind it stands
    // for.
    state.SetLabel (typeKey (kind).toStdString());

    for (auto _ : state)
        benchmark::DoNotOptimize (buildChart (song, kind, -1, meta));
}
BENCHMARK (oneKind)->DenseRange (0, kTypeCount - 1)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
