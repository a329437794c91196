// The audio sheet's decoder on 12-minute files, its longest: reading, mixing down and resampling a WAV
// at 48 kHz stereo and at 384 kHz mono, and how long a stop request takes to end decoding and hearing.
// The files are sparse (zeros on disk cost nothing); decoding still reads and resamples every frame.
// Peak memory is the process's: run one benchmark per process (--benchmark_filter) to read it.

#include "AudioDecoding.h"
#include "BenchSupport.h"
#include "Listen.h"
#include "TestAudio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace
{
juce::File sparseWav (int channels, int rate)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("audiosheet-bench-" + juce::String (channels) + "-" + juce::String (rate) + ".wav");
    const auto frames = (juce::uint32) (720 * rate);
    const auto dataBytes = frames * (juce::uint32) channels * 2;
    const auto header = testaudio::wavHeader (channels, rate, dataBytes);
    file.replaceWithData (header.getData(), header.getSize());
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 44 + (std::uintmax_t) dataBytes);
    return file;
}

void decode (benchmark::State& state, int channels, int rate)
{
    const auto file = sparseWav (channels, rate);
    for (auto _ : state)
    {
        const auto decoded = decodeAudio (file, {});
        if (decoded.error.isNotEmpty())
            state.SkipWithError (decoded.error.toRawUTF8());
        benchmark::DoNotOptimize (decoded.samples.data());
    }
    state.counters["peakMB"] = BenchSupport::peakMegabytes();
    file.deleteFile();
}

void decodeTwelveMinutesStereo48k (benchmark::State& state) { decode (state, 2, 48000); }
void decodeTwelveMinutes384k (benchmark::State& state) { decode (state, 1, 384000); }
BENCHMARK (decodeTwelveMinutesStereo48k)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (decodeTwelveMinutes384k)->Unit (benchmark::kMillisecond)->Iterations (1);

// Milliseconds from a stop request to the end of the work. The request comes delayMs after ready()
// first holds, so that it falls at no particular point of the work's own steps.
template <typename Work>
double stopLatency (Work work, int delayMs, const std::function<bool()>& ready = [] { return true; })
{
    std::atomic<bool> stop { false }, ended { false };
    std::atomic<double> requested { 0.0 };
    std::thread stopper ([&]
                         {
                             while (! ready() && ! ended)
                                 std::this_thread::sleep_for (std::chrono::milliseconds (1));
                             std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
                             requested = juce::Time::getMillisecondCounterHiRes();
                             stop = true;
                         });
    work ([&] { return stop.load(); });
    const double endedAt = juce::Time::getMillisecondCounterHiRes();
    ended = true;
    stopper.join();
    return stop ? endedAt - requested.load() : -1.0;
}

void stopWhileDecoding (benchmark::State& state)
{
    const auto file = sparseWav (2, 48000);
    for (auto _ : state)
        state.counters["stopMs"] = stopLatency ([&] (auto shouldStop) { decodeAudio (file, shouldStop); }, 300);
    file.deleteFile();
}
BENCHMARK (stopWhileDecoding)->Unit (benchmark::kMillisecond)->Iterations (1);

// Hearing a 12-minute mix of clicks: the stop comes 300 ms into its analysis (stage 0) or 150 ms into
// its note model (stage 1), which runs on every core the process may use.
void stopWhileHearing (benchmark::State& state)
{
    std::vector<quorbel::listen::Input> inputs (1);
    inputs[0].samples.assign ((size_t) (720 * 22050), 0.0f);
    for (size_t i = 0; i < inputs[0].samples.size(); i += 11025)
        inputs[0].samples[i] = 0.9f;
    inputs[0].kind = quorbel::listen::Kind::Full;
    const bool inNotes = state.range (0) == 1;
    for (auto _ : state)
    {
        std::atomic<float> heard { 0.0f };
        state.counters["stopMs"] = stopLatency (
            [&] (auto shouldStop)
            {
                std::string error;
                quorbel::listen::hear (inputs, {}, [&] (float p) { heard = p; }, shouldStop, &error);
            },
            inNotes ? 150 : 300,
            [&] { return ! inNotes || heard > 0.12f; });  // analysis is 1/9 of the work
    }
}
BENCHMARK (stopWhileHearing)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (5);
} // namespace

BENCHMARK_MAIN();
