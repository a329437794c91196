#pragma once

// The third-party notices that ship beside the program: where they are and opening them in the
// desktop's viewer.

#include "DesktopOpener.h"

namespace Licences
{

inline const char* const kNoticesName = "THIRD-PARTY-NOTICES.txt";

// "Resources/THIRD-PARTY-NOTICES.txt" beside the folder that holds the program file (in the plug-in's
// bundle, Contents/Resources; beside the app, a Resources folder next to its own).
juce::File noticesFor (const juce::File& program);

// The notices of the running program.
juce::File notices();

// Hands the file to the desktop's opener; done hears, on the message thread, the status-line sentence
// of a failure (a missing file, no opener, one that could not start or failed), or nothing when it
// opened.
void open (const juce::File& file, std::function<void (const juce::String& failure)> done);

} // namespace Licences
