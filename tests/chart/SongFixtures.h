#pragma once

#include "ChartTheory.h"

#include <initializer_list>

namespace ChartFixtures
{
// A part of notes given as {pitch, start, length} at velocity 100.
struct N { int pitch; double start; double length; };

inline OstrelChart::SongPart part (const char* name, std::initializer_list<N> notes, bool isDrums = false)
{
    OstrelChart::SongPart p;
    p.name = name;
    p.isDrums = isDrums;
    p.channel = isDrums ? 9 : 0;
    for (const auto& n : notes)
        p.notes.add ({ n.pitch, 100, n.start, n.length });
    return p;
}

// Block chords: one chord of the given pitches every `every` beats, `count` times.
inline OstrelChart::SongPart chords (const char* name, std::initializer_list<std::initializer_list<int>> shapes,
                                     double every = 4.0)
{
    OstrelChart::SongPart p;
    p.name = name;
    double at = 0.0;
    for (const auto& shape : shapes)
    {
        for (auto pitch : shape)
            p.notes.add ({ pitch, 100, at, every });
        at += every;
    }
    return p;
}
} // namespace ChartFixtures
