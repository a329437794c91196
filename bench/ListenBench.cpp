// The listening engine on 12-minute inputs, its longest: resampling, signal analysis, and (below)
// tempo and beat finding and re-assembly. Peak memory is the process's, so run one benchmark per
// process (--benchmark_filter) to read it for that one.

#include "Analysis.h"
#include "BenchSupport.h"
#include "Listen.h"
#include "ListenTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double kTwelveMinutes = 720.0;

// Twelve minutes of a drum groove under a held chord, at 22050 Hz.
const std::vector<float>& twelveMinuteSong()
{
    static const std::vector<float> song = []
    {
        listentest::Groove groove;
        groove.bpm = 112.0;
        groove.bars = static_cast<int> (kTwelveMinutes / (4.0 * 60.0 / groove.bpm)) - 1;
        const auto truth = listentest::makeGroove (groove);
        auto audio = listentest::render (truth.events, kTwelveMinutes);
        for (size_t i = 0; i < audio.size(); ++i)
            for (double hz : { 196.0, 246.94, 293.66 })
                audio[i] += static_cast<float> (0.08 * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / 22050.0));
        return audio;
    }();
    return song;
}

void analyseTwelveMinutes (benchmark::State& state)
{
    const auto& song = twelveMinuteSong();
    for (auto _ : state)
        benchmark::DoNotOptimize (quorbel::listen::detail::analyseSignal (song));
    state.counters["peakMB"] = BenchSupport::peakMegabytes();
    state.counters["inputMB"] = static_cast<double> (song.size() * sizeof (float)) / (1024.0 * 1024.0);
}
BENCHMARK (analyseTwelveMinutes)->Unit (benchmark::kMillisecond)->Iterations (1);

void resampleTwelveMinutesStereo48k (benchmark::State& state)
{
    const auto left = listentest::sine (440.0, kTwelveMinutes, 0.5, 48000.0);
    const auto right = listentest::sine (660.0, kTwelveMinutes, 0.5, 48000.0);
    const float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        const auto mono = quorbel::listen::toModelRate (channels, 2, left.size(), 48000.0);
        if (mono.size() != static_cast<size_t> (kTwelveMinutes * 22050.0))
            state.SkipWithError ("wrong length");
    }
    state.counters["peakMB"] = BenchSupport::peakMegabytes();
}
BENCHMARK (resampleTwelveMinutesStereo48k)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace

BENCHMARK_MAIN();
