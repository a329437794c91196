#pragma once

// Audio files made by the tests: WAV, AIFF and Ogg written by JUCE's writers, raw WAV headers that
// claim what the bytes do not hold, and a groove rendered offline by the play-in synth.

#include "PlayInSynth.h"
#include "TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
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

// One note for the play-in synth: on at a time in seconds, off length seconds later.
struct SynthNote
{
    double at;
    int channel, note;
    double length;
    int velocity = 110;
};

// Notes played offline by the play-in synth with its noise started from seed, so that a render is the
// same every time; mono, 44.1 kHz, seconds long.
inline std::vector<float> play (const std::vector<SynthNote>& notes, double seconds, juce::int64 seed)
{
    const double rate = 44100.0;
    PlayInSynth synth;
    synth.prepare (rate);
    synth.seedNoise (seed);
    const auto total = (size_t) (seconds * rate);

    struct Hit
    {
        double at;
        int channel, note, velocity;
        bool on;
    };
    std::vector<Hit> hits;
    for (const auto& n : notes)
    {
        hits.push_back ({ n.at, n.channel, n.note, n.velocity, true });
        hits.push_back ({ n.at + n.length, n.channel, n.note, n.velocity, false });
    }
    std::sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.at < b.at; });

    std::vector<float> out (total, 0.0f);
    const int block = 512;
    juce::AudioBuffer<float> buffer (1, block);
    size_t next = 0;
    for (size_t from = 0; from < total; from += block)
    {
        juce::MidiBuffer midi;
        while (next < hits.size() && hits[next].at * rate < (double) (from + block))
        {
            const auto& h = hits[next++];
            const int offset = juce::jlimit (0, block - 1, (int) (h.at * rate) - (int) from);
            midi.addEvent (h.on ? juce::MidiMessage::noteOn (h.channel, h.note, (juce::uint8) h.velocity)
                                : juce::MidiMessage::noteOff (h.channel, h.note),
                           offset);
        }
        buffer.clear();
        synth.process (midi, buffer, true);
        for (int i = 0; i < block && from + (size_t) i < total; ++i)
            out[from + (size_t) i] = buffer.getSample (0, i);
    }
    return out;
}

// Kick on 1 and 3, snare on 2 and 4, hats on the eighths, and a bass quarter-note line on the root and
// fifth, bars of four at bpm after lead seconds of silence, ending with the last bar.
inline std::vector<float> groove (double bpm, int bars, double lead, juce::int64 seed = 1)
{
    const double beat = 60.0 / bpm;
    std::vector<SynthNote> notes;
    for (int b = 0; b < bars * 4; ++b)
    {
        const double t = lead + b * beat;
        notes.push_back ({ t, 10, b % 2 == 0 ? 36 : 38, 0.1 });
        for (int e = 0; e < 2; ++e)
            notes.push_back ({ t + e * beat / 2, 10, 42, 0.05 });
        notes.push_back ({ t, 2, b % 4 < 2 ? 40 : 47, beat * 0.5 });
    }
    return play (notes, lead + bars * 4 * beat, seed);
}

// A groove of the sweep's kinds. The tempo counts the meter's pulse (a quarter in x/4, a dotted quarter
// in 6/8, an eighth in 7/8); hats play the eighths, the bass the bar's root on its first pulse and the
// fifth halfway (each pulse in 3/4), one bar's root and the next's a fourth apart, as low as a bass
// plays them.
struct Groove
{
    enum Kicks { oneAndThree, fourOnTheFloor, syncopated, halfTime };

    double bpm = 120.0;
    const char* meter = "4/4";  // "4/4", "3/4", "6/8" or "7/8"
    int bars = 8;
    double silence = 0.0;       // seconds before the first sound
    double leadBeats = 0.0;     // pulses of eighth-note hats before bar one (0.5: one hat on the "and")
    bool pickup = false;        // the lead-in also plays a snare on each eighth and the bass
    Kicks kicks = oneAndThree;
    double swing = 0.5;         // where the off-beat eighth falls in its pair (x/4 only)
    double ghosts = 0.0;        // velocity of snare ghost notes on sixteenths, 0-1 of the main hits
    juce::int64 seed = 1;
};

// The pulses per bar and eighths per pulse of a groove's meter.
inline std::pair<int, int> pulsesOf (const char* meter)
{
    const std::string m (meter);
    return m == "3/4" ? std::pair { 3, 2 } : m == "6/8" ? std::pair { 2, 3 } : m == "7/8" ? std::pair { 7, 1 } : std::pair { 4, 2 };
}

