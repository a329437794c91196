#pragma once

// Bar one: which position in the bar sounds most like a downbeat (low and mid attacks, harmonic
// change), and among the nearly best positions, the bar line nearest the song's first sound.

#include "ListenTypes.h"
#include "Parts.h"
#include "Tempo.h"

#include <vector>

namespace quorbel::listen::detail
{

// One score per offset in the bar, higher for more downbeat-like; {1.0} with fewer than two pulses per
// bar or fewer than two bars of pulses.
std::vector<double> downbeatScores (const std::vector<const Analysis*>& analyses, const Grid& grid,
                                    int pulsesPerBar, const std::vector<HeardPart>& parts);

// The earliest start of any note; 0 with no notes.
double firstSound (const std::vector<HeardPart>& parts);

// The bar line of one offset at or before time (with 0.07 s of allowance).
int barOneIndex (const Grid& grid, int offset, int pulsesPerBar, double time);

int chooseBarOne (const std::vector<const Analysis*>& analyses, const Grid& grid, int pulsesPerBar,
                  const std::vector<HeardPart>& parts);

} // namespace quorbel::listen::detail
