#pragma once

// Small helpers for the real-time engine's tests: files written in a scratch folder, and offline
// rendering of the synth and the players.

#include "PlayInSynth.h"
#include "SongPlayer.h"

#include <functional>
#include <vector>

namespace testaudio
{
// A folder in the temporary directory, removed with everything in it at the end of the test.
struct ScratchFolder
{
    ScratchFolder()
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quorbel-test-" + juce::String::toHexString (juce::Random().nextInt64())))
    {
        dir.createDirectory();
    }
    ~ScratchFolder() { dir.deleteRecursively(); }

    juce::File dir;
};

// Writes a 24-bit WAV file whose sample at (channel, frame) is fill (channel, frame).
inline juce::File writeWav (const juce::File& file, double rate, int channels, int frames,
                            const std::function<float (int, int)>& fill)
{
    juce::AudioBuffer<float> data (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            data.setSample (c, i, fill (c, i));

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();   // the writer owns it now
        writer->writeFromAudioSampleBuffer (data, 0, frames);
    }
    return file;
}

// The 44 bytes of a 16-bit PCM WAV header that says what it is told, whatever follows it.
inline juce::MemoryBlock wavHeader (int channels, int rate, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt ((int) (juce::uint32) ((juce::int64) rate * channels * 2));   // wraps as the 32-bit field does
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

// A 16-bit PCM WAV file written byte by byte, so that its header can say anything.
inline juce::File writeRawWav (const juce::File& file, int channels, int rate, int frames)
{
    const int dataBytes = channels * 2 * frames;
    juce::MemoryOutputStream out;
    out << wavHeader (channels, rate, (juce::uint32) dataBytes);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// Output of an offline render, one vector per channel.
using Channels = std::vector<std::vector<float>>;

inline void append (Channels& into, const juce::AudioBuffer<float>& block)
{
    into.resize ((size_t) block.getNumChannels());
    for (int c = 0; c < block.getNumChannels(); ++c)
        into[(size_t) c].insert (into[(size_t) c].end(), block.getReadPointer (c),
                                 block.getReadPointer (c) + block.getNumSamples());
}
} // namespace testaudio
