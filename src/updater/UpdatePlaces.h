#pragma once

// Where the updater keeps things on disk: the user's Downloads folder, the package's file name and
// the settings file with the skipped version.

#include <juce_data_structures/juce_data_structures.h>

namespace UpdatePlaces
{

// XDG_DOWNLOAD_DIR from ~/.config/user-dirs.dirs ("$HOME/..." or an absolute path), else
// ~/Downloads. The folder may not exist yet.
juce::File downloadsFolder();

// "QUORBEL-" + version + the build's package extension. Only valid feed versions reach here.
juce::String packageName (const juce::String& version);

// The settings file's options: "quorbel.settings" in ~/.config/Halvane Multimedia.
juce::PropertiesFile::Options settingsOptions();

// The version the user answered LATER to; empty when none or no settings file.
juce::String skippedVersion();

// Stores the skipped version and saves the settings file at once; false when it could not be saved
// (read back, as the framework's write can report success for a file it could not write).
bool skipVersion (const juce::String& version);

} // namespace UpdatePlaces
