#pragma once

// The third-party notices that ship beside the program: where they are and opening them in the
// desktop's viewer.

#include <juce_core/juce_core.h>

namespace Licences
{

inline const char* const kNoticesName = "THIRD-PARTY-NOTICES.txt";

// "Resources/THIRD-PARTY-NOTICES.txt" beside the folder that holds the program file (in the plug-in's
// bundle, Contents/Resources; beside the app, a Resources folder next to its own).
juce::File noticesFor (const juce::File& program);

// The notices of the running program.
juce::File notices();

// The executable of that name in the first absolute folder of a PATH-style list that has one; none
// when no folder does.
juce::File onPath (const juce::String& program, const juce::String& path);

// Hands the file to xdg-open as one argument (no shell reads the path). False when it is not a plain
// file, xdg-open is not installed or could not be started.
bool open (const juce::File& file);

} // namespace Licences
