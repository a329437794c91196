#pragma once

#include <juce_core/juce_core.h>

// quorbel-tool beatbox TAKE.wav --bpm 90 --meter 4/4 --count-in 1 --zero SAMPLE [--table]
// [--round-trip SECONDS]: every hit of a recorded take (time, sound, features) and the notes it places.
// Returns the exit code: 0, 1 for a file or value that cannot be used (a sentence on standard error),
// 2 for a command line that is not understood.
int beatBoxCommand (const juce::StringArray& args);
