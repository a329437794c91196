// CPU cost of the play-in synth with all 24 voices sounding: one 512-sample block at 48 kHz per
// iteration. "x_realtime" is how many seconds of audio one second of CPU renders.

#include "PlayInSynth.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Notes whose sounds outlast the gap between two chords, so every voice keeps sounding.
const std::vector<int> kDrumNotes { 35, 36, 38, 40, 41, 43, 45, 46, 47, 48, 49, 50,
                                    51, 52, 53, 54, 55, 56, 57, 39, 60, 61, 62, 63 };

// Renders blocks, striking 24 notes of the given kinds every 16 blocks (about 170 ms).
void synthAt24Voices (benchmark::State& state, std::vector<int> kinds)
{
    PlayInSynth synth;
    synth.prepare (rate);

    juce::MidiBuffer chord;
    for (int v = 0; v < PlayInSynth::numVoices; ++v)
    {
        const int kind = kinds[(size_t) v % kinds.size()];
        const int channel = kind == PlayInSynth::drumKit ? 10 : kind == PlayInSynth::bass ? 2 : kind == PlayInSynth::guitar ? 3 : 1;
        const int note = kind == PlayInSynth::drumKit ? kDrumNotes[(size_t) v] : 36 + v * 2;
        chord.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), 0);
    }

    const juce::MidiBuffer none;
    juce::AudioBuffer<float> buffer (2, blockSize);
    synth.process (chord, buffer, true);

    int block = 0;
    double sounding = 0.0;
    for (auto _ : state)
    {
        buffer.clear();
        synth.process (++block % 16 == 0 ? chord : none, buffer, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        for (int v = 0; v < PlayInSynth::numVoices; ++v)
            sounding += synth.voice (v).active ? 1.0 : 0.0;
    }

    state.counters["voices"] = benchmark::Counter (sounding, benchmark::Counter::kAvgIterations);
    state.counters["x_realtime"] = benchmark::Counter (blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_CAPTURE (synthAt24Voices, keys, std::vector<int> { PlayInSynth::keys });
BENCHMARK_CAPTURE (synthAt24Voices, bass, std::vector<int> { PlayInSynth::bass });
BENCHMARK_CAPTURE (synthAt24Voices, guitar, std::vector<int> { PlayInSynth::guitar });
BENCHMARK_CAPTURE (synthAt24Voices, drumKit, std::vector<int> { PlayInSynth::drumKit });
BENCHMARK_CAPTURE (synthAt24Voices, mixed, std::vector<int> { PlayInSynth::drumKit, PlayInSynth::bass,
                                                              PlayInSynth::keys, PlayInSynth::guitar });
