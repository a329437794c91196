#pragma once

// A reader through FFmpeg's libraries, for the offered types the framework has no reader for here
// (.m4a, .aac, .mp4 and .caf) and for an offered file that no reader of the framework takes by its
// content (Opus in Ogg, ADPCM in WAV). It reads the file's first audio stream as float samples at the
// file's own rate.
//
// The file is read through the reader's own stream: FFmpeg opens nothing else (no protocol, no
// reference to another file) and tries only the containers of the offered types. The length is the
// one the container declares (counted from its packets when it declares none), and nothing past it is
// read; when the data ends more than one decoded frame before it, the file is cut, and the reader
// lowers lengthInSamples to the frames it held once reading has met that end.
//
// Reading decodes: it allocates, and belongs on a worker or read-ahead thread, never an audio thread.
// Sequential reads decode on; a read elsewhere seeks.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace audioopening
{
// Any thread. Null when FFmpeg finds no audio stream it can decode, or none of the file's first
// decoded frame; the caller checks channels, rate and length as for any reader.
std::unique_ptr<juce::AudioFormatReader> openWithFFmpeg (const juce::File& file);
} // namespace audioopening
