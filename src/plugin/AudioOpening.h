#pragma once

// Opens an audio file for reading, by its content, with the framework's readers or FFmpeg's (for m4a,
// aac, mp4 and caf, and for a file no reader of the framework takes). The extension only says which
// reader to try first: a valid WAV named .wave or an AIFF named .aifc gets no reader by name alone.
// Headers are outside input, so a WAV or AIFF file whose chunks claim more than the file holds is
// refused before any reader sees it, a reader comes back only when its channels (1-64), rate
// (8-384 kHz) and length are sane, and an uncompressed file's length is cut to what its bytes can hold.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace audioopening
{
// Any thread. Null when no format reads the file or its header is out of bounds. FIFOs and devices are
// refused without opening them. claimedFrames, when given, gets the length the header claims, which
// may be more than the reader's length cut to the file's bytes.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::int64* claimedFrames = nullptr);
} // namespace audioopening
