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

// Milliseconds from a stop request, made 300 ms into the work, to its end.
template <typename Work>
double stopLatency (Work work)
{
    std::atomic<bool> stop { false };
    std::atomic<double> requested { 0.0 };
    std::thread stopper ([&]
                         {
                             std::this_thread::sleep_for (std::chrono::milliseconds (300));
                             requested = juce::Time::getMillisecondCounterHiRes();
                             stop = true;
                         });
    work ([&] { return stop.load(); });
    const double ended = juce::Time::getMillisecondCounterHiRes();
    stopper.join();
    return ended - requested.load();
}

void stopWhileDecoding (benchmark::State& state)
{
    const auto file = sparseWav (2, 48000);
    for (auto _ : state)
        state.counters["stopMs"] = stopLatency ([&] (auto shouldStop) { decodeAudio (file, shouldStop); });
    file.deleteFile();
}
BENCHMARK (stopWhileDecoding)->Unit (benchmark::kMillisecond)->Iterations (1);

void stopWhileHearing (benchmark::State& state)
{
    std::vector<quorbel::listen::Input> inputs (1);
    inputs[0].samples.assign ((size_t) (720 * 22050), 0.0f);
    for (size_t i = 0; i < inputs[0].samples.size(); i += 11025)
        inputs[0].samples[i] = 0.9f;
    inputs[0].kind = quorbel::listen::Kind::Full;
    for (auto _ : state)
        state.counters["stopMs"] = stopLatency (
            [&] (auto shouldStop)
            {
                std::string error;
                quorbel::listen::hear (inputs, {}, [] (float) {}, shouldStop, &error);
            });
}
BENCHMARK (stopWhileHearing)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace

BENCHMARK_MAIN();
