#pragma once

// What the render and library benchmarks share: scratch files, the process's peak memory, and a main
// that starts JUCE.

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace BenchSupport
{

// The process's peak resident memory so far, in megabytes.
inline double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

// A file of that name in the temporary folder.
inline juce::File scratch (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

// Runs the benchmarks the command line selects with JUCE started before the first page is drawn and
// shut down before the statics go.
inline int runWithJuce (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchSupport
