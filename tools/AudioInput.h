// Audio files (WAV, AIFF, FLAC, Ogg) read as the listening engine's input, for the tool's commands.

#pragma once

#include "Listen.h"

#include <juce_core/juce_core.h>

#include <optional>

// The file's samples mixed to mono at the model's rate, named after the file, with the kind given; no
// more than maxSeconds and one sample are read, so that hearing tells a longer file so. Nothing when
// the file is missing or is not audio that can be heard.
std::optional<quorbel::listen::Input> readListenInput (const juce::File& file, quorbel::listen::Kind kind, double maxSeconds);
