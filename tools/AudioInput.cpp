/*
 * Decodes at most the wanted stretch of an audio file into float channels, after checking the
 * header values that size the buffer, and hands them to the engine's own converter.
 */
#include "AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

std::optional<quorbel::listen::Input> readListenInput (const juce::File& file, quorbel::listen::Kind kind, double maxSeconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);

    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 64 || reader->sampleRate < 8000.0
        || reader->sampleRate > 384000.0 || reader->lengthInSamples < 1)
        return std::nullopt;

    // The frame past the limit is what gives a longer file away: at 44100 Hz and 2 seconds, up to
    // 88201 frames are read. The smaller count is picked in 64 bits, before the cast to int.
    const auto limit = (juce::int64) std::ceil (maxSeconds * reader->sampleRate) + 1;
    const int frames = (int) std::min (reader->lengthInSamples, limit);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);

    if (! reader->read (&audio, 0, frames, 0, true, true))
        return std::nullopt;

    quorbel::listen::Input input;
    input.name = file.getFileName().toStdString();
    input.kind = kind;
    input.samples = quorbel::listen::toModelRate (audio.getArrayOfReadPointers(), audio.getNumChannels(), (size_t) frames,
                                                  reader->sampleRate);
    return input;
}
