#pragma once

// Bar one: which position in the bar sounds most like a downbeat (low and mid attacks, harmonic
// change), and among the nearly best positions, the bar line nearest the song's first sound.

#include "ListenTypes.h"
#include "Parts.h"
#include "Tempo.h"

#include <vector>

namespace quorbel::listen::detail
{

// What each pulse sounds like: the low and mid attacks on it and the harmonic change it brings, each
// divided by its mean over the grid.
struct PulseEvidence
{
    std::vector<double> low, mid, change;
};

PulseEvidence pulseEvidence (const std::vector<const Analysis*>& analyses, const Grid& grid, const std::vector<HeardPart>& parts);

// One score per offset in the bar, higher for more downbeat-like; {1.0} with fewer than two pulses per
// bar or fewer than two bars of pulses.
std::vector<double> downbeatScores (const std::vector<const Analysis*>& analyses, const Grid& grid,
                                    int pulsesPerBar, const std::vector<HeardPart>& parts);

// Whether the chords change halfway between the pulses: read on half pulses, the harmony changes over
// a bar most at a position between two pulses, clearly more than at any pulse (the grid sits on the
// off-beats).
bool chordsBetweenPulses (const Grid& grid, int pulsesPerBar, const std::vector<HeardPart>& parts);

// The earliest start of any note; 0 with no notes.
double firstSound (const std::vector<HeardPart>& parts);

// The bar line of one offset at or before time (with 0.07 s of allowance).
int barOneIndex (const Grid& grid, int offset, int pulsesPerBar, double time);

// The meter heard when none was chosen: 6/8 when the pulse falls into three and the bars into two
// pulses (or when bars of three quarters are accented on their first and fourth eighths, unless the
// chords change only once in two such bars), 3/4 when the music repeats every three pulses clearly
// better than every four and than every two, else 4/4 (beats in triplets in bars of four among them).
// pulseBpm is the meter's pulse tempo: the grid's, or two thirds of it when the grid counted the
// quarters of a 6/8 (or two triplet eighths of a beat).
struct HeardMeter
{
    const Meter* meter = nullptr;
    double pulseBpm = 0.0;
};

HeardMeter guessMeter (const std::vector<const Analysis*>& analyses, const std::vector<float>& envelope,
                       const Grid& grid, const std::vector<HeardPart>& parts);

// The pulse of bar one: the first downbeat of the song, after its pickup when it has one.
int chooseBarOne (const std::vector<const Analysis*>& analyses, const Grid& grid, int pulsesPerBar,
                  const std::vector<HeardPart>& parts);

// The pickup before bar one, in quarter notes: the beats of the meter (quarters in x/4, eighths in x/8)
// from the one the music starts on up to bar one, when the music starts clearly more than early quarters
// and less than a bar before it; otherwise 0 (the music starts on bar one, or a bar or more before it:
// an intro left out).
double pickupQuarters (const Grid& grid, int barOne, const Meter& meter, double firstSound, double early);

} // namespace quorbel::listen::detail
