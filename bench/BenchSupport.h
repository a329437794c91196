#pragma once

// What the render benchmarks share: scratch files, the process's peak memory and its processor time.

#include <juce_core/juce_core.h>

#include <sys/resource.h>
#include <unistd.h>

namespace BenchSupport
{

// The process's peak resident memory so far, in megabytes.
inline double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

// The processor time the whole process has used so far, every thread's, user and system, in seconds.
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// A file of that name in a temporary folder of this process's own, so that benchmarks run at the same
// time by others on the machine never write over each other's files; the folder goes when the process
// ends.
inline juce::File scratch (const juce::String& name)
{
    static const struct Folder
    {
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorbel-bench-" + juce::String ((int) getpid()));
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
    } folder;

    return folder.dir.getChildFile (name);
}

} // namespace BenchSupport
