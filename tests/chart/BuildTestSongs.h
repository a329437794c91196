#pragma once

// Songs built in code for the chart writer's tests.

#include "ChartBuild.h"
#include "ChartDump.h"
#include "SongFixtures.h"

#include <initializer_list>

namespace BuildTestSongs
{
using namespace OstrelChart;
using ChartFixtures::chords;
using ChartFixtures::part;

inline SongNote note (int pitch, double start, double length, int velocity = 100)
{
    SongNote n;
    n.pitch = pitch;
    n.velocity = velocity;
    n.startBeat = start;
    n.lengthBeats = length;
    return n;
}

// Adds one chord (its pitches sounding together) from start for length beats.
inline void addChord (SongPart& p, std::initializer_list<int> pitches, double start, double length)
{
    for (auto pitch : pitches)
        p.notes.add (note (pitch, start, length));
}

// Kick on 1 and 3, snare on 2 and 4, for bars of 4/4 on the drum channel.
inline SongPart drums (int bars, const char* name = "DRUMS")
{
    auto p = part (name, {}, true);
    for (int beat = 0; beat < bars * 4; ++beat)
        p.notes.add (note (beat % 2 == 0 ? 36 : 38, beat, 0.25));
    return p;
}

// Keys playing Am | F | C | G in whole-bar root-position triads, four beats each.
inline SongPart amFCG()
{
    return chords ("KEYS", { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } });
}

// "Demo" at 96 BPM in 4/4: the keys above and a drum part.
inline Song demoSong()
{
    Song s;
    s.title = "Demo";
    s.bpm = 96.0;
    s.tracks.add (amFCG());
    s.tracks.add (drums (4));
    return s;
}

// Hats on the eighths, kick on 1 and 3, snare on 2 and 4, for bars of 4/4 from a beat.
inline void addGroove (SongPart& kit, double from, int bars, int hatVelocity = 90, int velocity = 100)
{
    for (int e = 0; e < bars * 8; ++e)
    {
        const double at = from + e * 0.5;
        kit.notes.add (note (42, at, 0.25, hatVelocity));
        if (e % 2 == 0)
            kit.notes.add (note (e % 4 == 0 ? 36 : 38, at, 0.25, velocity));
    }
}

inline SongPart groove (int bars, const char* name = "DRUMS")
{
    auto p = part (name, {}, true);
    addGroove (p, 0, bars);
    return p;
}

// "Band" in A minor, 4 bars of 4/4: drums, a bass line whose A rings over the first bar line, the
// keys' Am | F | C | G and a lead line.
inline Song bandSong()
{
    Song s;
    s.title = "Band";
    s.bpm = 100.0;
    s.tracks.add (groove (4));
    s.tracks.add (part ("BASS", { { 33, 0, 2 }, { 45, 2, 4 }, { 41, 6, 2 }, { 36, 8, 2 }, { 43, 10, 2 },
                                  { 43, 12, 3 }, { 42, 15, 1 } }));
    s.tracks.add (amFCG());
    s.tracks.add (part ("LEAD", { { 76, 0, 2 }, { 72, 2, 2 }, { 77, 4, 2 }, { 81, 6, 2 }, { 79, 8, 2 },
                                  { 76, 10, 2 }, { 74, 12, 2 }, { 71, 14, 2 } }));
    return s;
}

inline juce::String dump (const Song& song, Type kind, const Meta& meta = {}, int part = -1)
{
    return dumpChart (buildChart (song, kind, part, meta));
}

// Lines joined with newlines, each ending in one.
inline juce::String lines (std::initializer_list<const char*> list)
{
    juce::String s;
    for (auto* l : list)
        s << juce::String::fromUTF8 (l) << "\n";
    return s;
}
} // namespace BuildTestSongs
