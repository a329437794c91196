#pragma once

// Audio files made by the tests: WAV, AIFF and Ogg written by JUCE's writers, raw WAV headers that
// claim what the bytes do not hold, and a groove rendered offline by the play-in synth.

#include "PlayInSynth.h"
#include "TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace fixtures
{
// A fresh folder under the test's temporary home.
inline juce::File folder (const juce::String& name)
{
    auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("audiosheet-" + name);
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}

// Writes channels of samples with the format that owns the extension given ("wav", "aiff", "ogg").
inline bool write (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate,
                   const juce::String& formatExtension, int bits = 16)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (formatExtension);
    if (format == nullptr)
        return false;
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    return writer->writeFromFloatArrays (pointers.data(), (int) channels.size(), (int) channels[0].size());
}

// A 16-bit PCM WAV header that declares channels, rate and dataBytes, followed by realBytes of zeros.
inline void rawWav (const juce::File& file, int channels, int rate, juce::uint32 dataBytes, size_t realBytes)
{
    juce::MemoryOutputStream out;
    out << testaudio::wavHeader (channels, rate, dataBytes);
    out.writeRepeatedByte (0, realBytes);
    file.replaceWithData (out.getData(), out.getDataSize());
}

// Kick on 1 and 3, snare on 2 and 4, hats on the eighths, and a bass quarter-note line on the root and
// fifth, bars of four at bpm after lead seconds of silence, ending with the last bar; mono, 44.1 kHz.
// The synth's noise (hats, snare, kick click) starts from seed, so that a render is the same every time.
inline std::vector<float> groove (double bpm, int bars, double lead, juce::int64 seed = 1)
{
    const double rate = 44100.0;
    PlayInSynth synth;
    synth.prepare (rate);
    synth.seedNoise (seed);
    const double beat = 60.0 / bpm;
    const auto total = (size_t) ((lead + bars * 4 * beat) * rate);

    struct Hit
    {
        double at;
        int channel, note;
        bool on;
    };
    std::vector<Hit> hits;
    for (int b = 0; b < bars * 4; ++b)
    {
        const double t = lead + b * beat;
        hits.push_back ({ t, 10, b % 2 == 0 ? 36 : 38, true });
        hits.push_back ({ t + 0.1, 10, b % 2 == 0 ? 36 : 38, false });
        for (int e = 0; e < 2; ++e)
        {
            hits.push_back ({ t + e * beat / 2, 10, 42, true });
            hits.push_back ({ t + e * beat / 2 + 0.05, 10, 42, false });
        }
        const int bass = (b % 4 < 2 ? 40 : 47);
        hits.push_back ({ t, 2, bass, true });
        hits.push_back ({ t + beat * 0.5, 2, bass, false });
    }
    std::sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.at < b.at; });

    std::vector<float> out (total, 0.0f);
    const int block = 512;
    juce::AudioBuffer<float> buffer (1, block);
    size_t next = 0;
    for (size_t at = 0; at < total; at += block)
    {
        juce::MidiBuffer midi;
        while (next < hits.size() && hits[next].at * rate < (double) (at + block))
        {
            const auto& h = hits[next++];
            const int offset = juce::jlimit (0, block - 1, (int) (h.at * rate) - (int) at);
            midi.addEvent (h.on ? juce::MidiMessage::noteOn (h.channel, h.note, (juce::uint8) 110)
                                : juce::MidiMessage::noteOff (h.channel, h.note),
                           offset);
        }
        buffer.clear();
        synth.process (midi, buffer, true);
        for (int i = 0; i < block && at + (size_t) i < total; ++i)
            out[at + (size_t) i] = buffer.getSample (0, i);
    }
    return out;
}
} // namespace fixtures
