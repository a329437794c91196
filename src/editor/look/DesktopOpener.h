#pragma once

// Handing a file or folder to the desktop's opener (xdg-open), as the window's licence notice and the
// updater's Downloads folder are shown. The opener is found by absolute path, gets the path as its one
// argument (no shell reads it), and is waited for on a thread of its own, which reaps it.

#include <juce_core/juce_core.h>

#include <functional>

namespace DesktopOpener
{

inline const char* const kOpener = "xdg-open";

// The executable of that name in the first absolute folder of a PATH-style list that has one; none
// when no folder does.
juce::File onPath (const juce::String& program, const juce::String& path);

enum class Outcome
{
    opened,      // the opener ran and exited 0
    noOpener,    // none on PATH
    notStarted,  // it could not be started
    failed       // it exited non-zero or was ended by a signal
};

// Starts the opener found on PATH for the path; done hears how it went, on the message thread (not at
// all when the program is shutting down first).
void open (const juce::File& path, std::function<void (Outcome)> done);

} // namespace DesktopOpener
