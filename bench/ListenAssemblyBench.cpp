// Re-assembling a heard 12-minute song after the user changes a choice: it runs on every click in the
// audio sheet. The song is a drum kit and a keys part whose note activations are made here, so that
// the note transcription has a full 12 minutes of chords to turn into notes.

#include "Analysis.h"
#include "Listen.h"
#include "ListenBenchSignals.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace quorbel::listen;

// Activations of a chord of three keys held for two seconds, one chord after another.
detail::Grids chordActivations (size_t samples)
{
    detail::Grids g;
    g.frames = static_cast<int> ((samples * 142 + 36163) / 36164);
    const auto frames = static_cast<size_t> (g.frames);
    g.notes.assign (frames * 88, 0.0f);
    g.onsets.assign (frames * 88, 0.0f);
    const size_t chordFrames = 172;
    const int roots[] = { 39, 36, 32, 34 };
    for (size_t start = 0, chord = 0; start < frames; start += chordFrames, ++chord)
        for (int interval : { 0, 4, 7 })
        {
            const auto key = static_cast<size_t> (roots[chord % 4] + interval);
            g.onsets[start * 88 + key] = 0.9f;
            for (size_t f = start; f < std::min (frames, start + chordFrames - 8); ++f)
                g.notes[f * 88 + key] = 0.8f;
        }
    return g;
}

const Heard& heardSong()
{
    static const Heard heard = []
    {
        const auto& song = listenbench::twelveMinuteSong();
        Heard h;
        HeardFile drums;
        drums.name = "Drums.wav";
        drums.kind = Kind::Drums;
        drums.analysis = detail::analyseSignal (song);
        HeardFile keys = drums;
        keys.name = "Keys.wav";
        keys.kind = Kind::Keys;
        keys.hasNotes = true;
        keys.grids = chordActivations (song.size());
        detail::transcribeHeardNotes (keys);
        h.files = { drums, keys };
        return h;
    }();
    return heard;
}

void reassembleTwelveMinutes (benchmark::State& state)
{
    const auto& heard = heardSong();
    ListenOptions choices[3];
    choices[1].meter = "3/4";
    choices[2].meter = "4/4";
    choices[2].barOneShift = 1;
    size_t notes = 0, click = 0;
    for (auto _ : state)
    {
        const auto result = assemble (heard, choices[click++ % 3]);
        notes = 0;
        for (const auto& track : result.tracks)
            notes += track.notes.size();
    }
    state.counters["notes"] = static_cast<double> (notes);
}
BENCHMARK (reassembleTwelveMinutes)->Unit (benchmark::kMillisecond);

// A click that changes the keys file's kind: its notes are transcribed again from the activations.
void reassembleAfterAKindChange (benchmark::State& state)
{
    const auto& heard = heardSong();
    ListenOptions choices[2];
    choices[0].kinds = { Kind::Drums, Kind::Melody };
    choices[1].kinds = { Kind::Drums, Kind::Bass };
    size_t click = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (assemble (heard, choices[click++ % 2]));
}
BENCHMARK (reassembleAfterAKindChange)->Unit (benchmark::kMillisecond);

} // namespace
