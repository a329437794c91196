#pragma once

// What the render benchmarks share: scratch files and the process's peak memory.

#include <juce_core/juce_core.h>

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

} // namespace BenchSupport