// The seconds at which bar one of a groove falls.
inline double barOneOf (const Groove& g)
{
    return g.silence + g.leadBeats * 60.0 / g.bpm;
}

// Whether a kick (else a snare) plays on eighth e of a bar of the groove.
inline bool drumOn (const Groove& g, bool kick, int e)
{
    const std::string m (g.meter);
    const bool four = g.kicks == Groove::fourOnTheFloor, synco = g.kicks == Groove::syncopated;
    if (m == "7/8")
        return kick ? e == 0 || e == 4 || (four && e == 2) || (synco && e == 3) : e == 2 || e == 5;
    if (m == "6/8")
        return kick ? e == 0 || (four && e == 3) || (synco && e == 5) : e == 3;
    if (m == "3/4")
        return kick ? e == 0 || (four && e % 2 == 0) || (synco && e == 3) : e == 2 || (! four && e == 4);
    if (g.kicks == Groove::halfTime)
        return kick ? e == 0 || e == 5 : e == 4;
    return kick ? e == 0 || (four && e % 2 == 0) || (synco && (e == 3 || e == 5)) || (! synco && e == 4) : e == 2 || e == 6;
}

// The notes a groove plays: its score.
inline std::vector<SynthNote> score (const Groove& g)
{
    const auto [pulses, eighths] = pulsesOf (g.meter);
    const double pulse = 60.0 / g.bpm, eighth = pulse / eighths, barOne = barOneOf (g);
    const int barEighths = pulses * eighths;
    const auto velocity = [] (double share) { return (int) juce::jlimit (1.0, 127.0, std::round (share * 110.0)); };
    std::vector<SynthNote> notes;

    // The lead-in, counted back from bar one in eighths.
    const int leadEighths = (int) std::round (g.leadBeats * eighths);
    for (int k = leadEighths; k > 0; --k)
    {
        const double t = barOne - k * eighth;
        notes.push_back ({ t, 10, 42, 0.05, velocity (k % eighths == 0 ? 0.8 : 0.6) });
        if (g.pickup)
        {
            notes.push_back ({ t, 10, 38, 0.1, velocity (0.7) });
            if (k == 1 || k % eighths == 0)
                notes.push_back ({ t, 2, 35, eighth * 0.8, velocity (0.9) });
        }
    }
    for (int b = 0; b < g.bars; ++b)
    {
        const double start = barOne + b * pulses * pulse;
        const int root = b % 2 == 0 ? 28 : 33;
        for (int e = 0; e < barEighths; ++e)
        {
            // Swung off-beats come late in their pair.
            const double t = start + (eighths == 2 && e % 2 == 1 ? (e - 1) * eighth + 2.0 * g.swing * eighth : e * eighth);
            notes.push_back ({ t, 10, 42, 0.05, velocity (e % eighths == 0 ? 0.8 : 0.6) });
            if (drumOn (g, true, e))
                notes.push_back ({ t, 10, 36, 0.1 });
            if (drumOn (g, false, e))
                notes.push_back ({ t, 10, 38, 0.1 });
            const bool half = e * 2 == barEighths || (pulses == 7 && e == 4);
            if (e % eighths == 0 && (e == 0 || half || pulses == 3))
                notes.push_back ({ t, 2, half ? root + 7 : root, eighth * 1.6, velocity (0.9) });
        }
        // Ghost notes on the sixteenths around the backbeat (x/4).
        if (g.ghosts > 0.0 && eighths == 2)
            for (double q : { 0.75, 2.25, 2.75, 3.75 })
                if (q < pulses)
                    notes.push_back ({ start + q * pulse, 10, 38, 0.05, velocity (g.ghosts) });
    }
    return notes;
}

inline std::vector<float> render (const Groove& g)
{
    return play (score (g), barOneOf (g) + g.bars * pulsesOf (g.meter).first * 60.0 / g.bpm, g.seed);
}

// The seconds at which a groove plays one drum (a General MIDI note).
inline std::vector<double> hitsOf (const Groove& g, int note)
{
    std::vector<double> out;
    for (const auto& n : score (g))
        if (n.channel == 10 && n.note == note)
            out.push_back (n.at);
    std::sort (out.begin(), out.end());
    return out;
}
} // namespace fixtures
