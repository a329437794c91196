#pragma once

// Heard notes and drum hits of one file split into the parts a band reads: a drum kit, a bass line,
// keys or guitar, and a melody line. Still in seconds; assembly counts them in beats.

#include "ListenTypes.h"

#include <string>
#include <vector>

namespace quorbel::listen::detail
{

struct PartNote
{
    int pitch = 60;
    double startSec = 0.0;
    double lengthSec = 0.0;
    int velocity = 100;
};

// The pitch class of a MIDI pitch, 0 (C) to 11 (B).
inline int pitchClassOf (int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

struct HeardPart
{
    std::string name;
    int channel = 0;
    bool isDrums = false;
    std::vector<PartNote> notes;
};

std::vector<HeardPart> partsFor (Kind kind, const std::vector<HeardNote>& notes, const std::vector<DrumHit>& hits);
HeardPart kitPart (const std::vector<DrumHit>& hits);
HeardPart asPart (const std::string& name, int channel, const std::vector<HeardNote>& notes);

// Whether drum hits are the attacks of a bass line's notes: kicks, with a snare at most one in twenty, and
// every kick and snare but one in twenty starting with a heard note (its start times timeRatio on the
// hits' time line). A kit heard only by hits that do not ring on, as these do, is no kit; one that plays
// along with a band has snares, struck with the band's notes as often as not.
bool hitsRideOnNotes (const std::vector<DrumHit>& hits, const std::vector<HeardNote>& notes, double timeRatio);

// Whether drum hits are the attacks of one pitched instrument heard alone (starts of its notes times
// timeRatio on the hits' time line). Above the bass (a piano's hammers, a guitar's strums, a glockenspiel's
// strikes): its notes keep above C3, with no bass line under them, and three attacks in four and more start
// with one of its notes (a chord's root heard below it, softer than the chord, is none of its notes; where
// such roots alone reach below C3, hardly a hit may bring noise up to 11 kHz). A bass line alone (an
// electric or slap bass's pops, a guitar's picks in the bass's register): no notes above it but its
// overtones and the lone notes it reaches (its fifths and popped octaves), seven attacks in ten and more
// start with one of its notes, and hardly a hit brings noise up to 11 kHz in samples (the signal the hits
// were heard in), as a kit's hats and snares do. A kit alone has few
// notes to ride on, and a kit under a band has the band's bass line and chords.
bool hitsAreOneInstrument (const std::vector<DrumHit>& hits, const std::vector<HeardNote>& notes, double timeRatio,
                           const std::vector<float>& samples);

// A single line: of notes that start together one survives, and overlaps are cut. bass chooses the
// bass line's rules, else the melody line's.
std::vector<HeardNote> oneLine (const std::vector<HeardNote>& notes, bool bass);

} // namespace quorbel::listen::detail
