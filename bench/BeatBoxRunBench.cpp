// One beat-box pump at 48 kHz with the strip and the live drum chart after 8, 64 and 256 bars, and the
// microphone tap's work per device block.
//
// Release build, shared 8-core AMD EPYC under load: the tap 1.5 us per 256 frames, 3.1 us per 512,
// 6.1 us per 1024; a pump with strip and live chart 1.3 ms after 8 bars, 2.3 ms after 64, 5.5 ms after
// 256, well inside the 30 ms pump, so the live chart keeps its 120 ms spacing on takes of that length.

#include "BeatBoxMic.h"
#include "BeatBoxStrip.h"
#include "BeatBoxTake.h"
#include "ChartBuild.h"
#include "PlayInSynth.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double kRate = 48000.0;

void tapBlock (benchmark::State& state)
{
    PlayInSynth synth;
    BeatBoxMic::Tap tap (synth, kRate);
    const int frames = static_cast<int> (state.range (0));
    std::vector<float> left (static_cast<size_t> (frames)), right (static_cast<size_t> (frames)), out (static_cast<size_t> (frames) * 2);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.1f, 0.1f);
    for (auto& x : left)
        x = u (rng);
    const float* ins[] { left.data(), right.data() };
    float* outs[] { out.data(), out.data() + frames };
    for (auto _ : state)
    {
        tap.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, frames, {});
        tap.readIndex.store (tap.writeIndex.load());
    }
    state.SetItemsProcessed (state.iterations() * frames);
}

// A pump after that many bars: 30 ms of samples into the take, the strip's text and cells, the whole
// take rebuilt as a drum chart, and the strip painted.
void pumpAfterBars (benchmark::State& state)
{
    const int bars = static_cast<int> (state.range (0));
    BeatBoxTake::Settings settings;
    settings.bpm = 120.0;
    BeatBoxTake take (settings, kRate);
    take.clickStarted (0.0);
    const int notesPerBar = 8;
    for (int b = 0; b < bars; ++b)
        for (int i = 0; i < notesPerBar; ++i)
            take.notes.add ({ i % 4 == 0 ? 36 : i % 4 == 2 ? 38 : 42, 100, b * 4.0 + i * 0.5, 0.25 });
    take.pushed = static_cast<int64_t> ((bars + settings.countInBars) * 4 * take.samplesPerPulse());

    BeatBoxStrip strip (false);
    strip.setSize (1300, 78);
    juce::Image canvas (juce::Image::ARGB, 1300, 78, true);
    std::vector<float> chunk (static_cast<size_t> (kRate * 0.03));
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-0.001f, 0.001f);
    for (auto& x : chunk)
        x = u (rng);
    OstrelChart::Meta meta;
    meta.title = "Beat box";
    for (auto _ : state)
    {
        take.push (chunk.data(), static_cast<int> (chunk.size()));
        strip.update ("BEAT BOX   4/4   BAR " + juce::String (take.bar()), { beatbox::Sound::Kick }, juce::Time::getMillisecondCounterHiRes());
        auto chart = OstrelChart::buildChart (take.song ("DRUMS"), OstrelChart::drumChart, -1, meta, 0);
        benchmark::DoNotOptimize (chart);
        juce::Graphics g (canvas);
        strip.paintEntireComponent (g, false);
    }
}
} // namespace

BENCHMARK (tapBlock)->Arg (256)->Arg (512)->Arg (1024);
BENCHMARK (pumpAfterBars)->Arg (8)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
