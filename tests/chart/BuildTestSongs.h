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
