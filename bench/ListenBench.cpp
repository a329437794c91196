// The listening engine on 12-minute inputs, its longest: resampling, signal analysis, tempo and beat
// finding (re-assembly is in ListenAssemblyBench.cpp). Peak memory is the process's, so run one benchmark per
// process (--benchmark_filter) to read it for that one.

#include "Analysis.h"
#include "BenchSupport.h"
#include "Listen.h"
#include "ListenBenchSignals.h"
#include "Tempo.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using listenbench::kTwelveMinutes;
using listenbench::twelveMinuteSong;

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
        // The last second still holds the two tones (RMS 0.25): positions past 32 bits are right.
        double squares = 0.0;
        for (size_t i = mono.size() - 22050; i < mono.size() - 100; ++i)
            squares += static_cast<double> (mono[i]) * mono[i];
        if (std::abs (std::sqrt (squares / (22050 - 100)) - 0.25) > 0.0025)
            state.SkipWithError ("the end of the signal is wrong");
    }
    state.counters["peakMB"] = BenchSupport::peakMegabytes();
}
BENCHMARK (resampleTwelveMinutesStereo48k)->Unit (benchmark::kMillisecond)->Iterations (1);

// Tempo and beat finding on the onset envelope of 12 minutes, free and for an eighth-note meter (which
// tracks twice: free, then at the recounted tempo).
void findBeatsTwelveMinutes (benchmark::State& state)
{
    static const auto analysis = quorbel::listen::detail::analyseSignal (twelveMinuteSong());
    const auto* meter = quorbel::listen::detail::meterNamed (state.range (0) == 0 ? "4/4" : "7/8");
    for (auto _ : state)
    {
        const auto grid = quorbel::listen::detail::meterGrid (analysis.envelope, analysis.durationSec, *meter, 0.0);
        state.counters["bpm"] = grid.bpm;
        state.counters["pulses"] = static_cast<double> (grid.pulses.size());
    }
}
BENCHMARK (findBeatsTwelveMinutes)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
